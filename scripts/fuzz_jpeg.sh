#!/usr/bin/env bash
# Fuzzes the JPEG reader (from memory, and through ImageMgr::loadFromFile):
# builds the libFuzzer target in its own build directory (see fuzz_common.sh),
# then runs it for a bounded time.
#
#   bash scripts/fuzz_jpeg.sh [seconds] [build-dir]
#
# seconds    run time (default 60)
# build-dir  default ../builds/fuzz-jpeg next to the repository; the corpus
#            grows in <build-dir>/corpus-jpeg across runs.
# The reader refuses pictures above 2^25 pixels and caps libjpeg's own memory
# at 256 MiB. A crash leaves its input as <build-dir>/crash-*: keep it under
# tests/gfx/fuzz_inputs_jpeg/ so that the normal test run replays it.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_TO_RUN=${1:-60}
BUILD=${2:-$ROOT/../builds/fuzz-jpeg}
CORPUS=$BUILD/corpus-jpeg
source "$ROOT/scripts/fuzz_common.sh"

fuzz_build "$BUILD" fuzz_jpeg

mkdir -p "$CORPUS"
# Small baseline, progressive, grey, CMYK and restart-marker JPEGs, plus every
# input that once failed.
SEEDS=("$ROOT/tests/gfx/fuzz_seeds_jpeg")
[ -d "$ROOT/tests/gfx/fuzz_inputs_jpeg" ] && SEEDS+=("$ROOT/tests/gfx/fuzz_inputs_jpeg")

SDL_VIDEO_DRIVER=offscreen fuzz_run "$BUILD/tests/gfx/fuzz_jpeg" "$SECONDS_TO_RUN" 8192 "$BUILD" \
  "$CORPUS" "${SEEDS[@]}"
