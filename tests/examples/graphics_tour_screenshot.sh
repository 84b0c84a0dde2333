#!/bin/sh
# Runs graphics_tour on a virtual X server with --screenshot, then probes the
# frame it saved. Exits 77 (skipped) on a machine without xvfb-run.
#
#   graphics_tour_screenshot.sh <graphics_tour> <graphics_tour_check> <frame.bmp>
set -u
tour=$1
check=$2
frame=$3

if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: skipped"
  exit 77
fi

rm -f "$frame"
# The X11 video driver on the virtual display: the program as a user runs it,
# not on the offscreen driver of the unit tests.
if ! SDL_VIDEO_DRIVER=x11 xvfb-run -a -s "-screen 0 1024x768x24" "$tour" --screenshot "$frame"; then
  echo "graphics_tour failed"
  exit 1
fi
exec "$check" "$frame"
