#!/usr/bin/env bash
# Fuzzes Ogg Vorbis decoding (AudioData::decode, a stream played through with
# a loop and a seek, and the track manager's streaming loader): builds the
# libFuzzer target in its own build directory (see fuzz_common.sh), then runs
# it for a bounded time.
#
#   bash scripts/fuzz_ogg.sh [seconds] [build-dir]
#
# seconds    run time (default 60)
# build-dir  default ../builds/fuzz-ogg next to the repository; the corpus
#            grows in <build-dir>/corpus-ogg across runs.
# The seeds are encoded at run time with oggenc (vorbis-tools). Decoded sounds
# are limited to 64 MiB in the target, below the 256 MiB allocation limit of
# the run. A crash leaves its input as <build-dir>/crash-*: keep it under
# tests/audio/fuzz_inputs_ogg/ so that the normal test run replays it.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_TO_RUN=${1:-60}
BUILD=${2:-$ROOT/../builds/fuzz-ogg}
CORPUS=$BUILD/corpus-ogg
source "$ROOT/scripts/fuzz_common.sh"

fuzz_build "$BUILD" fuzz_ogg

mkdir -p "$CORPUS"
SEED_DIR=$(mktemp -d)
trap 'rm -rf "$SEED_DIR"' EXIT
HALVEX_FUZZ_SEED_DIR="$SEED_DIR" "$BUILD/tests/audio/fuzz_ogg" -runs=0 "$SEED_DIR" >/dev/null 2>&1 || true
SEEDS=("$SEED_DIR")
[ -d "$ROOT/tests/audio/fuzz_inputs_ogg" ] && SEEDS+=("$ROOT/tests/audio/fuzz_inputs_ogg")

SDL_AUDIO_DRIVER=dummy fuzz_run "$BUILD/tests/audio/fuzz_ogg" "$SECONDS_TO_RUN" 16384 "$BUILD" \
  "$CORPUS" "${SEEDS[@]}"
