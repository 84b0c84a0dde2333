#pragma once
// A loaded level as text, one fact a line: map geometry and properties, tile
// sets (by name: the order tile sets are listed in may differ between two
// files of one level) with their animations and tile data, and every layer
// with its settings, properties, cells (tiles named by tile set and local id,
// as two files may number tile sets differently) and objects. Properties are
// listed by name, a plain string's type spelled out; members of class
// properties by value only, as JSON files give no types of members.
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Surface;

namespace Halvex {
class TileEngine;
}

namespace Halvex::testing {

// `ids`: whether object ids are part of the text (an editor gives objects
// ids a hand-written file left out).
std::string describeLevel(TileEngine& engine, bool ids = true);
// Whether an object layer of the level holds an object without an id.
bool hasObjectsWithoutId(TileEngine& engine);
// How many pixels of the two levels' whole-level pictures (objects drawn)
// differ; -1 when the pictures differ in size or in where the level's corner
// lies in them, or cannot be made.
long pictureDifference(TileEngine& a, TileEngine& b);
// The surface's pixels as RGBA bytes, row by row without padding (empty when
// it cannot be converted).
std::vector<uint8_t> rgbaPixels(SDL_Surface* surface);
// The first line where two descriptions part, both sides quoted; empty when
// they are equal.
std::string firstDifference(const std::string& a, const std::string& b);

}  // namespace Halvex::testing
