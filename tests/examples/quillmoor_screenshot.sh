#!/bin/sh
# Runs quillmoor on a virtual X server with two bots and --screenshot, then
# probes the frame it saved. Exits 77 (skipped) on a machine without xvfb-run.
#
#   quillmoor_screenshot.sh <quillmoor> <quillmoor_check> <frame.bmp>
set -u
game=$1
check=$2
frame=$3

if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: skipped"
  exit 77
fi

rm -f "$frame"
# The X11 video driver on the virtual display, and no sound card: the dummy
# audio driver still takes every sound the game plays.
if ! SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" \
    "$game" --bots 2 --screenshot "$frame"; then
  echo "quillmoor failed"
  exit 1
fi
# The player and the two bots.
exec "$check" "$frame" 3
