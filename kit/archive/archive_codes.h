#pragma once
// Result codes of the archives: AR_ (archive result) for ArchiveMgr and
// Archive, CDR_ (container result) for the CDC container's operations
// (ArchiveCDC, archive_cdc.h). The container numbers the checks of each
// operation -24, -48, -72 ... in their order, so one value means different
// things in different operations: its names carry the operation.
namespace Halvex {

enum ArchiveCode : int {
  AR_OK = 0,
  AR_EMPTY_NAME = -412,      // create, open: empty name
  AR_NO_DIRECTORY = -156,    // create: the missing directories cannot be made
  AR_FILE_EXISTS = -56,      // create: the file exists
  AR_ACCESS_REFUSED = -668,  // create, open: access refused
  // create: something of that name in the way; defragment: "<file>.defrag" in the way
  AR_IN_THE_WAY = -568,
  // create, open: another open failure, or not a regular file; defragment: no temporary file
  AR_OPEN_FAILED = -724,
  AR_NO_CONTAINER = -1436,  // create, open: no container could be made
  // create: the first header write failed; defragment: not synced or put in place
  AR_WRITE_FAILED = -924,
  AR_DUPLICATE_ID = -212,    // create, open: the id is already registered
  AR_NO_FILE = -1692,        // open: no such file; defragment: the file is no longer at its path
  AR_OPEN_READ_ONLY = -468,  // open: open read-only already, and writing was asked for
  // open: the container does not read; defragment: the copy does not read back
  AR_UNREADABLE = -824,
  AR_LOCKED = -1468,      // open: another process holds the file
  AR_NOTHING_TO_DO = -1,  // defragment: nothing to compact
  AR_READ_ONLY = -24,     // defragment: read-only archive, or a seek or write of the copy failed
  // defragment: no memory, a short read, or blocks that do not fit the format
  AR_NO_MEMORY = -1048,
};

enum CDCCode : int {
  CDR_OK = 0,
  // writeHeader (its codes pass through store, remove, restore, setKey, removeKey)
  CDR_WRITE_REFUSED = -24,  // read-only, no descriptor, or a failed write
  CDR_TABLE_ENCRYPT = -48,  // the table cipher failed before the write
  CDR_TABLE_DECRYPT = -72,  // the table cipher failed after the write
  // readHeader
  CDR_KEY_LENGTH = -24,         // key shorter than 4 or longer than 32 bytes
  CDR_TABLE_CIPHER = -48,       // the table cipher failed
  CDR_DAMAGED = -72,            // truncated or damaged file, wrong key or another version
  CDR_TABLE_NO_MEMORY = -1048,  // no memory for the table
  // store
  CDR_STORE_REFUSED = -24,      // read-only, no data, or a raw write failed
  CDR_STORE_ZERO_LENGTH = -48,  // zero length, or compression / compressed write failed
  CDR_STORE_NO_RECORD = -72,    // kind starting "?SD_", no free record, or encrypted write failed
  CDR_STORE_EMPTY_NAME = -96,   // empty name, compression failed, or a mode other than 1 to 3
  CDR_STORE_EMPTY_KIND = -120,  // empty kind, or the cipher failed
  CDR_STORE_NO_MEMORY = -1048,  // no memory
  // remove
  CDR_REMOVE_REFUSED = -24,      // read-only, or empty name
  CDR_REMOVE_EMPTY_KIND = -48,   // empty kind
  CDR_REMOVE_NOT_FOUND = -1791,  // no such block
  // restore
  CDR_RESTORE_BAD_INDEX = -24,      // index out of range, or the pair already present
  CDR_RESTORE_EMPTY_NAME = -48,     // empty name
  CDR_RESTORE_EMPTY_KIND = -72,     // empty kind
  CDR_RESTORE_NOT_REMOVED = -1791,  // a free record, or one that is not removed
  // find
  CDR_FIND_NOT_FOUND = -1,    // no such block
  CDR_FIND_EMPTY_NAME = -24,  // empty name
  CDR_FIND_EMPTY_KIND = -48,  // empty kind
  // getBlock
  CDR_GET_BAD_INDEX = -24,  // index out of range
  CDR_GET_FREE = -1791,     // a free record
  // load
  CDR_LOAD_REFUSED = -24,        // empty name, removed block, or a failed seek
  CDR_LOAD_NOT_INFLATED = -48,   // empty kind, or data that does not inflate to its length
  CDR_LOAD_NOT_DECRYPTED = -72,  // encrypted data that does not decrypt to its length
  CDR_LOAD_BAD_MODE = -96,       // unknown storage mode
  CDR_LOAD_CHECKSUM = -120,      // checksum mismatch
  CDR_LOAD_TOO_LARGE = -144,     // larger than the load limit (cdc_settings.h)
  CDR_LOAD_NO_MEMORY = -1048,    // stored bytes past the end of the file, or no memory
  CDR_LOAD_NOT_FOUND = -1791,    // no such block
  // defragment
  CDR_DEFRAG_NOTHING_TO_DO = -1,  // nothing to compact
  CDR_DEFRAG_IO = -24,            // a seek or write failed
  CDR_DEFRAG_NO_MEMORY = -1048,   // no memory, a short read, or blocks that do not fit the format
  // setKey, removeKey
  CDR_KEY_REFUSED = -24,  // setKey: missing key or read-only; removeKey: read-only
  CDR_KEY_STATE = -48,    // setKey: length outside 4 to 32 or already secure; removeKey: not secure
};

}  // namespace Halvex
