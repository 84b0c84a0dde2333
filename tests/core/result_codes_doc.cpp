/*
 * Builds the markdown page of result codes. The page starts with a fixed introduction. Then, for
 * each entry of kPages in order, it adds a heading with the subsystem's display name, its
 * enumerator spelling, the calls and headers, and a table with every entry of resultCodes() for
 * that subsystem, in that table's order. documentedSubsystems counts kPages, so a test can compare
 * that count with the full list of subsystems. Tests compare the output byte for byte with
 * committed files, so any change to the text here changes what those files must contain.
 */
#include "result_codes_doc.h"

#include <cstdio>

#include "core/result_text.h"

namespace Halvex::testing {

namespace {

// key is kept apart from subsystemName because the display name can differ from the enumerator, as
// "Tile engine" does from "TileEngine".
struct SubsystemPage {
  Subsystem subsystem;
  const char* key;      // the enumerator's spelling
  const char* calls;    // whose calls return the codes
  const char* headers;  // where the names are
};

// This order sets the order of the sections. Codes of a subsystem with no entry here never appear
// on the page.
constexpr SubsystemPage kPages[] = {
    {Subsystem::Log, "Log", "LogMgr, Log", "log/log_codes.h"},
    {Subsystem::Config, "Config", "ConfigMgr", "config/config_codes.h"},
    {Subsystem::Timer, "Timer", "Timer", "timer/timer_codes.h"},
    {Subsystem::Archive, "Archive", "ArchiveMgr, Archive", "archive/archive_codes.h"},
    {Subsystem::CDC, "CDC", "ArchiveCDC (Archive::getContainer)", "archive/archive_codes.h"},
    {Subsystem::XML, "XML", "XMLMgr, XML", "xml/xml_codes.h"},
    {Subsystem::Audio, "Audio", "AudioTrackMgr, AudioTrack", "audio/audio_codes.h"},
    {Subsystem::Image, "Image", "ImageMgr, Image", "gfx/gfx_codes.h"},
    {Subsystem::Cursor, "Cursor", "CursorMgr, Cursor", "gfx/gfx_codes.h"},
    {Subsystem::Tile, "Tile", "TileMgr, Tile", "gfx/gfx_codes.h"},
    {Subsystem::Sprite, "Sprite", "SpriteMgr, Sprite", "gfx/gfx_codes.h"},
    {Subsystem::Font, "Font", "FontMgr, Font", "gfx/gfx_codes.h"},
    {Subsystem::GUI, "GUI", "GUIMgr, Widget, Panel, DebugWindow", "gui/gui_codes.h"},
    {Subsystem::Console, "Console", "Console", "gui/gui_codes.h, gui/console.h"},
    {Subsystem::TileEngine, "TileEngine", "TileEngineMgr, TileEngine",
     "tileengine/tile_engine_codes.h, tileengine/tmx_codes.h"},
    {Subsystem::Net, "Net", "NetTCP", "net/net_tcp.h, net/net_codes.h"},
    {Subsystem::Input, "Input", "GameLoop", "input/input_codes.h"},
};

constexpr const char* kIntroduction =
    "# Result codes\n"
    "\n"
    "Calls of the kit report a failure with a negative code (and one message on the default log).\n"
    "Every code has a name in a codes header of its subsystem, included by the header of the\n"
    "calls that return it, and a text:\n"
    "\n"
    "```cpp\n"
    "int id = kit->getImageMgr()->loadFromFile(\"hero.png\");\n"
    "if (id < 0) std::printf(\"%s\\n\", Halvex::resultText(Halvex::Subsystem::Image, id));\n"
    "```\n"
    "\n"
    "Values repeat across subsystems (-511 is an empty name for most managers), so the text is\n"
    "asked for with the subsystem of the call. Within one subsystem a few values mean different\n"
    "failures in different calls (-246 in the image manager: a name in use for `create`, a child\n"
    "or parent for `setName`, an unreadable file for `loadFromFile`, ...): such a value has one\n"
    "name per meaning, and its text lists every meaning after its call. Cursors, tiles, sprites,\n"
    "fonts and tile engines pass the image manager's codes on from their loading and drawing\n"
    "calls; a value of theirs that is not in their own table gives the image text. A font strip\n"
    "that is not 94 glyphs gives minus the number of gap/glyph changes found, which has no name.\n"
    "0 and positive results (ids, counts, sizes) are no failure.\n";

// Writes one table row: name in backticks, then value, then meaning. 16 characters are enough for
// any int written by "%d", including its sign.
void appendRow(std::string& out, const ResultCode& code) {
  char value[16];
  std::snprintf(value, sizeof value, "%d", code.value);
  out += "| `";
  out += code.name;
  out += "` | ";
  out += value;
  out += " | ";
  out += code.meaning;
  out += " |\n";
}

}  // namespace

std::size_t documentedSubsystems() {
  return sizeof kPages / sizeof kPages[0];
}

std::string resultCodesMarkdown() {
  std::string out = kIntroduction;
  for (const SubsystemPage& page : kPages) {
    out += "\n## ";
    out += subsystemName(page.subsystem);
    out += "\n\n`Subsystem::";
    out += page.key;
    out += "`: ";
    out += page.calls;
    out += ". Names in ";
    out += page.headers;
    out += ".\n\n| Name | Value | Meaning |\n|---|---:|---|\n";
    // Scans the whole code table once per page, keeping the rows in resultCodes() order.
    for (const ResultCode& code : resultCodes()) {
      if (code.subsystem == page.subsystem) appendRow(out, code);
    }
  }
  return out;
}

}  // namespace Halvex::testing
