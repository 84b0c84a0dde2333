#!/bin/sh
# Feeds Skelvar2's raw stream of Xoshiro256++ into dieharder's birthday-spacings
# test (-d 0, its default 100 samples, a few seconds) and expects PASSED.
# The seed is fixed, so the stream and therefore the p-value are the same on
# every run: the check cannot flip to WEAK by chance. It would fail only if the
# stream changed, e.g. lost words, repeated blocks or came in the wrong byte
# order. Exits 77 (skipped) without dieharder, which scripts/setup.sh test
# installs.
#
#   stream_dieharder_test.sh <Skelvar2>
set -u
skelvar2=$1
if ! command -v dieharder >/dev/null 2>&1; then
  echo "dieharder not found: skipped"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/skelvar2-dieharder.XXXXXX")
trap 'rm -rf "$work"' EXIT

# dieharder closes the pipe when it has read enough; Skelvar2 must then end
# with status 0 and no message.
("$skelvar2" --stream xoshiro256pp --seed 42 2>"$work/stream.err"; echo $? >"$work/stream.status") |
  timeout 240 dieharder -g 200 -d 0 >"$work/result.txt" 2>&1
cat "$work/result.txt"
status=$(cat "$work/stream.status")
if [ "$status" != 0 ]; then
  echo "FAILED: Skelvar2 --stream ended with status $status"
  exit 1
fi
if [ -s "$work/stream.err" ]; then
  echo "FAILED: Skelvar2 --stream printed: $(cat "$work/stream.err")"
  exit 1
fi
if ! grep -Eq '^ *diehard_birthdays\|.*\| *PASSED *$' "$work/result.txt"; then
  echo "FAILED: the birthday-spacings test did not pass"
  exit 1
fi
echo "dieharder birthday spacings: PASSED"
