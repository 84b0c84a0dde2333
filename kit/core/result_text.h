#pragma once
// Texts for the kit's result codes. Every negative code a call of the kit
// returns has a name in a codes header of its subsystem (log_codes.h,
// gfx_codes.h, ...), and a text here. Values repeat across subsystems (-511
// is an empty name in most managers, -246 means four things in the image
// manager alone), so the text is asked for with the subsystem of the call
// that returned the code.
//
// Threads: every call may come from any thread; the texts are constant.
#include <span>

namespace Halvex {

// Whose call returned the code. A subsystem takes in its manager and the
// objects that manager makes (Image: ImageMgr and Image).
enum class Subsystem : int {
  Log,         // LogMgr, Log (LR_)
  Config,      // ConfigMgr (CFR_)
  Timer,       // Timer (TMR_)
  Archive,     // ArchiveMgr, Archive (AR_)
  CDC,         // the CDC container, ArchiveCDC (CDR_)
  XML,         // XMLMgr, XML (XR_)
  Audio,       // AudioTrackMgr, AudioTrack (ATR_)
  Image,       // ImageMgr, Image (IR_)
  Cursor,      // CursorMgr, Cursor (CUR_)
  Tile,        // TileMgr, Tile (TLR_)
  Sprite,      // SpriteMgr, Sprite (SPR_)
  Font,        // FontMgr, Font (FNR_)
  GUI,         // GUIMgr, Widget, Panel, DebugWindow (GR_)
  Console,     // Console (CR_)
  TileEngine,  // TileEngineMgr, TileEngine (TER_, TMX_)
  Net,         // NetTCP (NE_)
  Input,       // GameLoop (GLR_)
};

// The text of a code returned by a call of `subsystem`; never null. It starts
// with the subsystem's name. A value that means different failures in
// different calls of the subsystem gives all of them, each after its call
// ("Image: one of several failures, by call: create: ...; setName: ...").
// Cursors, tiles, sprites, fonts and tile engines pass the image manager's
// codes on from their loading and drawing calls: a value of theirs that is
// not their own gives the image manager's text. 0 and positive values (ids,
// counts, sizes) give a text saying they are no failure; any other value
// a text saying no call of the subsystem returns it.
const char* resultText(Subsystem subsystem, int code);

// The subsystem's name as the texts begin with it, e.g. "Image".
const char* subsystemName(Subsystem subsystem);

// One named code.
struct ResultCode {
  Subsystem subsystem;
  const char* name;     // e.g. "IR_NAME_IN_USE"
  int value;            // e.g. -246
  const char* meaning;  // the call(s) and the failure, e.g. "create: another image has the name"
};

// Every named code, by subsystem in the order of Subsystem, each subsystem's
// codes in the order of its header.
std::span<const ResultCode> resultCodes();

}  // namespace Halvex
