#!/usr/bin/env bash
# Fuzzes CDC container files: builds the libFuzzer target with clang and the
# address sanitizer in its own build directory, then runs it for a bounded time.
#
#   bash scripts/fuzz_archive.sh [seconds] [build-dir]
#
# seconds    run time (default 60)
# build-dir  default ../builds/fuzz-archive next to the repository; the corpus
#            grows in <build-dir>/corpus-archive across runs.
# lld links, since some kit sources are compiled for link-time optimisation
# (LLVM bitcode under clang). Kit memory comes from the system allocator here,
# so the sanitizer sees every block; single allocations above 256 MiB count as
# failures, since no input of the fuzzer's size can justify them. A crash
# leaves its input as <build-dir>/crash-*: turn it into a case of
# tests/archive/cdc_bad_input_test.cpp.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_TO_RUN=${1:-60}
BUILD=${2:-$ROOT/../builds/fuzz-archive}
CORPUS=$BUILD/corpus-archive

cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" \
  -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld" \
  -DHALVEX_SYSTEM_ALLOCATOR=ON -DHALVEX_FUZZ=ON -DHALVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target fuzz_archive -j2

mkdir -p "$CORPUS"
SEED_DIR=$(mktemp -d)
trap 'rm -rf "$SEED_DIR"' EXIT
# The target writes a valid three-block container as a starting input.
HALVEX_FUZZ_SEED="$SEED_DIR/valid.cdc" "$BUILD/tests/archive/fuzz_archive" -runs=0 "$SEED_DIR" >/dev/null 2>&1 || true

"$BUILD/tests/archive/fuzz_archive" \
  -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -malloc_limit_mb=256 -rss_limit_mb=2048 \
  -timeout=10 -print_final_stats=1 -artifact_prefix="$BUILD/" \
  "$CORPUS" "$SEED_DIR"
