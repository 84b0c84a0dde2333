#!/usr/bin/env bash
# Fuzzes image decoding (ImageMgr::loadFromMemory on PNG and BMP bytes, and
# loadFromFile on the same bytes written to a file): builds
# the libFuzzer target in its own build directory (see fuzz_common.sh), then
# runs it for a bounded time.
#
#   bash scripts/fuzz_images.sh [seconds] [build-dir]
#
# seconds    run time (default 60)
# build-dir  default ../builds/fuzz-images next to the repository; the corpus
#            grows in <build-dir>/corpus-images across runs.
# The decoders refuse images above 2^25 pixels, which stays below the 256 MiB
# allocation limit of the run. A crash leaves its input as
# <build-dir>/crash-*: keep it under tests/gfx/fuzz_inputs/ so that the normal
# test run replays it.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_TO_RUN=${1:-60}
BUILD=${2:-$ROOT/../builds/fuzz-images}
CORPUS=$BUILD/corpus-images
source "$ROOT/scripts/fuzz_common.sh"

fuzz_build "$BUILD" fuzz_images

mkdir -p "$CORPUS"
# Small valid PNGs (every colour type, transparency, interlacing) and BMPs,
# plus every input that once failed.
SEEDS=("$ROOT/tests/gfx/fuzz_seeds")
[ -d "$ROOT/tests/gfx/fuzz_inputs" ] && SEEDS+=("$ROOT/tests/gfx/fuzz_inputs")

SDL_VIDEO_DRIVER=offscreen fuzz_run "$BUILD/tests/gfx/fuzz_images" "$SECONDS_TO_RUN" 4096 "$BUILD" \
  "$CORPUS" "${SEEDS[@]}"
