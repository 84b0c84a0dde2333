#!/bin/sh
# Runs a test program on a virtual X server with SDL's X11 video driver, and
# with no renderer asked for through the environment, so that a screen's
# "default" driver is SDL's own choice. SDL_RENDER_DRIVER is unset rather than
# set empty: SDL reads an empty value as a driver named "". Exits 77
# (skipped) on a machine without xvfb-run.
#
#   xvfb_run.sh <program> [arguments...]
set -u
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: skipped"
  exit 77
fi
exec env -u SDL_RENDER_DRIVER SDL_VIDEO_DRIVER=x11 \
  xvfb-run -a -s "-screen 0 1024x768x24" "$@"
