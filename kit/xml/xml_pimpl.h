#pragma once
// Private parts of XML, shared by the object and its manager.
#include <tinyxml2.h>

#include "core/cmem_allocator.h"
#include "xml/xml.h"

namespace Halvex {

// A tinyxml2 document whose own storage (the document with its node pools'
// bookkeeping) comes from the kit allocator under the XML category.
class KitXMLDocument final : public tinyxml2::XMLDocument, public CMemXML {
 public:
  KitXMLDocument() : tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE) {}
};

class XML::PIMPL : public PIMPL_O {
 public:
  // Starts with a new, empty document (null when memory is short).
  PIMPL(uint32_t id, const String& name);
  ~PIMPL() override;

  KitXMLDocument* document = nullptr;
  tinyxml2::XMLElement* root = nullptr;
  String sourceQualifier;
  String source;
};

}  // namespace Halvex
