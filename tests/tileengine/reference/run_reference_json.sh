#!/usr/bin/env bash
# Levels saved as JSON load to the same level as their TMX form. Every example
# level of the map editor's package, every level of the reference comparison
# and the loader tests' levels are converted with the editor's own exporter
# (tile sets too, and the maps made to name the JSON tile sets); then
#   1. the comparing program loads both forms of each level the kit loads,
#      and wants the same level (layers, objects, properties, tile sets, cells)
#      and the same whole-level picture, pixel for pixel, objects drawn;
#   2. the reference comparison renders the JSON levels against the editor's
#      command-line renderer of the JSON files, within its tolerance.
# Levels the kit refuses in their TMX form (kinds of map it does not draw) are
# listed as skipped. Exits 77 (skipped) without the editor or the examples.
#
#   run_reference_json.sh <json comparing program> <reference comparing program> <work folder>
set -u
json_program=$1
reference_program=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/tiled_examples.sh
. "$here/tiled_examples.sh"
installed=$tiled_examples_installed

skip() {
  echo "JSON level comparison skipped: $*"
  exit 77
}

command -v tmxrasterizer >/dev/null 2>&1 || skip "tmxrasterizer is missing (package 'tiled')"
command -v tiled >/dev/null 2>&1 || skip "the map editor is missing (package 'tiled')"
export QT_QPA_PLATFORM=offscreen

rm -rf "$work"
mkdir -p "$work/reference" "$work/results" "$work/own" "$work/loader"
copy_tiled_examples "$work/examples" ||
  skip "the example levels are neither in $installed nor in a downloadable package"
cp -r "$here/levels/." "$work/own/"
# Of the loader tests' levels, those the exporter of the packaged editor keeps
# whole: it drops the class names of tiles and the custom types of class
# properties of walls.tsx (newer than the editor), and cuts infinite.tmx into
# chunks of its own, which moves the level's box.
for level in encodings.tmx groups.tmx objects.tmx sheet.tsx things.tsx extra.tsx \
  tiles.png gem.png rock.png sky.png templates; do
  cp -r "$here/../levels/$level" "$work/loader/"
done
# The exporter reads plain files only.
find "$work" -name '*.gz' -exec gunzip -f {} +

# Tile sets first, so that the maps can be made to name the JSON ones.
while IFS= read -r tsx; do
  if ! tiled --export-tileset json "$tsx" "${tsx%.tsx}.tsj" >"$tsx.export.log" 2>&1 ||
    [ ! -s "${tsx%.tsx}.tsj" ]; then
    echo "the editor did not export $tsx:"
    cat "$tsx.export.log"
    exit 1
  fi
done < <(find "$work" -name '*.tsx' | sort)

list="$work/levels.txt"
: >"$list"
while IFS= read -r tmx; do
  tmj=${tmx%.tmx}.tmj
  if ! tiled --export-map json "$tmx" "$tmj" >"$tmx.export.log" 2>&1 || [ ! -s "$tmj" ]; then
    echo "the editor did not export $tmx:"
    cat "$tmx.export.log"
    exit 1
  fi
  # External tile sets: the JSON ones, but for those templates name (the
  # packaged editor exports no templates, which keep naming the TSX files).
  /usr/bin/python3 - "$tmj" "$work" <<'PY' || exit 1
import glob, json, os, re, sys
tmj, work = sys.argv[1], sys.argv[2]
kept = set()
for tx in glob.glob(os.path.join(work, "**", "*.tx"), recursive=True):
    for source in re.findall(r'source="([^"]*\.tsx)"', open(tx).read()):
        kept.add(os.path.normpath(os.path.join(os.path.dirname(tx), source)))
level = json.load(open(tmj))
for tileset in level.get("tilesets", []):
    source = tileset.get("source", "")
    path = os.path.normpath(os.path.join(os.path.dirname(tmj), source))
    if source.endswith(".tsx") and path not in kept:
        tileset["source"] = source[:-4] + ".tsj"
json.dump(level, open(tmj, "w"), indent=1)
PY
  label=$(echo "${tmx#"$work"/}" | tr '/' '_')
  label=json_${label%.tmx}
  # Object layers are left out of the reference pictures, as in the TMX
  # comparison: the renderer draws non-tile objects in its own style.
  hide=()
  while IFS= read -r name; do
    [ -n "$name" ] && hide+=(--hide-layer "$name")
  done < <(grep -o '<objectgroup[^>]*>' "$tmx" | grep -o ' name="[^"]*"' | sed 's/^ name="//; s/"$//')
  # The packaged renderer reads no repeat flags of image layers from JSON (it
  # draws such a .tmj as the same level without them); those levels are
  # drawn from their TMX form, which the comparing program finds equal.
  drawn=$tmj
  grep -q 'repeat[xy]="1"' "$tmx" && drawn=$tmx
  if ! tmxrasterizer --no-smoothing "${hide[@]}" "$drawn" "$work/reference/$label.png" \
    >"$work/reference/$label.log" 2>&1; then
    echo "tmxrasterizer failed on $tmj:"
    cat "$work/reference/$label.log"
    exit 1
  fi
  printf '%s|%s|%s|%s\n' "$tmx" "$tmj" "$work/reference/$label.png" "$label" >>"$list"
done < <(find "$work" -name '*.tmx' | sort)

accepted="$work/accepted.txt"
"$json_program" "$list" "$accepted" || exit 1
# The oriented examples keep the allowances of their TMX comparison
# (run_oriented_reference.sh says why each is there).
allowed="$work/accepted-allowed.txt"
: >"$allowed"
while IFS= read -r line; do
  case ${line%|0} in
    *_isometric_grass_and_water) line="$line|2|picture" ;;
    *_isometric_staggered_grass_and_water) line="$line|0|picture" ;;
    *_test_hexagonal_tile_60x60x30) line="$line|4|picture" ;;
  esac
  printf '%s\n' "$line" >>"$allowed"
done <"$accepted"
"$reference_program" "$allowed" "$work/results"
