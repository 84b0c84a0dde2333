// The table of named result codes and their texts. The texts of the values
// that several failures share are joined at compile time, so asking for a
// text never allocates and never fails.
#include "core/result_text.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "archive/archive_codes.h"
#include "audio/audio_codes.h"
#include "config/config_codes.h"
#include "gfx/gfx_codes.h"
#include "gui/console.h"
#include "gui/gui_codes.h"
#include "input/input_codes.h"
#include "log/log_codes.h"
#include "net/net_codes.h"
#include "net/net_tcp.h"
#include "tileengine/tile_engine_codes.h"
#include "tileengine/tmx_codes.h"
#include "timer/timer_codes.h"
#include "xml/xml_codes.h"

namespace Halvex {

namespace {

// clang-format off
#define HX_CODE(subsystem, code, meaning) ResultCode{Subsystem::subsystem, #code, code, meaning}
// clang-format on

constexpr ResultCode kCodes[] = {
    // Log
    HX_CODE(Log, LR_EMPTY_NAME, "LogMgr create, setName: empty name"),
    HX_CODE(Log, LR_NAME_IN_USE, "LogMgr create, setName: another log has the name"),
    HX_CODE(Log, LR_DUPLICATE_ID, "LogMgr create: the id is already registered"),
    HX_CODE(Log, LR_NOT_FOUND, "LogMgr setName: no log with that id"),
    HX_CODE(Log, LR_NOT_SET_UP, "Log setMode: the log was never set up"),
    HX_CODE(Log, LR_NO_MODE, "Log setMode: no known mode bit in the mode"),
    HX_CODE(Log, LR_NO_PATH, "Log setMode: a file mode without a file path"),
    HX_CODE(Log, LR_FILE_UNOPENED, "Log setMode: the log file cannot be opened"),
    // Configuration
    HX_CODE(Config, CFR_EMPTY_NAME, "create, setName: empty name"),
    HX_CODE(Config, CFR_NAME_IN_USE,
            "create, setName: another screen has the name (also the screen's own)"),
    HX_CODE(Config, CFR_DUPLICATE_ID, "create: the id is already registered"),
    HX_CODE(Config, CFR_NO_MEMORY, "create, reset: no memory for the screen"),
    HX_CODE(Config, CFR_NOT_FOUND, "setName: no screen with that id"),
    // Timer
    HX_CODE(Timer, TMR_NO_MEMORY, "benchCreate: the microbenchmark's record cannot be allocated"),
    // Archives
    HX_CODE(Archive, AR_EMPTY_NAME, "create, open: empty name"),
    HX_CODE(Archive, AR_NO_DIRECTORY, "create: the missing directories cannot be made"),
    HX_CODE(Archive, AR_FILE_EXISTS, "create: the file exists"),
    HX_CODE(Archive, AR_ACCESS_REFUSED, "create, open: access to the file refused"),
    HX_CODE(Archive, AR_IN_THE_WAY,
            "create: something of that name is in the way; defragment: the temporary file is in "
            "the way"),
    HX_CODE(Archive, AR_OPEN_FAILED,
            "create, open: the file cannot be opened, or is not a regular file; defragment: the "
            "temporary file cannot be made"),
    HX_CODE(Archive, AR_NO_CONTAINER, "create, open: no container could be made"),
    HX_CODE(Archive, AR_WRITE_FAILED,
            "create: the first header write failed; defragment: the copy cannot be synced or put "
            "in place"),
    HX_CODE(Archive, AR_DUPLICATE_ID, "create, open: the id is already registered"),
    HX_CODE(Archive, AR_NO_FILE,
            "open: no such file; defragment: the archive's file is no longer at its path"),
    HX_CODE(Archive, AR_OPEN_READ_ONLY,
            "open: the file is open read-only already and writing was asked for"),
    HX_CODE(Archive, AR_UNREADABLE,
            "open: the container does not read (damaged, another version, wrong or missing key); "
            "defragment: the copy does not read back"),
    HX_CODE(Archive, AR_LOCKED, "open: another process holds the file"),
    HX_CODE(Archive, AR_NOTHING_TO_DO, "defragment: nothing to compact"),
    HX_CODE(Archive, AR_READ_ONLY,
            "defragment: the archive is read-only, or a seek or write of the copy failed"),
    HX_CODE(Archive, AR_NO_MEMORY,
            "defragment: no memory, a short read, or live blocks that do not fit the format"),
    // CDC container
    HX_CODE(CDC, CDR_WRITE_REFUSED, "writeHeader: read-only, no descriptor, or the write failed"),
    HX_CODE(CDC, CDR_TABLE_ENCRYPT, "writeHeader: the table cipher failed before the write"),
    HX_CODE(CDC, CDR_TABLE_DECRYPT, "writeHeader: the table cipher failed after the write"),
    HX_CODE(CDC, CDR_KEY_LENGTH, "readHeader: key shorter than 4 or longer than 32 bytes"),
    HX_CODE(CDC, CDR_TABLE_CIPHER, "readHeader: the table cipher failed"),
    HX_CODE(CDC, CDR_DAMAGED,
            "readHeader: truncated or damaged file, a block count it cannot hold, a wrong key or "
            "another version"),
    HX_CODE(CDC, CDR_TABLE_NO_MEMORY, "readHeader: no memory for the table"),
    HX_CODE(CDC, CDR_STORE_REFUSED, "store: read-only, no data, or a raw write failed"),
    HX_CODE(CDC, CDR_STORE_ZERO_LENGTH,
            "store: zero length, compression failed before an in-place replacement, or a "
            "compressed write failed"),
    HX_CODE(CDC, CDR_STORE_NO_RECORD,
            "store: kind starting \"?SD_\", no free record, or an encrypted write failed"),
    HX_CODE(CDC, CDR_STORE_EMPTY_NAME,
            "store: empty name, compression failed, or a mode other than 1 to 3"),
    HX_CODE(CDC, CDR_STORE_EMPTY_KIND, "store: empty kind, or the cipher failed"),
    HX_CODE(CDC, CDR_STORE_NO_MEMORY, "store: no memory"),
    HX_CODE(CDC, CDR_REMOVE_REFUSED, "remove: read-only, or empty name"),
    HX_CODE(CDC, CDR_REMOVE_EMPTY_KIND, "remove: empty kind"),
    HX_CODE(CDC, CDR_REMOVE_NOT_FOUND, "remove: no such block"),
    HX_CODE(CDC, CDR_RESTORE_BAD_INDEX,
            "restore: index out of range, or the name and kind already present"),
    HX_CODE(CDC, CDR_RESTORE_EMPTY_NAME, "restore: empty name"),
    HX_CODE(CDC, CDR_RESTORE_EMPTY_KIND, "restore: empty kind"),
    HX_CODE(CDC, CDR_RESTORE_NOT_REMOVED, "restore: a free record, or one that is not removed"),
    HX_CODE(CDC, CDR_FIND_NOT_FOUND, "find: no such block"),
    HX_CODE(CDC, CDR_FIND_EMPTY_NAME, "find: empty name"),
    HX_CODE(CDC, CDR_FIND_EMPTY_KIND, "find: empty kind"),
    HX_CODE(CDC, CDR_GET_BAD_INDEX, "getBlock: index out of range"),
    HX_CODE(CDC, CDR_GET_FREE, "getBlock: a free record"),
    HX_CODE(CDC, CDR_LOAD_REFUSED, "load: empty name, removed block, or a failed seek"),
    HX_CODE(CDC, CDR_LOAD_NOT_INFLATED,
            "load: empty kind, or compressed data that does not inflate to its length"),
    HX_CODE(CDC, CDR_LOAD_NOT_DECRYPTED,
            "load: encrypted data that does not decrypt to its length, or a stored size that does "
            "not fit it"),
    HX_CODE(CDC, CDR_LOAD_BAD_MODE, "load: unknown storage mode"),
    HX_CODE(CDC, CDR_LOAD_CHECKSUM,
            "load: checksum mismatch, or a raw block whose stored size differs from its length"),
    HX_CODE(CDC, CDR_LOAD_TOO_LARGE, "load: the block is larger than the load limit"),
    HX_CODE(CDC, CDR_LOAD_NO_MEMORY, "load: stored bytes past the end of the file, or no memory"),
    HX_CODE(CDC, CDR_LOAD_NOT_FOUND, "load: no such block"),
    HX_CODE(CDC, CDR_DEFRAG_NOTHING_TO_DO, "defragment: nothing to compact"),
    HX_CODE(CDC, CDR_DEFRAG_IO, "defragment: a seek or write failed"),
    HX_CODE(CDC, CDR_DEFRAG_NO_MEMORY,
            "defragment: no memory, a short read, or live blocks that do not fit the format"),
    HX_CODE(CDC, CDR_KEY_REFUSED, "setKey: missing key or read-only; removeKey: read-only"),
    HX_CODE(CDC, CDR_KEY_STATE,
            "setKey: key length outside 4 to 32, or already secure; removeKey: not secure"),
    // XML
    HX_CODE(XML, XR_EMPTY_NAME, "create, loading: empty name"),
    HX_CODE(XML, XR_NAME_IN_USE, "create, loading: another document has the name"),
    HX_CODE(XML, XR_DUPLICATE_ID, "create, loading: the id is already registered"),
    HX_CODE(XML, XR_CREATE_FAILED, "create: no document or no root element could be made"),
    HX_CODE(XML, XR_RENAME_EMPTY_NAME, "setName: empty name"),
    HX_CODE(XML, XR_RENAME_IN_USE, "setName: another document has the name"),
    HX_CODE(XML, XR_RENAME_NOT_FOUND, "setName: no document with that id"),
    HX_CODE(XML, XR_MALFORMED, "loading: not well-formed, or no root element"),
    HX_CODE(XML, XR_FILE_UNREADABLE, "loading: the file cannot be opened or read"),
    HX_CODE(XML, XR_NO_ARCHIVE, "loadFromArchive: no archive open with that id"),
    HX_CODE(XML, XR_FILE_TOO_LARGE, "loadFromArchive: the file passes the size limit"),
    HX_CODE(XML, XR_SAVE_FAILED, "save: the file cannot be written"),
    // Audio
    HX_CODE(Audio, ATR_NAME_IN_USE, "create, loading, share: another track has the name"),
    HX_CODE(Audio, ATR_DUPLICATE_ID,
            "create: the id is already registered; setName: another track has the name"),
    HX_CODE(Audio, ATR_AUDIO_CLOSED, "create, loading, share: audio output is not open"),
    HX_CODE(Audio, ATR_BAD_VERSION, "create: version other than 10"),
    HX_CODE(Audio, ATR_EMPTY_NAME, "create, setName, loading, share: empty name"),
    HX_CODE(Audio, ATR_NO_MEMORY, "create, loading: no memory for the track"),
    HX_CODE(Audio, ATR_FILE_UNREADABLE,
            "loading: the file cannot be opened or read whole, or is not a file"),
    HX_CODE(Audio, ATR_NO_ARCHIVE, "loadFromArchive: no archive open with that id"),
    HX_CODE(Audio, ATR_NO_BLOCK,
            "loadFromArchive: the archive holds no such file, or it does not load"),
    HX_CODE(Audio, ATR_UNDECODABLE,
            "loading: no decoder reads the bytes (another type, truncated, damaged)"),
    HX_CODE(Audio, ATR_TOO_LARGE,
            "loading: the bytes, or their decoded samples, pass the decoded-track limit"),
    HX_CODE(Audio, ATR_NO_AUDIO_TO_SHARE, "share: the track to share holds no audio"),
    HX_CODE(Audio, ATR_NOT_FOUND, "share, setName: no track with that id"),
    // Images
    HX_CODE(Image, IR_RESERVED_NAME, "create, setName, renameByOwner: the name begins with \"#\""),
    HX_CODE(Image, IR_TOO_SHORT, "loading: no data, or 32 bytes or less"),
    HX_CODE(Image, IR_EMPTY_NAME, "create, setName, loading: empty name"),
    HX_CODE(Image, IR_BAD_REGION,
            "createChild: an empty region, one outside the parent, or one that does not start on a "
            "byte"),
    HX_CODE(Image, IR_BAD_COLOR, "setColorKey: a component above 255"),
    HX_CODE(Image, IR_NAME_IN_USE, "create: another image has the name"),
    HX_CODE(Image, IR_CHILD_OR_PARENT, "setName: a child, or a parent with children"),
    HX_CODE(Image, IR_NO_STREAM, "loadFromMemory: no stream on the bytes"),
    HX_CODE(Image, IR_FILE_UNREADABLE,
            "loadFromFile, loadFromArchive: the file or block cannot be read"),
    HX_CODE(
        Image, IR_NO_SURFACE,
        "clone, createChild, setColorKey, createTexture, renderEx onto an image: no surface (yet)"),
    HX_CODE(Image, IR_NO_TEXTURE, "renderEx onto a screen: no texture could be made"),
    HX_CODE(Image, IR_BAD_VERSION, "create: version other than 10"),
    HX_CODE(Image, IR_NO_MEMORY, "create: no image object could be made"),
    HX_CODE(Image, IR_DUPLICATE_ID, "create: the id is already registered"),
    HX_CODE(Image, IR_COPY_FAILED, "clone: the copy could not be given its surface"),
    HX_CODE(Image, IR_TEXTURE_FAILED, "createTexture: the texture could not be made"),
    HX_CODE(Image, IR_NOT_FOUND,
            "setName, clone, createChild, renameByOwner: no image with that id"),
    HX_CODE(Image, IR_NO_ARCHIVE, "loadFromArchive: no archive open with that id"),
    HX_CODE(Image, IR_NO_SCREEN, "createTexture, renderEx: no such screen"),
    HX_CODE(Image, IR_RENAME_IN_USE, "setName: another image has the name"),
    HX_CODE(
        Image, IR_UNSUPPORTED,
        "loading: format not supported, not decodable, or larger than any image the decoders take"),
    HX_CODE(Image, IR_CLONE_FAILED, "clone: the copy could not be created"),
    HX_CODE(Image, IR_NOT_STANDALONE, "setColorKey: not a stand-alone image"),
    HX_CODE(Image, IR_BAD_TARGET, "renderEx: unknown kind of target"),
    HX_CODE(Image, IR_NOT_ATTACHED, "loading, createChild: the pixels could not be attached"),
    HX_CODE(Image, IR_NO_BLOCK, "loadFromArchive: no such block"),
    HX_CODE(Image, IR_FOREIGN_OWNER, "setOwner, renameByOwner: the image belongs to another owner"),
    HX_CODE(Image, IR_PREFIXED_NAME_IN_USE, "setOwner: the name with the owner's prefix is in use"),
    HX_CODE(Image, IR_NO_WINDOW, "createTexture: the screen has no window"),
    HX_CODE(Image, IR_NO_TARGET_IMAGE, "renderEx: no such target image"),
    HX_CODE(Image, IR_TARGET_NO_SURFACE, "renderEx: the target image has no surface"),
    HX_CODE(Image, IR_RECORD_NOT_STORED, "createTexture: the texture record could not be stored"),
    // Cursors
    HX_CODE(Cursor, CUR_EMPTY_NAME, "create, setName: empty name"),
    HX_CODE(Cursor, CUR_NAME_IN_USE, "create: another cursor has the name"),
    HX_CODE(Cursor, CUR_CHILD_OR_PARENT, "setName: a child, or a parent with children"),
    HX_CODE(Cursor, CUR_BAD_VERSION, "create: version other than 10"),
    HX_CODE(Cursor, CUR_NO_MEMORY, "create: no cursor object could be made"),
    HX_CODE(Cursor, CUR_DUPLICATE_ID, "create: the id is already registered"),
    HX_CODE(Cursor, CUR_NOT_FOUND, "setName: no cursor with that id"),
    HX_CODE(Cursor, CUR_RENAME_IN_USE, "setName: another cursor has the name"),
    HX_CODE(Cursor, CUR_RENAME_NO_IMAGE,
            "setName: the cursor has no image to rename (a system cursor)"),
    HX_CODE(Cursor, CUR_IMAGE_NOT_FOUND, "setImage: no such image"),
    HX_CODE(Cursor, CUR_HAS_IMAGE,
            "setImage: the cursor has an image already, or is a system cursor"),
    HX_CODE(Cursor, CUR_NO_IMAGE_YET, "setHotspot: a system cursor, or no image yet"),
    HX_CODE(Cursor, CUR_IMAGE_EMPTY, "setImage: the image has no pixels yet"),
    HX_CODE(Cursor, CUR_BAD_HOTSPOT, "setImage, setHotspot: the hotspot lies outside the image"),
    HX_CODE(Cursor, CUR_PLATFORM_REFUSED, "setImage, setHotspot: the platform refused the cursor"),
    HX_CODE(Cursor, CUR_FOREIGN_IMAGE, "setImage: the image belongs to another owner"),
    HX_CODE(Cursor, CUR_PREFIXED_NAME_IN_USE,
            "setImage: the name with the cursor prefix is in use"),
    // Tiles
    HX_CODE(Tile, TLR_EMPTY_NAME, "create, setName: empty name"),
    HX_CODE(Tile, TLR_NAME_IN_USE, "create: another tile has the name"),
    HX_CODE(Tile, TLR_CHILD_OR_PARENT, "setName: a child, or a parent with children"),
    HX_CODE(Tile, TLR_BAD_VERSION, "create: version other than 10"),
    HX_CODE(Tile, TLR_NO_MEMORY, "create: no tile object could be made"),
    HX_CODE(Tile, TLR_DUPLICATE_ID, "create: the id is already registered"),
    HX_CODE(Tile, TLR_RENAME_IN_USE, "setName: another tile has the name"),
    HX_CODE(Tile, TLR_NO_IMAGE, "render: the tile has no image"),
    HX_CODE(Tile, TLR_NOT_FOUND, "setName: no tile with that id"),
    HX_CODE(Tile, TLR_IMAGE_GONE, "render: the tile's image is gone"),
    HX_CODE(Tile, TLR_RENAME_NO_IMAGE, "setName: the tile has no image to rename"),
    HX_CODE(Tile, TLR_IMAGE_NOT_FOUND, "setImage: no such image"),
    HX_CODE(Tile, TLR_HAS_IMAGE, "setImage: the tile has an image already"),
    HX_CODE(Tile, TLR_NO_SUCH_CELL, "render: no such cell"),
    HX_CODE(Tile, TLR_IMAGE_EMPTY, "setImage: the image has no pixels yet"),
    HX_CODE(Tile, TLR_FOREIGN_IMAGE, "setImage: the image belongs to another owner"),
    HX_CODE(Tile, TLR_PREFIXED_NAME_IN_USE, "setImage: the name with the tile prefix is in use"),
    // Sprites
    HX_CODE(Sprite, SPR_EMPTY_NAME, "create, setName: empty name"),
    HX_CODE(Sprite, SPR_NAME_IN_USE, "create: another sprite has the name"),
    HX_CODE(Sprite, SPR_CHILD_OR_PARENT, "setName: a child, or a parent with children"),
    HX_CODE(Sprite, SPR_BAD_VERSION, "create: version other than 10"),
    HX_CODE(Sprite, SPR_NO_MEMORY,
            "create: no sprite object could be made; setSheet: no memory for the animations"),
    HX_CODE(Sprite, SPR_DUPLICATE_ID, "create: the id is already registered"),
    HX_CODE(Sprite, SPR_RENAME_IN_USE, "setName: another sprite has the name"),
    HX_CODE(Sprite, SPR_NO_SHEET, "render, renderEx: the sprite has no sheet"),
    HX_CODE(Sprite, SPR_NOT_FOUND, "setName: no sprite with that id"),
    HX_CODE(Sprite, SPR_SHEET_GONE, "render, renderEx: the sprite's sheet is gone"),
    HX_CODE(Sprite, SPR_RENAME_NO_IMAGE, "setName: the sprite has no sheet to rename"),
    HX_CODE(Sprite, SPR_IMAGE_NOT_FOUND, "setSheet: no such image"),
    HX_CODE(Sprite, SPR_HAS_SHEET, "setSheet: the sprite has a sheet already"),
    HX_CODE(Sprite, SPR_IMAGE_EMPTY, "setSheet: the image has no pixels yet"),
    HX_CODE(Sprite, SPR_BAD_FRAMES,
            "setSheet: a frame size below 1, a negative count, more animations than rows, or a "
            "record outside its row"),
    HX_CODE(Sprite, SPR_FOREIGN_IMAGE, "setSheet: the image belongs to another owner"),
    HX_CODE(Sprite, SPR_PREFIXED_NAME_IN_USE,
            "setSheet: the name with the sprite prefix is in use"),
    // Fonts
    HX_CODE(Font, FNR_EMPTY_NAME, "create, setName: empty name"),
    HX_CODE(Font, FNR_NAME_IN_USE, "create: another font has the name"),
    HX_CODE(Font, FNR_CHILD_OR_PARENT,
            "setName, loadFromImage: a child font, or a parent with children"),
    HX_CODE(Font, FNR_NO_IMAGE, "getTextWidth: the font has no image"),
    HX_CODE(Font, FNR_BAD_VERSION, "create: version other than 10"),
    HX_CODE(Font, FNR_NO_MEMORY, "create: no font object could be made"),
    HX_CODE(Font, FNR_DUPLICATE_ID, "create: the id is already registered"),
    HX_CODE(Font, FNR_RENAME_IN_USE, "setName: another font has the name"),
    HX_CODE(Font, FNR_IMAGE_NO_SURFACE, "loadFromImage: the image has no surface"),
    HX_CODE(Font, FNR_NOT_FOUND, "setName: no font with that id"),
    HX_CODE(Font, FNR_IMAGE_NOT_FOUND,
            "loadFromImage: no such image; drawText: the font's image is gone"),
    HX_CODE(Font, FNR_FOREIGN_IMAGE, "loadFromImage: taking an image the application does not own"),
    HX_CODE(Font, FNR_RENAME_FAILED, "loadFromImage: the image could not be renamed"),
    HX_CODE(Font, FNR_HAND_OVER_FAILED, "loadFromImage: the image could not be handed over"),
    HX_CODE(Font, FNR_COPY_FAILED, "loadFromImage: the copy of the image could not be made"),
    HX_CODE(Font, FNR_CONVERSION_FAILED, "loadFromImage: the strip could not be converted"),
    HX_CODE(Font, FNR_NO_GLYPH_CHANGES, "loadFromImage: the strip has no gap/glyph change at all"),
    HX_CODE(Font, FNR_OUTLINE_CHILD_OR_PARENT,
            "loadOutlineFrom*: a child, or a parent with children"),
    HX_CODE(Font, FNR_NOT_OUTLINE,
            "setFallback, getGlyphs: not an outline font; wrapText: a font with no glyphs at all"),
    HX_CODE(Font, FNR_FALLBACK_LOOP,
            "setFallback: the chain would come back to the font or grow past 5 fonts"),
    HX_CODE(Font, FNR_OUTLINE_BAD_PIXELS, "loadOutlineFrom*: pixel size outside 1 to 1024"),
    HX_CODE(Font, FNR_OUTLINE_UNREADABLE,
            "loadOutlineFromFile, FromArchive: the font file or block cannot be read"),
    HX_CODE(Font, FNR_OUTLINE_TOO_SHORT, "loadOutlineFrom*: 28 bytes or less, or no data"),
    HX_CODE(Font, FNR_OUTLINE_UNUSABLE,
            "loadOutlineFrom*: a damaged or unsupported font, or one larger than 64 MiB"),
    HX_CODE(Font, FNR_OUTLINE_NO_ARCHIVE, "loadOutlineFromArchive: no archive open with that id"),
    HX_CODE(Font, FNR_OUTLINE_NO_BLOCK, "loadOutlineFromArchive: no such block in the archive"),
    HX_CODE(Font, FNR_OUTLINE_NO_MEMORY, "outline font calls: out of memory"),
    HX_CODE(Font, FNR_NO_SUCH_FALLBACK, "setFallback: no outline font with that id"),
    HX_CODE(Font, FNR_DRAW_NO_SCREEN, "drawText with an outline font: no such screen"),
    HX_CODE(Font, FNR_DRAW_BAD_TARGET,
            "drawText with an outline font: the target is neither a screen nor an image"),
    // GUI
    HX_CODE(GUI, GR_EMPTY_NAME, "GUIMgr create, setName: empty name"),
    HX_CODE(GUI, GR_EMPTY_LABEL, "DebugWindow addWatch: empty label"),
    HX_CODE(GUI, GR_NAME_IN_USE,
            "GUIMgr create, setName: another object has the name (also the object's own)"),
    HX_CODE(GUI, GR_LABEL_IN_USE, "DebugWindow addWatch: the label is watched already"),
    HX_CODE(GUI, GR_NO_SOURCE, "DebugWindow addWatch: no value source"),
    HX_CODE(GUI, GR_UNKNOWN_TYPE, "GUIMgr create: unknown type of object"),
    HX_CODE(GUI, GR_PANEL_BAD_VERSION, "GUIMgr create: panel version other than 10"),
    HX_CODE(GUI, GR_PANEL_NO_MEMORY, "GUIMgr create: no panel object could be made"),
    HX_CODE(GUI, GR_PANEL_DUPLICATE_ID, "GUIMgr create: the panel's id is already registered"),
    HX_CODE(GUI, GR_CONSOLE_BAD_VERSION, "GUIMgr create: console version other than 10"),
    HX_CODE(GUI, GR_CONSOLE_NO_MEMORY, "GUIMgr create: no console object could be made"),
    HX_CODE(GUI, GR_CONSOLE_DUPLICATE_ID, "GUIMgr create: the console's id is already registered"),
    HX_CODE(GUI, GR_DEBUG_WINDOW_BAD_VERSION, "GUIMgr create: debug window version other than 10"),
    HX_CODE(GUI, GR_DEBUG_WINDOW_NO_MEMORY, "GUIMgr create: no debug window object could be made"),
    HX_CODE(GUI, GR_DEBUG_WINDOW_DUPLICATE_ID,
            "GUIMgr create: the debug window's id is already registered"),
    HX_CODE(GUI, GR_NOT_FOUND, "GUIMgr setName: no object with that id"),
    HX_CODE(GUI, GR_NO_SUCH_FONT, "Widget setFont: no such font"),
    HX_CODE(GUI, GR_NOT_SHOWN,
            "update, render of a widget, panel or debug window: not shown, or nothing drawn"),
    HX_CODE(GUI, GR_FADING, "Widget setSize: a screen-bounded widget is fading"),
    HX_CODE(GUI, GR_NO_FONT, "GUIMgr getFont: the GUI font cannot be made"),
    // Console
    HX_CODE(Console, CR_EMPTY_NAME, "addCommand: empty name"),
    HX_CODE(Console, CR_EMPTY_DESCRIPTION, "addCommand: empty description"),
    HX_CODE(Console, CR_RESERVED_NAME, "addCommand: \"help\" is reserved"),
    HX_CODE(Console, CR_NO_HANDLER,
            "addCommand: no handler, for a name other than \"con\", \"dw\" and \"cur\""),
    HX_CODE(Console, CR_NAME_IN_USE, "addCommand: a command of that name is registered"),
    HX_CODE(Console, CR_COMMAND_NO_MEMORY, "addCommand: no memory to register the command"),
    HX_CODE(Console, CR_NO_SUCH_COMMAND, "setSubcommands: no command has that name"),
    HX_CODE(Console, CR_SUBCOMMANDS_NO_MEMORY,
            "setSubcommands: no memory for the copy of the list"),
    HX_CODE(Console, CR_NOT_DRAWN, "render: the console's widget is not drawn"),
    HX_CODE(Console, CR_UNKNOWN, "execute: no such command"),
    HX_CODE(Console, CR_WRONG_CALL,
            "execute: wrong sub-command or arguments (the usage was printed)"),
    HX_CODE(Console, CR_NO_MEMORY, "execute: the line could not be carried out for want of memory"),
    // Tile engine
    HX_CODE(TileEngine, TER_EMPTY_NAME, "create: empty name"),
    HX_CODE(TileEngine, TER_NAME_IN_USE, "create: another engine has the name"),
    HX_CODE(TileEngine, TER_DUPLICATE_ID, "create: the id is already registered"),
    HX_CODE(TileEngine, TER_NO_MEMORY,
            "create: no memory for the engine or its slots; draw: no memory for compositing; "
            "renderToImage: the image would be too large, or no memory"),
    HX_CODE(TileEngine, TER_RENAME_EMPTY_NAME, "setName: empty name"),
    HX_CODE(TileEngine, TER_BAD_POSITION, "draw: a position that is not finite"),
    HX_CODE(TileEngine, TER_NOT_FOUND, "setName: no engine with that id"),
    HX_CODE(TileEngine, TER_NO_SCREEN, "draw: no such screen"),
    HX_CODE(TileEngine, TER_RENAME_IN_USE, "setName: another engine has the name"),
    HX_CODE(TileEngine, TER_NOTHING_TO_RENDER,
            "renderToImage: nothing to render, the level has no size (or the image manager's name "
            "in use)"),
    HX_CODE(TileEngine, TER_BAD_TARGET, "draw: unknown kind of target"),
    HX_CODE(TileEngine, TER_NO_RENDERER, "draw: the screen has no renderer, or no such image"),
    HX_CODE(TileEngine, TER_TARGET_NO_PIXELS, "draw: the target image has no pixels"),
    HX_CODE(TileEngine, TMX_NAME_IN_USE, "load: another engine has the level's name"),
    HX_CODE(TileEngine, TMX_EMPTY_NAME, "load: no level name, and none to take from the path"),
    HX_CODE(TileEngine, TMX_FILE_UNREADABLE,
            "load: the level or a file it names is missing or unreadable"),
    HX_CODE(TileEngine, TMX_FILE_TOO_LARGE,
            "load: a file, or what it inflates to, is beyond the load limits"),
    HX_CODE(TileEngine, TMX_MALFORMED_XML,
            "load: not well-formed XML or JSON, or not the root element or object expected"),
    HX_CODE(TileEngine, TMX_NOT_ORTHOGONAL, "load: a map orientation the engine does not draw"),
    HX_CODE(TileEngine, TMX_BAD_MAP, "load: map size or tile size missing, negative or absurd"),
    HX_CODE(TileEngine, TMX_TOO_MANY_CELLS,
            "load: a layer with more cells than the load limits allow"),
    HX_CODE(TileEngine, TMX_BAD_TILE_DATA,
            "load: layer data in an unknown encoding, or that does not decode"),
    HX_CODE(TileEngine, TMX_DATA_SIZE_MISMATCH,
            "load: layer data shorter or longer than the layer"),
    HX_CODE(TileEngine, TMX_BAD_TILESET,
            "load: tile set geometry, first global id or tile ids out of range"),
    HX_CODE(TileEngine, TMX_BAD_IMAGE,
            "load: a tile set or image layer image missing or undecodable"),
    HX_CODE(TileEngine, TMX_UNKNOWN_GID, "load: a global id that no tile set of the level holds"),
    HX_CODE(TileEngine, TMX_REFERENCE_LOOP,
            "load: tile sets or templates that refer back to themselves, or too deep"),
    HX_CODE(TileEngine, TMX_BAD_OBJECT, "load: an object, its points or its template unusable"),
    HX_CODE(TileEngine, TMX_NO_MEMORY, "load: memory for the level could not be had"),
    HX_CODE(TileEngine, TMX_NO_ARCHIVE, "loadFromArchive: no archive open with that id"),
    HX_CODE(TileEngine, TMX_BAD_LAYER,
            "load: a layer's attributes unusable, or groups nested too deep"),
    // Network
    HX_CODE(Net, NE_BAD_ARGUMENT,
            "sending: no socket or no DataNet, or no logged-in destination; logOutClient: no such "
            "client"),
    HX_CODE(Net, NE_TOO_LARGE, "sending: the DataNet exceeds 4194304 bytes with its header"),
    HX_CODE(Net, NE_NO_MEMORY, "a buffer or record cannot be allocated"),
    HX_CODE(Net, NE_ROLE_ACTIVE, "startServer, startClient: the role is already running"),
    HX_CODE(Net, NE_NOTHING_STARTED, "close: neither role was started"),
    HX_CODE(Net, NE_SOCKETS, "startServer, startClient: the socket layer cannot start"),
    HX_CODE(Net, NE_BAD_NAME, "startClient: a client name must have 1 to 15 characters"),
    HX_CODE(Net, NE_NO_THREAD, "startServer, startClient: the role's thread cannot start"),
    HX_CODE(Net, NE_LOGIN_REFUSED,
            "startClient: the server refused the login, or ended the connection before answering"),
    HX_CODE(Net, NE_LOGIN_TIMEOUT, "startClient: no answer to the login in time"),
    HX_CODE(Net, NE_NO_KIT, "there is no Main to work with"),
    HX_CODE(Net, NE_LISTEN_FAILED, "startServer: the socket cannot listen"),
    HX_CODE(Net, NE_CONNECT_FAILED,
            "startClient: the server cannot be reached, or refused the connection"),
    HX_CODE(Net, NE_SEND_FAILED,
            "sending: the connection has ended, or the peer's queue of DataNets to write is full"),
    // Game loop
    HX_CODE(Input, GLR_NOT_STARTED,
            "GameLoop run: the loop could not start (no kit, or the screen does not open)"),
};

#undef HX_CODE

// The number of entries, shared-value entries included. Every scan below runs from 0 up to this
// bound, and the start table in ComposedTexts holds one offset per entry.
constexpr std::size_t kCodeCount = sizeof kCodes / sizeof kCodes[0];

// Holds what resultText needs about each subsystem beyond its codes. kSubsystems is indexed by the
// Subsystem's integer value, so its rows must stand in enumerator order.
struct SubsystemText {
  // The label compose puts before every text of this subsystem, and the string subsystemName
  // returns. It need not match the enumerator's spelling: "Game loop" sits at the index of
  // Subsystem::Input.
  const char* name;
  // Whose codes the subsystem's calls pass on (its own first), or -1.
  int passesOn;
  // The text of a value neither table names, or null for the common one.
  const char* otherwise;
};

// The index of the Image rows. Cursor, Tile, Sprite, Font and Tile engine use it as passesOn, so a
// negative code missing from their own entries is then looked up among Image's entries.
constexpr int kImage = static_cast<int>(Subsystem::Image);

// Order matters here. resultText and nameOf index this array by the enumerator's value, so
// swapping two rows would put the wrong name on texts and send look-ups through the wrong passesOn
// and otherwise. Only the Font row sets otherwise. For any other subsystem, a negative code that
// neither its entries nor its passesOn entries hold ends at kUnknown.
constexpr SubsystemText kSubsystems[] = {
    {"Log", -1, nullptr},
    {"Configuration", -1, nullptr},
    {"Timer", -1, nullptr},
    {"Archive", -1, nullptr},
    {"CDC container", -1, nullptr},
    {"XML", -1, nullptr},
    {"Audio", -1, nullptr},
    {"Image", -1, nullptr},
    {"Cursor", kImage, nullptr},
    {"Tile", kImage, nullptr},
    {"Sprite", kImage, nullptr},
    {"Font", kImage,
     "Font: loadFromImage: the strip is not 94 glyphs; the code is minus the number of gap/glyph "
     "changes found (189 expected)"},
    {"GUI", -1, nullptr},
    {"Console", -1, nullptr},
    {"Tile engine", kImage, nullptr},
    {"Network", -1, nullptr},
    {"Game loop", -1, nullptr},
};
// The row count that resultText and subsystemName check an index against before they read a row.
constexpr std::size_t kSubsystemCount = sizeof kSubsystems / sizeof kSubsystems[0];
// Holds the row count at Input's value plus one. It checks the count only, not that each row sits
// at its enumerator, so rows must still be kept in enum order by hand.
static_assert(kSubsystemCount == static_cast<std::size_t>(Subsystem::Input) + 1,
              "one entry per subsystem");

// Returned for any code of zero or above, before the table is searched, since such results are
// ids, counts or sizes and not failures.
constexpr const char* kNoFailure = "no failure: 0, or a result that is an id, a count or a size";
// Returned when the subsystem index is past the table, or when a negative code matches no entry
// and the subsystem has no otherwise text.
constexpr const char* kUnknown = "unknown result code: no call of this subsystem returns it";
// Joins the subsystem name to the meanings of a value shared by several entries. It carries its
// own leading colon because it replaces kColon and does not follow it.
constexpr const char* kOneOfSeveral = ": one of several failures, by call: ";
// Joins the subsystem name to the single meaning of a value that no other entry shares, giving
// "Timer: benchCreate: ..." for the Timer entry.
constexpr const char* kColon = ": ";
// Put between the meanings of a shared value, never before the first or after the last.
constexpr const char* kSeparator = "; ";

// A strlen that works in constant evaluation, where std::strlen cannot be called. The text must be
// non-null and zero-terminated, as every piece compose passes is.
constexpr std::size_t lengthOf(const char* text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// Two entries name one failure when both subsystem and value agree. The symbolic name is ignored,
// so entries with different names but one value share a single text.
constexpr bool sameValue(const ResultCode& a, const ResultCode& b) {
  return a.subsystem == b.subsystem && a.value == b.value;
}

// The first entry of the same subsystem with the same value.
constexpr std::size_t firstOf(std::size_t index) {
  // Scans only the entries before index, so the result is the lowest-indexed match. Both builders
  // call this for every entry, so the compile-time work grows with the square of the table's size.
  for (std::size_t i = 0; i < index; ++i) {
    if (sameValue(kCodes[i], kCodes[index])) return i;
  }
  // With no earlier match, the entry is itself first. Callers test firstOf(i) == i this way so
  // that each shared text is written only once.
  return index;
}

// Counts the entries from first onward that share first's subsystem and value, first itself
// included, so 1 means the value is not shared. A later sharer passed here would miss the entries
// before it, so callers pass only first indexes.
constexpr std::size_t sharersOf(std::size_t first) {
  std::size_t n = 0;
  // The ternary adds 1 per match. The scan runs to kCodeCount, so sharers anywhere after first are
  // counted, not only adjacent ones.
  for (std::size_t i = first; i < kCodeCount; ++i) n += sameValue(kCodes[i], kCodes[first]) ? 1 : 0;
  return n;
}

// Indexes kSubsystems without a bounds check. It is fed only the subsystems of kCodes entries,
// never a caller's value.
constexpr const char* nameOf(Subsystem subsystem) {
  return kSubsystems[static_cast<std::size_t>(subsystem)].name;
}

// "<subsystem>: <meaning>", or with several meanings
// "<subsystem>: one of several failures, by call: <meaning>; <meaning>".
template <typename Sink>
constexpr void compose(std::size_t first, Sink&& put) {
  // The heading names the entry's own subsystem. A text reached through passesOn therefore names
  // the subsystem that owns the entry, not the one that was asked about.
  put(nameOf(kCodes[first].subsystem));
  // Decided once from first's sharer count, so a shared value gets the longer heading and a lone
  // value gets ": ".
  const bool several = sharersOf(first) > 1;
  // For an unshared value the text is just the name, ": " and the one meaning, as in "Log: "
  // followed by the Log meaning.
  put(several ? kOneOfSeveral : kColon);
  // Records whether a meaning has been put yet, so kSeparator goes only between meanings.
  bool more = false;
  // Starts at first because no earlier entry has this value. The meanings therefore come out in
  // table order.
  for (std::size_t i = first; i < kCodeCount; ++i) {
    if (!sameValue(kCodes[i], kCodes[first])) continue;
    if (more) put(kSeparator);
    put(kCodes[i].meaning);
    more = true;
  }
}

// Gives the size of the one buffer that holds every distinct text end to end: for each first
// entry, the composed length plus one terminator. An unshared Timer value costs 5 for "Timer", 2
// for ": ", the meaning's length, and 1 for the zero.
constexpr std::size_t totalTextBytes() {
  std::size_t total = 0;
  // Visits the entries in the same order as composeAll, so each first entry's text is counted
  // where it will be written.
  for (std::size_t i = 0; i < kCodeCount; ++i) {
    // Later sharers add nothing, since their text is the first entry's.
    if (firstOf(i) != i) continue;
    // A counting sink: it adds each piece's length and writes nothing.
    compose(i, [&total](const char* part) { total += lengthOf(part); });
    // Counted because composeAll writes a zero after each text, which makes every text a C string
    // that ownText can hand out directly.
    ++total;  // the terminating zero
  }
  return total;
}

// Holds every text in one flat array, plus a start offset for each kCodes entry. Entries of one
// value carry the same offset, so a look-up through any of them yields the same pointer.
struct ComposedTexts {
  // Sized by totalTextBytes. The braces give every element a value, as a constant-evaluated object
  // requires, though composeAll overwrites every byte anyway.
  std::array<char, totalTextBytes()> chars{};
  std::array<std::uint32_t, kCodeCount> start{};  // each entry's text, shared by its value
};

// consteval forces this to run at compile time. If the writes ever ran past the array's end, the
// build would fail instead of corrupting memory.
consteval ComposedTexts composeAll() {
  // Starts with every byte and offset at zero. The loop overwrites all of them, since it sets each
  // start and fills exactly totalTextBytes characters.
  ComposedTexts texts;
  // The running write position in chars. When the loop ends it equals the array size, because both
  // are summed over the same pieces.
  std::size_t at = 0;
  for (std::size_t i = 0; i < kCodeCount; ++i) {
    const std::size_t first = firstOf(i);
    // A later sharer takes the offset already stored for its first entry. That offset is set
    // because first is lower than i and was handled earlier in this loop.
    if (first != i) {
      texts.start[i] = texts.start[first];
      continue;
    }
    // Recorded before the text is written, so it points at the text's first character. A 32-bit
    // offset holds it while the buffer stays below 4 GiB.
    texts.start[i] = static_cast<std::uint32_t>(at);
    compose(i, [&](const char* part) {
      // Copies each piece without its terminator, moving at past the copied bytes.
      for (std::size_t k = 0; part[k] != '\0'; ++k) texts.chars[at++] = part[k];
    });
    // Ends the text so it reads as one zero-terminated string.
    texts.chars[at++] = '\0';
  }
  return texts;
}

// Built once at compile time and kept in static storage. The pointers resultText returns stay
// valid for the whole run and are never freed.
constexpr ComposedTexts kTexts = composeAll();

// A linear run-time scan for an entry with that subsystem index and value. Any match gives the
// right text, since sharers carry the same offset. It returns null when the subsystem has no such
// entry, which lets resultText try the next table. The index is a size_t so a passesOn value can
// be passed after a cast.
const char* ownText(std::size_t subsystem, int code) {
  // Walks the table on every call. For a code with no entry, the scan runs to the end before it
  // returns null.
  for (std::size_t i = 0; i < kCodeCount; ++i) {
    if (static_cast<std::size_t>(kCodes[i].subsystem) == subsystem && kCodes[i].value == code) {
      return &kTexts.chars[kTexts.start[i]];
    }
  }
  return nullptr;
}

}  // namespace

// Checks in this order: the range and sign tests, the subsystem's own entries, the entries of the
// passesOn subsystem, then otherwise or kUnknown. The result is never null and never needs
// freeing.
const char* resultText(Subsystem subsystem, int code) {
  const auto index = static_cast<std::size_t>(subsystem);
  // Guards the kSubsystems index below against values cast into Subsystem from outside its
  // enumerators.
  if (index >= kSubsystemCount) return kUnknown;
  // Non-negative codes are answered without a search, so an entry with a value of zero or above
  // could never be reached through this function.
  if (code >= 0) return kNoFailure;
  if (const char* text = ownText(index, code)) return text;
  // Read only after the range check, so this row exists.
  const SubsystemText& info = kSubsystems[index];
  // -1 means there is no other table. The check keeps the cast to size_t from turning -1 into a
  // huge index.
  if (info.passesOn >= 0) {
    // Take a Cursor code that no Cursor entry holds but an Image entry does. It gets the Image
    // text, which begins "Image", not "Cursor".
    if (const char* text = ownText(static_cast<std::size_t>(info.passesOn), code)) return text;
  }
  // For Font, a code in neither Font's nor Image's entries gets Font's otherwise text. For every
  // other subsystem, such a code gets kUnknown.
  return info.otherwise ? info.otherwise : kUnknown;
}

// Uses the same range check as resultText, with its own fallback string, so it never returns null.
const char* subsystemName(Subsystem subsystem) {
  const auto index = static_cast<std::size_t>(subsystem);
  return index < kSubsystemCount ? kSubsystems[index].name : "Unknown subsystem";
}

// Returns every entry, shared values included, in table order. The span views static storage and
// stays valid for the program's life.
std::span<const ResultCode> resultCodes() {
  return {kCodes, kCodeCount};
}

}  // namespace Halvex
