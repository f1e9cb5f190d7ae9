#!/usr/bin/env bash
# The acceptance run's program is the one this build made (cmake --build builds it with the
# tests): this checks that it is all there and builds nothing. A build started from ctest would
# copy Templates, Images and help beside the program again while the page tests beside it copy
# them into their own application folders.
#   program_built.sh <program folder> <file>...
set -uo pipefail
dir=$1
shift
missing=0
for f in "$@" "$dir/Templates" "$dir/Images" "$dir/help"; do
    if [ ! -e "$f" ]; then
        echo "acceptance: $f is missing: build this build folder first (cmake --build)" >&2
        missing=1
    fi
done
exit "$missing"
