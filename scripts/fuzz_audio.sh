#!/usr/bin/env bash
# Fuzzes audio decoding (AudioData::decode on WAV bytes, converted to several
# output formats, and the track manager's loader): builds the libFuzzer
# target in its own build directory (see fuzz_common.sh), then runs it for a
# bounded time.
#
#   bash scripts/fuzz_audio.sh [seconds] [build-dir]
#
# seconds    run time (default 60)
# build-dir  default ../builds/fuzz-audio next to the repository; the corpus
#            grows in <build-dir>/corpus-audio across runs.
# Decoded tracks are limited to 64 MiB in the target, below the 256 MiB
# allocation limit of the run, so any larger allocation is a finding. A crash
# leaves its input as <build-dir>/crash-*: turn it into a case of
# tests/audio/mixer_test.cpp.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_TO_RUN=${1:-60}
BUILD=${2:-$ROOT/../builds/fuzz-audio}
CORPUS=$BUILD/corpus-audio
source "$ROOT/scripts/fuzz_common.sh"

fuzz_build "$BUILD" fuzz_audio

mkdir -p "$CORPUS"
SEED_DIR=$(mktemp -d)
trap 'rm -rf "$SEED_DIR"' EXIT
HALVEX_FUZZ_SEED_DIR="$SEED_DIR" "$BUILD/tests/audio/fuzz_audio" -runs=0 "$SEED_DIR" >/dev/null 2>&1 || true

SDL_AUDIO_DRIVER=dummy fuzz_run "$BUILD/tests/audio/fuzz_audio" "$SECONDS_TO_RUN" 8192 "$BUILD" \
  "$CORPUS" "$SEED_DIR"
