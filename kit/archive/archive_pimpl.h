#pragma once
#include "archive/archive.h"
#include "archive/archive_cdc_v1.h"

namespace Halvex {

class Archive::PIMPL : public PIMPL_O {
 public:
  PIMPL(uint32_t id, const String& name, ArchiveCDCv1* owned)
      : PIMPL_O(id, name), container(owned) {}
  ~PIMPL() override { delete container; }

  ArchiveCDCv1* container;
  int extraReferences = 0;  // holders beyond the first
};

}  // namespace Halvex
