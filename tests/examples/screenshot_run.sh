#!/bin/sh
# Runs an example on a virtual X server with --screenshot, then probes the
# frame it saved with the example's checker. Exits 77 (skipped) on a machine
# without xvfb-run.
#
#   screenshot_run.sh <frame.bmp> <checker> [checker argument] -- <program> [argument...]
#
# The checker gets the frame and its one optional argument; the program gets
# its own arguments followed by --screenshot <frame.bmp>.
set -u
frame=$1
check=$2
shift 2
check_argument=""
if [ "$1" != "--" ]; then
  check_argument=$1
  shift
fi
shift  # the "--"
program=$1

if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: skipped"
  exit 77
fi

rm -f "$frame"
# The X11 video driver on the virtual display: the program as a user runs it,
# not on the offscreen driver of the unit tests.
if ! SDL_VIDEO_DRIVER=x11 xvfb-run -a -s "-screen 0 1024x768x24" "$@" --screenshot "$frame"; then
  echo "$(basename "$program") failed"
  exit 1
fi
if [ -n "$check_argument" ]; then exec "$check" "$frame" "$check_argument"; fi
exec "$check" "$frame"
