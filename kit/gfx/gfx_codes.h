#pragma once
// Result codes of the graphics resources: IR_ images (ImageMgr, Image), CUR_
// cursors, TLR_ tiles, SPR_ sprites, FNR_ fonts. Failures are -256·k + d (k
// the kind of failure, d the call site), and the image manager reuses a few
// values for different failures in different calls (-246, -236, -502 ...):
// those values have one name per meaning, and each caller acts on the call
// it made. Calls that load or draw through the image manager (setImageFrom-
// File, render, ...) pass its IR_ codes on unchanged.
namespace Halvex {

enum ImageCode : int {
  IR_OK = 0,
  IR_RESERVED_NAME = -492,    // create, setName, renameByOwner: name begins with "#"
  IR_TOO_SHORT = -492,        // loading: no data, or 32 bytes or less
  IR_EMPTY_NAME = -502,       // create, setName, loading: empty name
  IR_BAD_REGION = -502,       // createChild: empty region, outside the parent, or not on a byte
  IR_BAD_COLOR = -502,        // setColorKey: a component above 255
  IR_NAME_IN_USE = -246,      // create: another image has the name
  IR_CHILD_OR_PARENT = -246,  // setName: a child, or a parent with children
  IR_NO_STREAM = -246,        // loadFromMemory: no stream on the bytes
  IR_FILE_UNREADABLE = -246,  // loadFromFile, loadFromArchive: the file or block cannot be read
  IR_NO_SURFACE = -246,      // clone, createChild, setColorKey, createTexture, renderEx: no surface
  IR_NO_TEXTURE = -246,      // renderEx: no texture could be made
  IR_BAD_VERSION = -96,      // create: version other than 10
  IR_NO_MEMORY = -1526,      // create: no object
  IR_DUPLICATE_ID = -226,    // create: the id is already registered
  IR_COPY_FAILED = -226,     // clone: the copy could not be given its surface
  IR_TEXTURE_FAILED = -226,  // createTexture: texture creation failed
  IR_NOT_FOUND = -1782,      // setName, clone, createChild, renameByOwner: no image with that id
  IR_NO_ARCHIVE = -1782,     // loadFromArchive: no archive open with that id
  IR_NO_SCREEN = -1782,      // createTexture, renderEx: no such screen
  IR_RENAME_IN_USE = -236,   // setName: another image has the name
  IR_UNSUPPORTED = -236,     // loading: format not supported, undecodable, or too large
  IR_CLONE_FAILED = -236,    // clone: create failed
  IR_NOT_STANDALONE = -236,  // setColorKey: not a stand-alone image
  IR_BAD_TARGET = -236,      // renderEx: unknown kind of target
  IR_NOT_ATTACHED = -5,      // loading, createChild: the surface could not be attached
  IR_NO_BLOCK = -266,        // loadFromArchive: no such block
  IR_FOREIGN_OWNER = -1000,  // setOwner, renameByOwner: not the expected owner's image
  IR_PREFIXED_NAME_IN_USE = -2000,  // setOwner: the prefixed name is in use
  IR_NO_WINDOW = -1772,             // createTexture: screen without window
  IR_NO_TARGET_IMAGE = -1772,       // renderEx: no such target image
  IR_TARGET_NO_SURFACE = -1771,     // renderEx: target image without surface
  IR_RECORD_NOT_STORED = -216,      // createTexture: the texture record could not be stored
};

enum CursorCode : int {
  CUR_OK = 0,
  CUR_EMPTY_NAME = -511,             // create, setName: empty name
  CUR_NAME_IN_USE = -255,            // create: another cursor has the name
  CUR_CHILD_OR_PARENT = -255,        // setName: a child, or a parent with children
  CUR_BAD_VERSION = -240,            // create: version other than 10
  CUR_NO_MEMORY = -1535,             // create: no object
  CUR_DUPLICATE_ID = -253,           // create: the id is already registered
  CUR_NOT_FOUND = -1791,             // setName: no cursor with that id
  CUR_RENAME_IN_USE = -254,          // setName: another cursor has the name
  CUR_RENAME_NO_IMAGE = -1782,       // setName: the cursor has no image (a system cursor)
  CUR_IMAGE_NOT_FOUND = -1782,       // setImage: no such image
  CUR_HAS_IMAGE = -246,              // setImage: an image already, or a system cursor
  CUR_NO_IMAGE_YET = -246,           // setHotspot: a system cursor, or no image yet
  CUR_IMAGE_EMPTY = -236,            // setImage: the image has no pixels yet
  CUR_BAD_HOTSPOT = -502,            // setImage, setHotspot: hotspot outside the image
  CUR_PLATFORM_REFUSED = -226,       // setImage, setHotspot: the platform refused the cursor
  CUR_FOREIGN_IMAGE = -1000,         // setImage: the image belongs to another owner
  CUR_PREFIXED_NAME_IN_USE = -2000,  // setImage: the prefixed name is in use
};

enum TileCode : int {
  TLR_OK = 0,
  TLR_EMPTY_NAME = -511,             // create, setName: empty name
  TLR_NAME_IN_USE = -255,            // create: another tile has the name
  TLR_CHILD_OR_PARENT = -255,        // setName: a child, or a parent with children
  TLR_BAD_VERSION = -240,            // create: version other than 10
  TLR_NO_MEMORY = -1535,             // create: no object
  TLR_DUPLICATE_ID = -254,           // create: the id is already registered
  TLR_RENAME_IN_USE = -254,          // setName: another tile has the name
  TLR_NO_IMAGE = -254,               // render: the tile has no image
  TLR_NOT_FOUND = -1791,             // setName: no tile with that id
  TLR_IMAGE_GONE = -1791,            // render: the image is gone
  TLR_RENAME_NO_IMAGE = -1782,       // setName: the tile has no image
  TLR_IMAGE_NOT_FOUND = -1782,       // setImage: no such image
  TLR_HAS_IMAGE = -246,              // setImage: the tile has an image already
  TLR_NO_SUCH_CELL = -246,           // render: no such cell
  TLR_IMAGE_EMPTY = -236,            // setImage: the image has no pixels yet
  TLR_FOREIGN_IMAGE = -1000,         // setImage: the image belongs to another owner
  TLR_PREFIXED_NAME_IN_USE = -2000,  // setImage: the prefixed name is in use
};

enum SpriteCode : int {
  SPR_OK = 0,
  SPR_EMPTY_NAME = -511,             // create, setName: empty name
  SPR_NAME_IN_USE = -255,            // create: another sprite has the name
  SPR_CHILD_OR_PARENT = -255,        // setName: a child, or a parent with children
  SPR_BAD_VERSION = -240,            // create: version other than 10
  SPR_NO_MEMORY = -1535,             // create: no object; setSheet: no memory for the animations
  SPR_DUPLICATE_ID = -254,           // create: the id is already registered
  SPR_RENAME_IN_USE = -254,          // setName: another sprite has the name
  SPR_NO_SHEET = -254,               // render, renderEx: the sprite has no sheet
  SPR_NOT_FOUND = -1791,             // setName: no sprite with that id
  SPR_SHEET_GONE = -1791,            // render, renderEx: the sheet is gone
  SPR_RENAME_NO_IMAGE = -1782,       // setName: the sprite has no sheet
  SPR_IMAGE_NOT_FOUND = -1782,       // setSheet: no such image
  SPR_HAS_SHEET = -246,              // setSheet: the sprite has a sheet already
  SPR_IMAGE_EMPTY = -236,            // setSheet: the image has no pixels yet
  SPR_BAD_FRAMES = -502,             // setSheet: frame size, count or an animation record unusable
  SPR_FOREIGN_IMAGE = -1000,         // setSheet: the image belongs to another owner
  SPR_PREFIXED_NAME_IN_USE = -2000,  // setSheet: the prefixed name is in use
};

// Font::loadFromImage also returns minus the number of gap/glyph changes it
// found in a strip that is not 94 glyphs (189 changes expected); those counts
// have no names.
enum FontCode : int {
  FNR_OK = 0,
  FNR_EMPTY_NAME = -511,         // create, setName: empty name
  FNR_NAME_IN_USE = -255,        // create: another font has the name
  FNR_CHILD_OR_PARENT = -255,    // setName, loadFromImage: a child, or a parent with children
  FNR_NO_IMAGE = -255,           // getTextWidth: the font has no image
  FNR_BAD_VERSION = -240,        // create: version other than 10
  FNR_NO_MEMORY = -1535,         // create: no object
  FNR_DUPLICATE_ID = -254,       // create: the id is already registered
  FNR_RENAME_IN_USE = -254,      // setName: another font has the name
  FNR_IMAGE_NO_SURFACE = -254,   // loadFromImage: the image has no surface
  FNR_NOT_FOUND = -1791,         // setName: no font with that id
  FNR_IMAGE_NOT_FOUND = -1791,   // loadFromImage: no such image; drawText: the image is gone
  FNR_FOREIGN_IMAGE = -253,      // loadFromImage: take of an image the application does not own
  FNR_RENAME_FAILED = -252,      // loadFromImage: the image could not be renamed
  FNR_HAND_OVER_FAILED = -251,   // loadFromImage: the image could not be handed over
  FNR_COPY_FAILED = -250,        // loadFromImage: the copy could not be made
  FNR_CONVERSION_FAILED = -249,  // loadFromImage: the strip could not be converted
  FNR_NO_GLYPH_CHANGES = -999,   // loadFromImage: the strip has no gap/glyph change at all
  // Outline fonts (loadOutlineFrom*, FontMgr loadFrom*, and the outline-only calls)
  FNR_OUTLINE_CHILD_OR_PARENT = -255,  // loadOutlineFrom*: a child, or a parent with children
  FNR_NOT_OUTLINE = -255,              // setFallback, getGlyphs: not an outline font; wrapText: no glyphs at all
  FNR_FALLBACK_LOOP = -255,            // setFallback: the chain would come back to the font or grow past 5
  FNR_OUTLINE_BAD_PIXELS = -248,       // loadOutlineFrom*: pixel size outside 1 to 1024
  FNR_OUTLINE_UNREADABLE = -246,       // loadOutlineFromFile, FromArchive: the file or block cannot be read
  FNR_OUTLINE_TOO_SHORT = -492,        // loadOutlineFrom*: 28 bytes or less, or no data
  FNR_OUTLINE_UNUSABLE = -236,         // loadOutlineFrom*: damaged, unsupported or larger than 64 MiB
  FNR_OUTLINE_NO_ARCHIVE = -1782,      // loadOutlineFromArchive: no archive open with that id
  FNR_OUTLINE_NO_BLOCK = -266,         // loadOutlineFromArchive: no such block in the archive
  FNR_OUTLINE_NO_MEMORY = -1535,       // outline calls: out of memory
  FNR_NO_SUCH_FALLBACK = -1791,        // setFallback: no outline font with that id
  FNR_DRAW_NO_SCREEN = -1782,          // drawText with an outline font: no such screen
  FNR_DRAW_BAD_TARGET = -236,          // drawText with an outline font: neither a screen nor an image
};

}  // namespace Halvex
