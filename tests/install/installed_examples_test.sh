#!/bin/sh
# The examples' sources as installed (<prefix>/share/doc/HalvexGDK/examples),
# built as the project of their own they are there, against the installed kit
# only, then run headless: graphics_tour saves a frame that its checker probes,
# quillmoor plays a short self-play with the installed level, window_sound and
# gui_console run for a moment.
#
#   installed_examples_test.sh <prefix> <source-dir> [graphics_tour_check]
set -eu
prefix=$1
source=$2
check=${3:-}
# shellcheck source=tests/install/consumer_support.sh
. "$source/tests/install/consumer_support.sh"
make_work

examples=$prefix/share/doc/HalvexGDK/examples
echo "== configure and build $examples"
configure "$examples" "$work/build" "$prefix"

run() {
  name=$1
  shift
  (cd "$work" && headless "$@") >"$work/$name.log" 2>&1 || { cat "$work/$name.log"; fail "$name failed"; }
}

echo "== run them headless"
run graphics_tour "$work/build/graphics_tour/graphics_tour" --screenshot "$work/frame.bmp"
[ -s "$work/frame.bmp" ] || fail "graphics_tour saved no frame"
if [ -n "$check" ]; then
  "$check" "$work/frame.bmp" || fail "the installed graphics_tour's frame is not what the tour draws"
fi
run quillmoor "$work/build/quillmoor/quillmoor" --headless --bots 2 --seconds 1
run window_sound "$work/build/window_sound/window_sound" 0.3
run gui_console "$work/build/gui_console/gui_console" 0.3
echo "installed examples passed"
