#pragma once
// Result codes (XR_: XML result) of XMLMgr and XML. Failures are -256·k + d:
// k the kind of failure, d the call site (1 create, 10 setName, 20 loading,
// 30 saving).
namespace Halvex {

enum XMLCode : int {
  XR_OK = 0,
  XR_EMPTY_NAME = -511,         // create/load: empty name (k 2, d 1)
  XR_NAME_IN_USE = -255,        // create/load: name in use (k 1, d 1)
  XR_DUPLICATE_ID = -254,       // create/load: id already registered (k 1, d 2)
  XR_CREATE_FAILED = -1535,     // create: no document or no root element (k 6, d 1)
  XR_RENAME_EMPTY_NAME = -502,  // setName: empty name (k 2, d 10)
  XR_RENAME_IN_USE = -246,      // setName: another document has the name (k 1, d 10)
  XR_RENAME_NOT_FOUND = -1782,  // setName: no document with that id (k 7, d 10)
  XR_MALFORMED = -1516,         // load: not well-formed, or no root element (k 6, d 20)
  XR_FILE_UNREADABLE = -1515,   // load: the file cannot be opened or read (k 6, d 21)
  XR_NO_ARCHIVE = -1514,        // loadFromArchive: no archive open with that id (k 6, d 22)
  XR_FILE_TOO_LARGE = -1513,    // loadFromArchive: the file passes the size limit (k 6, d 23)
  XR_SAVE_FAILED = -1506,       // save: the file cannot be written (k 6, d 30)
};

}  // namespace Halvex
