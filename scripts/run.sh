#!/usr/bin/env bash
# Installs what building and running need (scripts/setup.sh run), builds
# Skelvar2 alone, and runs it in the current directory with the given options
# (it writes Skelvar2.log and its HTML report there unless told otherwise).
#   bash scripts/run.sh [Skelvar2 options]     e.g. --help, --seconds 2
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
bash "$root/scripts/setup.sh" run
if [ ! -f "$build/CMakeCache.txt" ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target Skelvar2 -j"$(nproc)"
exec "$build/app/Skelvar2" "$@"
