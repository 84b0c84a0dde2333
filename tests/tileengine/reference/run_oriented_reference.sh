#!/usr/bin/env bash
# Compares the tile engine's whole-level rendering of isometric, staggered and
# hexagonal levels with the map editor's own command-line renderer: the
# editor's examples of those kinds and small levels written at test time by
# make_oriented_levels.py. Exits 77 (skipped) without the renderer or the
# examples.
#
#   run_oriented_reference.sh <comparing program> <work folder>
set -u
program=$1
work=$2
# shellcheck source=SCRIPTDIR/tiled_examples.sh
. "$(cd "$(dirname "$0")" && pwd)/tiled_examples.sh"

skip() {
  echo "oriented tile engine reference comparison skipped: $*"
  exit 77
}

command -v tmxrasterizer >/dev/null 2>&1 ||
  skip "tmxrasterizer is missing (install the package 'tiled': scripts/setup.sh test)"

rm -rf "$work"
mkdir -p "$work/reference" "$work/results" "$work/own"
copy_tiled_examples "$work/examples" ||
  skip "the editor's examples are neither in $tiled_examples_installed nor in a downloadable package"
find "$work/examples" -name '*.gz' -exec gunzip -k -f {} +
python3 "$(dirname "$0")/make_oriented_levels.py" "$work/own" || exit 1

levels=(
  "$work/examples/isometric_grass_and_water.tmx"
  "$work/examples/isometric_staggered_grass_and_water.tmx.gz"
  "$work/examples/hexagonal-mini.tmx"
  "$work/examples/test_hexagonal_tile_60x60x30.tmx"
)
levels+=("$work"/own/*.tmx)

list="$work/maps.txt"
: >"$list"
for level in "${levels[@]}"; do
  plain=${level%.gz}
  label=$(basename "${plain%.tmx}")
  # Object layers are left out: the renderer draws shapes and names of
  # objects in its own style.
  hide=()
  while IFS= read -r name; do
    [ -n "$name" ] && hide+=(--hide-layer "$name")
  done < <(grep -o '<objectgroup[^>]*>' "$plain" | grep -o ' name="[^"]*"' | sed 's/^ name="//; s/"$//')
  if ! QT_QPA_PLATFORM=offscreen tmxrasterizer --no-smoothing "${hide[@]}" "$plain" \
    "$work/reference/$label.png" >"$work/reference/$label.log" 2>&1; then
    echo "tmxrasterizer failed on $level:"
    cat "$work/reference/$label.log"
    exit 1
  fi
  case $label in
    # Two pixels where translucent tile edges overlap translucent ones: the
    # renderer rounds that blend its own way there (two steps apart); on a
    # screen, SDL's blending of those overlaps is up to three steps apart.
    isometric_grass_and_water) extra='|2|picture' ;;
    isometric_staggered_grass_and_water) extra='|0|picture' ;;
    # Tiles turned by 60 and 120 degrees: four pixels on their edges are
    # sampled from the neighbouring source pixel, and SDL's renderer turns
    # them with a sampling of its own.
    test_hexagonal_tile_60x60x30) extra='|4|picture' ;;
    *) extra= ;;
  esac
  printf '%s|%s|%s|0%s\n' "$level" "$work/reference/$label.png" "$label" "$extra" >>"$list"
done

exec "$program" "$list" "$work/results"
