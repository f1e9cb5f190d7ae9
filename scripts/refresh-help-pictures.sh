#!/usr/bin/env bash
# Makes the help's pictures anew from the program: builds and runs tst_helppictures, which drives
# the workstation through a session with the simulated transducer and shoots each page, then puts
# what it shot into help/images. Run it after a change of what a pictured page shows, look at the
# pictures and commit them with the change.
#   bash scripts/refresh-help-pictures.sh [build folder, default build/test]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/test}")
images="$root/help/images"
shots="$build/screenshots"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target tst_helppictures -j4

# Only what this run shoots counts.
rm -f "$shots"/helppic-*.png
if ! (cd "$build" && QT_QPA_PLATFORM=offscreen ctest -R '^tst_helppictures$' --output-on-failure); then
    echo "refresh-help-pictures: the picture test failed; help/images is left as it was" >&2
    exit 1
fi

shot=("$shots"/helppic-*.png)
if [ ! -e "${shot[0]}" ]; then
    echo "refresh-help-pictures: the picture test shot nothing in $shots" >&2
    exit 1
fi
# Every picture the help holds must have been shot anew: a stale one would stay unnoticed.
missing=0
for old in "$images"/*.png; do
    [ -e "$old" ] || continue
    name=$(basename "$old")
    if [ ! -e "$shots/helppic-$name" ]; then
        echo "refresh-help-pictures: no new picture for help/images/$name" >&2
        missing=1
    fi
done
[ "$missing" = 0 ] || exit 1

for picture in "${shot[@]}"; do
    name=$(basename "$picture")
    cp "$picture" "$images/${name#helppic-}"
    echo "help/images/${name#helppic-}"
done
