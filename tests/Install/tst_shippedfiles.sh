#!/usr/bin/env bash
# A lab's own and edited templates in an application folder survive the build's copy step and
# scripts/run.sh --app-dir, while the files shipped unchanged follow a new version.
# Usage: tst_shippedfiles.sh SOURCE_DIR CMAKE
set -euo pipefail
source_dir=$1
cmake_bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
same() { cmp -s "$1" "$2" || fail "$3"; }

# The copy step exactly as the build runs it.
ship() { "$cmake_bin" -DSOURCE="$1" -DDEST="$2" -P "$source_dir/cmake/ShipFiles.cmake"; }

# A source tree of its own, whose templates change between two versions; a git repository, as a
# checkout is.
src=$work/src
mkdir -p "$src/scripts" "$src/cmake" "$src/build/run/bin"
cp -r "$source_dir/Templates" "$src/"
cp "$source_dir/scripts/run.sh" "$src/scripts/"
cp "$source_dir/cmake/ShipFiles.cmake" "$src/cmake/"
# The packages are there and the build is done: run.sh's steps before the copy do nothing here.
printf '#!/bin/sh\nexit 0\n' > "$src/scripts/install-deps.sh"
printf '#!/bin/sh\necho "started in $(dirname "$0")" > "$(dirname "$0")/started"\n' > "$src/build/run/bin/manovera"
chmod +x "$src/build/run/bin/manovera"
mkdir -p "$work/path"
cat > "$work/path/cmake" <<WRAP
#!/bin/sh
# Only the copy step (-P) runs; configuring and building are done.
for a in "\$@"; do [ "\$a" = -P ] && exec "$cmake_bin" "\$@"; done
exit 0
WRAP
chmod +x "$work/path/cmake"
git -C "$src" init -q
git -C "$src" -c user.name=t -c user.email=t@t add Templates
git -C "$src" -c user.name=t -c user.email=t@t commit -qm v1

T=Templates
custom=$T/custom_template.xlsx
other=$T/default_template_calibration_A.xlsx
new_version() { printf 'next version' >> "$src/$1"; }

# 1. The build's copy step: a fresh folder gets every template; a rebuild keeps the lab's
#    changed custom template and its own template, and takes the new version of the others.
app=$work/build-bin
ship "$src" "$app" >/dev/null
for f in "$src"/$T/*; do same "$f" "$app/$T/$(basename "$f")" "first copy of $(basename "$f")"; done
[ -s "$app/.shipped-files" ] || fail "no list of the shipped files"
printf 'edited by the lab' >> "$app/$custom"
cp "$app/$custom" "$work/edited.xlsx"
printf 'own template' > "$app/$T/lab_template.xlsx"
new_version "$custom"
new_version "$other"
notes=$(ship "$src" "$app" 2>&1)
same "$work/edited.xlsx" "$app/$custom" "the build replaced the lab's custom template"
[ "$(cat "$app/$T/lab_template.xlsx")" = "own template" ] || fail "the build touched the lab's own template"
same "$src/$other" "$app/$other" "the build kept an old unchanged template"
grep -q "Kept $app/$custom" <<<"$notes" || fail "the kept template is not named: $notes"
# The shipped file put back as it was: follows the next version again.
cp "$src/$custom" "$app/$custom"
new_version "$custom"
ship "$src" "$app" >/dev/null
same "$src/$custom" "$app/$custom" "a custom template shipped unchanged did not follow the new version"
git -C "$src" checkout -q -- Templates

# 2. run.sh --app-dir, twice, over a folder that the lab has worked in meanwhile.
dir=$work/lab
(cd "$src" && PATH="$work/path:$PATH" bash scripts/run.sh --no-simulator --app-dir "$dir") >/dev/null
[ "$(cat "$dir/started" 2>/dev/null)" = "started in $dir" ] || fail "run.sh --app-dir did not start the program from $dir"
same "$src/$custom" "$dir/$custom" "run.sh --app-dir did not copy the templates"
printf 'edited by the lab' >> "$dir/$custom"
cp "$dir/$custom" "$work/edited.xlsx"
printf 'own template' > "$dir/$T/lab_template.xlsx"
new_version "$other"
(cd "$src" && PATH="$work/path:$PATH" bash scripts/run.sh --no-simulator --build-only --app-dir "$dir") >/dev/null 2>&1
same "$work/edited.xlsx" "$dir/$custom" "run.sh --app-dir replaced the lab's custom template"
[ "$(cat "$dir/$T/lab_template.xlsx" 2>/dev/null)" = "own template" ] || fail "run.sh --app-dir removed the lab's own template"
same "$src/$other" "$dir/$other" "run.sh --app-dir kept an old unchanged template"
git -C "$src" checkout -q -- Templates

# 3. A folder filled before the list of shipped files existed (a plain copy): an old version
#    from the history is replaced, the lab's edit is kept.
old=$work/old
mkdir -p "$old"
cp -r "$src/$T" "$old/"
printf 'edited by the lab' >> "$old/$custom"
cp "$old/$custom" "$work/edited.xlsx"
new_version "$other"
git -C "$src" -c user.name=t -c user.email=t@t commit -qam v2
ship "$src" "$old" >/dev/null 2>&1
same "$src/$other" "$old/$other" "an old version from the history was not replaced"
same "$work/edited.xlsx" "$old/$custom" "a lab's edit in a folder without the list was replaced"

# 4. Bad arguments are refused, not guessed.
if "$cmake_bin" -DSOURCE="$src" -P "$source_dir/cmake/ShipFiles.cmake" >/dev/null 2>&1; then
    fail "the copy step ran without a destination"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "PASS"
