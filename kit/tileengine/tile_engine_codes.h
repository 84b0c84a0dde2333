#pragma once
// Result codes (TER_: tile engine result) of TileEngineMgr's create and
// setName and of TileEngine's drawing; the level loaders' codes are the TMX_
// ones (tmx_codes.h). renderToImage also passes on ImageMgr::create's codes.
namespace Halvex {

enum TileEngineCode : int {
  TER_OK = 0,
  TER_EMPTY_NAME = -511,         // create: empty name
  TER_NAME_IN_USE = -255,        // create: another engine has the name
  TER_DUPLICATE_ID = -254,       // create: the id is already registered
  TER_NO_MEMORY = -1535,         // create, draw, renderToImage: no memory (or an image too large)
  TER_RENAME_EMPTY_NAME = -502,  // setName: empty name
  TER_BAD_POSITION = -502,       // draw: a position that is not finite
  TER_NOT_FOUND = -1782,         // setName: no engine with that id
  TER_NO_SCREEN = -1782,         // draw: no such screen
  TER_RENAME_IN_USE = -246,      // setName: another engine has the name
  TER_NOTHING_TO_RENDER = -246,  // renderToImage: the level has no size
  TER_BAD_TARGET = -236,         // draw: unknown kind of target
  TER_NO_RENDERER = -1772,       // draw: screen without renderer, or no such image
  TER_TARGET_NO_PIXELS = -1771,  // draw: target image without pixels
};

}  // namespace Halvex
