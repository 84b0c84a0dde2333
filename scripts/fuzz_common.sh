# What the fuzz_*.sh scripts share; sourced by them, not run on its own.
#
# Each fuzzer gets its own build directory, compiled with clang, libFuzzer and
# the address sanitizer. Kit memory comes from the system allocator there, so
# the sanitizer sees every block. lld links, since some kit sources are
# compiled for link-time optimisation (LLVM bitcode under clang).

# fuzz_build BUILD TARGET: configures BUILD for fuzzing and builds TARGET in it.
fuzz_build() {
  local build=$1 target=$2
  cmake -S "$ROOT" -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" \
    -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld" \
    -DHALVEX_SYSTEM_ALLOCATOR=ON -DHALVEX_FUZZ=ON -DHALVEX_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --target "$target" -j2
}

# fuzz_run FUZZER SECONDS MAX_LEN BUILD CORPUS [SEED_DIR...]: runs FUZZER for
# SECONDS on inputs up to MAX_LEN bytes. New inputs go to CORPUS; a crash
# leaves its input as BUILD/crash-*. A single allocation above 256 MiB counts
# as a failure, since no input of the fuzzers' sizes can justify one.
fuzz_run() {
  local fuzzer=$1 seconds=$2 max_len=$3 build=$4
  shift 4
  "$fuzzer" \
    -max_total_time="$seconds" -max_len="$max_len" -malloc_limit_mb=256 -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$build/" \
    "$@"
}
