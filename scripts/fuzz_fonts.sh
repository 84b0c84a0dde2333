#!/usr/bin/env bash
# Fuzzes outline font loading (FontMgr::loadFromMemory) and what a loaded
# font does with text (shaping, measuring, wrapping, drawing onto an image):
# builds the libFuzzer target in its own build directory (see fuzz_common.sh),
# then runs it for a bounded time.
#
#   bash scripts/fuzz_fonts.sh [seconds] [build-dir]
#
# seconds    run time (default 60)
# build-dir  default ../builds/fuzz-fonts next to the repository; the corpus
#            grows in <build-dir>/corpus-fonts across runs.
# Seeds are small subsets of the test fonts (Latin with kerning and
# ligatures, Hebrew and Arabic, CJK). FreeType's memory for one face is
# capped at 48 MiB by the kit, below the 256 MiB allocation limit of the run.
# A crash leaves its input as <build-dir>/crash-*: keep it under
# tests/gfx/fuzz_fonts/ so that the normal test run replays it.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_TO_RUN=${1:-60}
BUILD=${2:-$ROOT/../builds/fuzz-fonts}
CORPUS=$BUILD/corpus-fonts
source "$ROOT/scripts/fuzz_common.sh"

fuzz_build "$BUILD" fuzz_fonts

mkdir -p "$CORPUS"
SEEDS=("$ROOT/tests/gfx/fuzz_font_seeds")
[ -d "$ROOT/tests/gfx/fuzz_fonts" ] && SEEDS+=("$ROOT/tests/gfx/fuzz_fonts")

SDL_VIDEO_DRIVER=offscreen fuzz_run "$BUILD/tests/gfx/fuzz_fonts" "$SECONDS_TO_RUN" 16384 "$BUILD" \
  "$CORPUS" "${SEEDS[@]}"
