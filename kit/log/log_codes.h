#pragma once
// Result codes (LR_: log result) of LogMgr and Log. The log manager numbers
// its failures -1 to -3 and Log::setMode its own -1 to -4, so a value's
// meaning depends on the call; resultText(Subsystem::Log, code) names both.
namespace Halvex {

enum LogCode : int {
  LR_OK = 0,
  // LogMgr::create and setName
  LR_EMPTY_NAME = -1,    // empty name
  LR_NAME_IN_USE = -2,   // another log has the name
  LR_DUPLICATE_ID = -3,  // create: the id is already registered
  LR_NOT_FOUND = -3,     // setName: no log with that id
  // Log::setMode
  LR_NOT_SET_UP = -1,     // the log was never set up
  LR_NO_MODE = -2,        // no known mode bit in the mode
  LR_NO_PATH = -3,        // a file mode without a file path
  LR_FILE_UNOPENED = -4,  // the file path cannot be made absolute or opened
};

}  // namespace Halvex
