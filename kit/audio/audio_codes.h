#pragma once
// Result codes (ATR_: audio track result) of AudioTrackMgr's loaders. Failures
// are -256·k + d: k the kind of failure, d the call site (1 create, 20
// loading), so the loading codes never meet those of create and setName, which
// the loaders also return. Every failure prints one warning.
namespace Halvex {

enum AudioTrackCode : int {
  ATR_OK = 0,
  ATR_NAME_IN_USE = -255,        // another track has the name (k 1, d 1)
  ATR_DUPLICATE_ID = -254,       // the id is already registered (k 1, d 2)
  ATR_AUDIO_CLOSED = -224,       // audio output is not open (k 1, d 32)
  ATR_BAD_VERSION = -240,        // create: version other than 10 (k 1, d 16)
  ATR_EMPTY_NAME = -511,         // empty name (k 2, d 1)
  ATR_NO_MEMORY = -1535,         // no memory for the track (k 6, d 1)
  ATR_FILE_UNREADABLE = -1516,   // the file cannot be opened or read whole, or is not a file (k 6, d 20)
  ATR_NO_ARCHIVE = -1515,        // no archive is open with that id (k 6, d 21)
  ATR_NO_BLOCK = -1514,          // the archive holds no such file, or it does not load (k 6, d 22)
  ATR_UNDECODABLE = -1513,       // no decoder reads the bytes: another type, truncated, damaged (k 6, d 23)
  ATR_TOO_LARGE = -1512,         // the bytes, or their decoded samples, pass the decoded-track limit (k 6, d 24)
  ATR_NO_AUDIO_TO_SHARE = -1511, // share: the track to share holds no audio (k 6, d 25)
  ATR_NOT_FOUND = -1791,         // share: no track with that id (k 7, d 1)
};

}  // namespace Halvex
