#!/usr/bin/env bash
# Installs what is missing for building and testing (scripts/setup.sh test),
# builds everything, and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh" test
# Configured again when a build folder exists, so tools installed since an
# earlier run (GoogleTest after scripts/run.sh, for one) are found.
if [ -f "$root/build/CMakeCache.txt" ]; then cmake -S "$root" -B "$root/build" >/dev/null; fi
bash "$root/scripts/build.sh"
cd "$root/build"
ctest --output-on-failure -j"$(nproc)" --timeout 900
