#!/bin/sh
# Instructions per operation of every allocator on every workload, counted by
# valgrind's cachegrind on allocator_probe: the count of a run of N measured
# rounds less that of a run of none (the same warm-up and set-up), divided by
# the operations of the N rounds. Unlike times, these do not move with the load
# of the machine. (The hand-off workload also counts the instructions its two
# threads spend waiting for each other, a few per round.)
#
# Run: bench/core/allocator_instructions.sh <build dir> [rounds, default 200]
# (HEAPS="kit mimalloc" limits the run to those heaps.)
set -eu
build=${1:?usage: $0 <build dir> [rounds]}
rounds=${2:-200}
probe=$build/bench/core/allocator_probe
[ -x "$probe" ] || { echo "no $probe: build the allocator_probe target" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }

# The probe would restart itself to enlarge the static TLS reserve; under
# valgrind the restarted process would run uncounted, so set it up front.
export HALVEX_BENCH_RESTARTED=1
export GLIBC_TUNABLES=glibc.rtld.optional_static_tls=65536

instructions() {  # workload heap rounds
  valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null \
    "$probe" "$1" "$2" "$3" 2>&1 | sed -n 's/.*I *refs: *\([0-9,]*\).*/\1/p' | tr -d ,
}

# Operations per round, counted as bench_allocator counts them (per thread).
operations() {
  case $1 in
    a_batch_1_thread|c_handoff|e_mixed_sizes) echo 1000 ;;
    b_batch_2_threads) echo 2000 ;;
    d_realloc_growth) echo 511 ;;
    f_frames) echo 2008 ;;
  esac
}

heaps=${HEAPS:-"kit glibc jemalloc tcmalloc mimalloc"}
printf '%-20s' "instructions/op"
for heap in $heaps; do printf ' %9s' "$heap"; done
printf ' %12s\n' "kit/best"
for workload in a_batch_1_thread b_batch_2_threads c_handoff d_realloc_growth e_mixed_sizes f_frames; do
  printf '%-20s' "$workload"
  best=""
  kit=""
  for heap in $heaps; do
    full=$(instructions "$workload" "$heap" "$rounds")
    none=$(instructions "$workload" "$heap" 0)
    if [ -z "$full" ] || [ -z "$none" ]; then printf ' %9s' "-"; continue; fi
    per=$(awk -v a="$full" -v b="$none" -v n="$rounds" -v o="$(operations "$workload")" \
      'BEGIN { printf "%.1f", (a - b) / (n * o) }')
    printf ' %9s' "$per"
    if [ "$heap" = kit ]; then
      kit=$per
    elif [ -z "$best" ] || awk -v x="$per" -v y="$best" 'BEGIN { exit !(x < y) }'; then
      best=$per
    fi
  done
  if [ -n "$kit" ] && [ -n "$best" ]; then
    awk -v k="$kit" -v b="$best" 'BEGIN { printf " %12.2f\n", k / b }'
  else
    printf ' %12s\n' "-"
  fi
done
