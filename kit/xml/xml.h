#pragma once
// XML: one XML document owned by the kit, under a kit id and a unique name.
// The document is a tinyxml2 document; include <tinyxml2.h> to edit it.
#include <cstdint>

#include "core/base.h"
#include "xml/xml_codes.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace Halvex {

class XML final : public ObjectBase {
 public:
  // Destroys the document with every node it holds.
  ~XML() override;

  // Prints the document's id, name and source on the default log.
  bool info(int id) override;

  // The document; owned by this object.
  tinyxml2::XMLDocument* getDocument();
  // The document's root element (kept current if the document was edited).
  tinyxml2::XMLElement* getRoot();
  // Where the document came from: empty when it was made in memory.
  const String& getSource();
  // Detail shown after the source, e.g. the entry inside a container.
  const String& getSourceQualifier();

  // The document written out as text (indented, or compact on one line).
  String toText(bool compact = false);
  // Writes the document to a file, replacing it as a whole: the text goes to a
  // temporary file beside it that is checked at every step and then renamed
  // over it, so a failed save leaves the old file exactly as it was. XR_OK, or
  // XR_SAVE_FAILED with a warning that says which step failed and why.
  int save(const String& path, bool compact = false);

  class PIMPL;

 private:
  friend class XMLMgr;
  // Only the manager makes documents.
  XML(uint32_t id, const String& name);
  PIMPL* impl();
};

}  // namespace Halvex
