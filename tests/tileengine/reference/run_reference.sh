#!/usr/bin/env bash
# Compares the tile engine's whole-level rendering of every orthogonal example
# level of the map editor's package with the editor's own command-line
# renderer. Prepares a work folder with the examples (from the installed
# documentation, or unpacked from the downloaded package where dpkg left the
# documentation out), decompressed copies of the gzip files for the renderer
# (which reads only plain files), and the renderer's pictures; then runs the
# comparing program on it. Exits 77 (skipped) when the renderer or the
# examples cannot be had.
#
#   run_reference.sh <comparing program> <work folder>
set -u
program=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/tiled_examples.sh
. "$here/tiled_examples.sh"
installed=$tiled_examples_installed

skip() {
  echo "tile engine reference comparison skipped: $*"
  exit 77
}

command -v tmxrasterizer >/dev/null 2>&1 ||
  skip "tmxrasterizer is missing (install the package 'tiled': scripts/setup.sh test)"

rm -rf "$work"
mkdir -p "$work/reference" "$work/results"
copy_tiled_examples "$work/examples" ||
  skip "the example levels are neither in $installed nor in a downloadable package"
# The renderer wants plain files; the kit reads the gzip ones as they are.
find "$work/examples" -name '*.gz' -exec gunzip -k -f {} +

maps=(
  desert.tmx
  rpg/island.tmx
  perspective_walls.tmx
  sewers.tmx
  orthogonal-outside.tmx.gz
  sticker-knight/map/sandbox.tmx.gz
  sticker-knight/map/sandbox2.tmx.gz
)
for rule in "$work"/examples/sewer_automap/*.tmx; do
  maps+=("sewer_automap/$(basename "$rule")")
done

# Small levels of this kit's own, each showing one thing the examples lack:
# image layers, offsets, group layers, repeat, every flip.
own=$(cd "$(dirname "$0")/levels" && pwd)
for level in "$own"/*.tmx; do
  maps+=("$level")
done

list="$work/maps.txt"
: >"$list"
for map in "${maps[@]}"; do
  case "$map" in
    /*)
      level=$map
      plain=$map
      label=own_$(basename "${map%.tmx}")
      ;;
    *)
      level="$work/examples/$map"
      plain="$work/examples/${map%.gz}"
      label=$(echo "${map%.gz}" | tr '/' '_')
      label=${label%.tmx}
      ;;
  esac
  # Object layers are left out of the comparison: the renderer draws shapes
  # and names of non-tile objects in its own style.
  hide=()
  while IFS= read -r name; do
    [ -n "$name" ] && hide+=(--hide-layer "$name")
  done < <(grep -o '<objectgroup[^>]*>' "$plain" | grep -o ' name="[^"]*"' | sed 's/^ name="//; s/"$//')
  if ! QT_QPA_PLATFORM=offscreen tmxrasterizer --no-smoothing "${hide[@]}" "$plain" \
    "$work/reference/$label.png" >"$work/reference/$label.log" 2>&1; then
    echo "tmxrasterizer failed on $map:"
    cat "$work/reference/$label.log"
    exit 1
  fi
  printf '%s|%s|%s|0\n' "$level" "$work/reference/$label.png" "$label" >>"$list"
done

# Levels made only of tile objects are compared a second time with them drawn.
for map in sticker-knight/map/sandbox.tmx.gz sticker-knight/map/sandbox2.tmx.gz; do
  plain="$work/examples/${map%.gz}"
  label=$(basename "${map%.tmx.gz}")-objects
  if ! QT_QPA_PLATFORM=offscreen tmxrasterizer --no-smoothing "$plain" \
    "$work/reference/$label.png" >"$work/reference/$label.log" 2>&1; then
    echo "tmxrasterizer failed on $map:"
    cat "$work/reference/$label.log"
    exit 1
  fi
  printf '%s|%s|%s|1\n' "$work/examples/$map" "$work/reference/$label.png" "$label" >>"$list"
done

# Not exec: the trap still has to remove an unpacked package.
"$program" "$list" "$work/results"
