#!/usr/bin/env bash
# Fuzzes image decoding (ImageMgr::loadFromMemory on PNG and BMP bytes): builds
# the libFuzzer target with clang and the address sanitizer in its own build
# directory, then runs it for a bounded time.
#
#   bash scripts/fuzz_images.sh [seconds] [build-dir]
#
# seconds    run time (default 60)
# build-dir  default ../builds/fuzz-images next to the repository; the corpus
#            grows in <build-dir>/corpus-images across runs.
# Kit memory comes from the system allocator here, so the sanitizer sees every
# block. The decoders refuse images above 2^25 pixels, so a single allocation
# above 256 MiB counts as a failure. A crash leaves its input as
# <build-dir>/crash-*: keep it under tests/gfx/fuzz_inputs/ so that the normal
# test run replays it. The kit has sources built for link-time optimisation,
# which clang leaves as bitcode: lld links them.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_TO_RUN=${1:-60}
BUILD=${2:-$ROOT/../builds/fuzz-images}
CORPUS=$BUILD/corpus-images

cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" \
  -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld" \
  -DHALVEX_SYSTEM_ALLOCATOR=ON -DHALVEX_FUZZ=ON -DHALVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target fuzz_images -j2

mkdir -p "$CORPUS"
# Small valid PNGs (every colour type, transparency, interlacing) and BMPs,
# plus every input that once failed.
SEEDS=("$ROOT/tests/gfx/fuzz_seeds")
[ -d "$ROOT/tests/gfx/fuzz_inputs" ] && SEEDS+=("$ROOT/tests/gfx/fuzz_inputs")

SDL_VIDEO_DRIVER=offscreen "$BUILD/tests/gfx/fuzz_images" \
  -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -malloc_limit_mb=256 -rss_limit_mb=2048 \
  -timeout=10 -print_final_stats=1 -artifact_prefix="$BUILD/" \
  "$CORPUS" "${SEEDS[@]}"
