#pragma once
#include "archive/archive.h"
#include "archive/archive_cdc_v1.h"
#include "platform/paths.h"

namespace Halvex {

class Archive::PIMPL : public PIMPL_O {
 public:
  PIMPL(uint32_t id, const String& name, ArchiveCDCv1* owned)
      : PIMPL_O(id, name), container(owned) {}
  ~PIMPL() override { delete container; }

  ArchiveCDCv1* container;
  int extraReferences = 0;  // holders beyond the first
  // The file's absolute path, taken when it was opened: every later file
  // operation uses it, whatever the current directory has become since.
  String filePath;
  // The open file's device and file number: how another spelling of its path
  // is recognised as the same archive.
  platform::FileIdentity identity;
};

}  // namespace Halvex
