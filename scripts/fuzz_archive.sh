#!/usr/bin/env bash
# Fuzzes CDC container files: builds the libFuzzer target in its own build
# directory (see fuzz_common.sh), then runs it for a bounded time.
#
#   bash scripts/fuzz_archive.sh [seconds] [build-dir]
#
# seconds    run time (default 60)
# build-dir  default ../builds/fuzz-archive next to the repository; the corpus
#            grows in <build-dir>/corpus-archive across runs.
# A crash leaves its input as <build-dir>/crash-*: turn it into a case of
# tests/archive/cdc_bad_input_test.cpp.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_TO_RUN=${1:-60}
BUILD=${2:-$ROOT/../builds/fuzz-archive}
CORPUS=$BUILD/corpus-archive
source "$ROOT/scripts/fuzz_common.sh"

fuzz_build "$BUILD" fuzz_archive

mkdir -p "$CORPUS"
SEED_DIR=$(mktemp -d)
trap 'rm -rf "$SEED_DIR"' EXIT
# The target writes a valid three-block container as a starting input.
HALVEX_FUZZ_SEED="$SEED_DIR/valid.cdc" "$BUILD/tests/archive/fuzz_archive" -runs=0 "$SEED_DIR" >/dev/null 2>&1 || true

fuzz_run "$BUILD/tests/archive/fuzz_archive" "$SECONDS_TO_RUN" 65536 "$BUILD" "$CORPUS" "$SEED_DIR"
