#!/usr/bin/env bash
# Installs what is missing, builds, and runs Skelvar2 in the current directory
# (it writes Skelvar2.log and its HTML report there).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
exec "$root/build/app/Skelvar2"
