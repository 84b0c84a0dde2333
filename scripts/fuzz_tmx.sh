#!/usr/bin/env bash
# Fuzzes the level loader: builds the libFuzzer target in its own build
# directory (see fuzz_common.sh), then runs it for a bounded time.
#
#   bash scripts/fuzz_tmx.sh [seconds] [build-dir]
#
# seconds    run time (default 60)
# build-dir  default ../builds/fuzz-tmx next to the repository; the corpus
#            grows in <build-dir>/corpus-tmx across runs.
# An input is a level file followed by the files it names, each after a line
# "@@ <path>" (tests/tileengine/tmx_fuzz_pack.h); pictures come from a small
# sheet. The seeds are the test levels (TMX and JSON), the isometric, staggered
# and hexagonal levels the oriented reference comparison writes and, when
# installed, the map editor's examples, as TMX and as its exporter writes JSON.
# A crash leaves its input as <build-dir>/crash-*: keep it under
# tests/tileengine/fuzz_inputs/ so that the normal test run replays it.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_TO_RUN=${1:-60}
BUILD=${2:-$ROOT/../builds/fuzz-tmx}
CORPUS=$BUILD/corpus-tmx
source "$ROOT/scripts/fuzz_common.sh"

fuzz_build "$BUILD" fuzz_tmx

mkdir -p "$CORPUS"
SEED_DIR=$(mktemp -d)
trap 'rm -rf "$SEED_DIR"' EXIT

# pack OUT FOLDER LEVEL [FILE...]: the level, then each file under its path
# relative to FOLDER.
pack() {
  local out=$1 folder=$2 level=$3
  shift 3
  cat "$folder/$level" >"$out"
  for file in "$@"; do
    printf '\n@@ %s\n' "$file" >>"$out"
    cat "$folder/$file" >>"$out"
  done
}

LEVELS=$ROOT/tests/tileengine/levels
pack "$SEED_DIR/encodings" "$LEVELS" encodings.tmx sheet.tsx
pack "$SEED_DIR/groups" "$LEVELS" groups.tmx
pack "$SEED_DIR/infinite" "$LEVELS" infinite.tmx sheet.tsx
pack "$SEED_DIR/objects" "$LEVELS" objects.tmx sheet.tsx things.tsx extra.tsx \
  templates/rock.tx templates/block.tx
pack "$SEED_DIR/walls" "$LEVELS" walls.tmx walls.tsx
# Render orders, tints, zstd layers and an infinite level with object and
# image layers.
OWN=$ROOT/tests/tileengine/reference/levels
for level in order_left_up tint zstd infinite_layers; do
  pack "$SEED_DIR/$level" "$OWN" "$level.tmx"
done

# Isometric, staggered and hexagonal levels, as the oriented reference
# comparison writes them (their pictures come from the small sheet).
ORIENTED=$(mktemp -d)
trap 'rm -rf "$SEED_DIR" "$ORIENTED"' EXIT
python3 "$ROOT/tests/tileengine/reference/make_oriented_levels.py" "$ORIENTED"
for level in "$ORIENTED"/*.tmx; do
  pack "$SEED_DIR/$(basename "${level%.tmx}")" "$ORIENTED" "$(basename "$level")"
done

EXAMPLES=/usr/share/doc/tiled/examples
if [ -d "$EXAMPLES" ]; then
  for level in isometric_grass_and_water.tmx isometric_staggered_grass_and_water.tmx.gz \
    hexagonal-mini.tmx test_hexagonal_tile_60x60x30.tmx; do
    pack "$SEED_DIR/${level%%.*}" "$EXAMPLES" "$level"
  done
  pack "$SEED_DIR/desert" "$EXAMPLES" desert.tmx desert.tsx
  pack "$SEED_DIR/island" "$EXAMPLES/rpg" island.tmx beach_tileset.tsx
  pack "$SEED_DIR/walls" "$EXAMPLES" perspective_walls.tmx perspective_walls.tsx
  pack "$SEED_DIR/sewers" "$EXAMPLES" sewers.tmx
  pack "$SEED_DIR/outside" "$EXAMPLES" orthogonal-outside.tmx.gz
  pack "$SEED_DIR/automap" "$EXAMPLES/sewer_automap" sewers.tmx
  pack "$SEED_DIR/sandbox" "$EXAMPLES/sticker-knight/map" sandbox.tmx.gz objs.tsx.gz \
    templates/block.tx templates/diamond.tx templates/hero.tx
fi
# Levels saved as JSON (told by their first byte, whatever the name): the
# hand-written JSON twins of the test levels, with JSON tile sets and
# templates, and the examples as the map editor exports them, tile sets
# embedded.
JSON=$LEVELS/json
pack "$SEED_DIR/json-walls" "$JSON" walls.tmj walls.tsj
pack "$SEED_DIR/json-objects" "$JSON" objects.tmj ../sheet.tsx ../things.tsx \
  templates/rock.tj templates/block.tj extra.tsj
pack "$SEED_DIR/json-infinite" "$JSON" infinite.tmj ../sheet.tsx
if [ -d "$EXAMPLES" ] && command -v tiled >/dev/null 2>&1; then
  for map in desert.tmx rpg/island.tmx sewers.tmx perspective_walls.tmx; do
    name=json-$(basename "${map%.tmx}")
    QT_QPA_PLATFORM=offscreen tiled --embed-tilesets --export-map json "$EXAMPLES/$map" \
      "$SEED_DIR/$name.tmj" >/dev/null 2>&1 && mv "$SEED_DIR/$name.tmj" "$SEED_DIR/$name" ||
      echo "the map editor did not export $map; it is no seed"
  done
fi
SEEDS=("$SEED_DIR")
[ -d "$ROOT/tests/tileengine/fuzz_inputs" ] && SEEDS+=("$ROOT/tests/tileengine/fuzz_inputs")

SDL_VIDEO_DRIVER=offscreen fuzz_run "$BUILD/tests/tileengine/fuzz_tmx" "$SECONDS_TO_RUN" 65536 \
  "$BUILD" "$CORPUS" "${SEEDS[@]}"
