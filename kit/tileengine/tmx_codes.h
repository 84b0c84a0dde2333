#pragma once
// Result codes (TMX_: level loading) of TileEngineMgr::load and
// loadFromArchive. Failures are -256·k + d: k the kind of failure, d = 40 (the
// loading call site), so they never meet the manager's create and setName
// codes. Every failure also prints one warning line naming the level and the
// reason.
namespace Halvex {

enum TmxCode : int {
  TMX_OK = 0,
  TMX_NAME_IN_USE = -216,      // another engine has the level's name (k 1)
  TMX_EMPTY_NAME = -472,       // no level name, and none to take from the path (k 2)
  TMX_FILE_UNREADABLE = -728,  // the level or a file it names is missing or unreadable (k 3)
  TMX_FILE_TOO_LARGE = -984,   // a file, or what it inflates to, is beyond the load limits (k 4)
  TMX_MALFORMED_XML = -1240,   // not well-formed XML or JSON, or not the root element expected (k 5)
  TMX_NOT_ORTHOGONAL = -1496,  // an isometric, staggered or hexagonal map (k 6)
  TMX_BAD_MAP = -1752,         // map size or tile size missing, negative or absurd (k 7)
  TMX_TOO_MANY_CELLS = -2008,  // a layer with more cells than the load limits allow (k 8)
  TMX_BAD_TILE_DATA = -2264,   // layer data in an unknown encoding, or that does not decode (k 9)
  TMX_DATA_SIZE_MISMATCH = -2520,  // layer data shorter or longer than the layer (k 10)
  TMX_BAD_TILESET = -2776,  // tile set geometry, first global id or tile ids out of range (k 11)
  TMX_BAD_IMAGE = -3032,    // a tile set or image layer image missing or undecodable (k 12)
  TMX_UNKNOWN_GID = -3288,  // a global id that no tile set of the level holds (k 13)
  TMX_REFERENCE_LOOP =
      -3544,  // tile sets or templates that refer back to themselves, or too deep (k 14)
  TMX_BAD_OBJECT = -3800,  // an object, its points or its template unusable (k 15)
  TMX_NO_MEMORY = -4312,   // memory for the level could not be had (k 17)
  TMX_NO_ARCHIVE = -4568,  // loadFromArchive: no open archive with that id (k 18)
  TMX_BAD_LAYER = -4824,   // a layer's attributes unusable, or groups nested too deep (k 19)
};

}  // namespace Halvex
