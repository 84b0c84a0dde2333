#!/bin/sh
# The README's quick start and its CMakeLists.txt, exactly as printed there
# (between the "quick start" and "quick start cmake" markers), built against
# the installed kit only (find_package(HalvexGDK)) and run headless for 30
# frames (HALVEX_FRAMES) next to a copy of the installed quillmoor assets, the
# level, sheet and sound it names.
# It must end with status 0 after a clean shut-down that warns of nothing.
#
#   quick_start_test.sh <prefix> <source-dir>
set -eu
prefix=$1
source=$2
# shellcheck source=tests/install/consumer_support.sh
. "$source/tests/install/consumer_support.sh"
make_work

game=$work/game
mkdir -p "$game"
# The lines of README.md between "<!-- <name>: begin" and "<!-- <name>: end",
# without the code fences.
extract() {
  awk -v begin="<!-- $1: begin" -v end="<!-- $1: end" '
    index($0, begin) == 1 { inside = 1; next }
    index($0, end) == 1 { inside = 0 }
    inside && !/^```/ { print }' "$source/README.md"
}
extract "quick start" >"$game/main.cpp"
extract "quick start cmake" >"$game/CMakeLists.txt"
if ! grep -q '^#include "halvex.h"$' "$game/main.cpp" || ! grep -q '^int main' "$game/main.cpp"; then
  cat "$game/main.cpp"
  fail "README.md has no quick start between its markers"
fi
grep -q '^find_package(HalvexGDK' "$game/CMakeLists.txt" ||
  { cat "$game/CMakeLists.txt"; fail "README.md has no quick start CMakeLists.txt between its markers"; }
echo "== the quick start: $(wc -l <"$game/main.cpp") lines"
cp -R "$prefix/share/doc/HalvexGDK/examples/quillmoor/assets" "$game/assets"

echo "== configure and build it with find_package(HalvexGDK)"
configure "$game" "$game/build" "$prefix"

echo "== run it headless for 30 frames"
status=0
(cd "$game" && HALVEX_FRAMES=30 headless ./build/game) >"$work/run.log" 2>&1 || status=$?
cat "$work/run.log"
[ "$status" -eq 0 ] || fail "the quick start ended with status $status"
grep -q '\[Halvex\] Info: GDK closed\.' "$work/run.log" || fail "the kit did not close"
if grep -E -q 'Warning|Error|Critical' "$work/run.log"; then fail "the quick start printed a warning"; fi
echo "quick start passed"
