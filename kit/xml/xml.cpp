#include "xml/xml.h"

#include "core/format.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "core/report.h"
#include "log/log.h"
#include "platform/file_io.h"
#include "xml/xml_pimpl.h"

namespace Halvex {

namespace {

// Prints a document into a kit string. The library's own printer would grow a
// buffer of its own with the global allocator; overriding its three output
// calls keeps the text in kit memory.
class StringPrinter final : public tinyxml2::XMLPrinter {
 public:
  StringPrinter(String& out, bool compact) : tinyxml2::XMLPrinter(nullptr, compact), out_(out) {}

 protected:
  using tinyxml2::XMLPrinter::Write;

  void Print(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    appendFormatV(out_, format, args);
    va_end(args);
  }
  void Write(const char* data, size_t size) override { out_.append(data, size); }
  void Putc(char ch) override { out_.push_back(ch); }

 private:
  String& out_;
};

}  // namespace

XML::PIMPL::PIMPL(uint32_t id, const String& name)
    : PIMPL_O(id, name), document(new (std::nothrow) KitXMLDocument()) {}

XML::PIMPL::~PIMPL() {
  // The document owns the root and every other node.
  delete document;
  document = nullptr;
  root = nullptr;
}

XML::XML(uint32_t id, const String& name) : ObjectBase(new (std::nothrow) PIMPL(id, name)) {}

XML::~XML() = default;

XML::PIMPL* XML::impl() {
  return static_cast<PIMPL*>(pimpl);
}

bool XML::info(int) {
  PIMPL& p = *impl();
  Log* log = kitLog();
  if (!log) return true;
  String source = p.source;
  if (source.empty()) {
    source = "(created in memory)";
  } else if (!p.sourceQualifier.empty()) {
    source += "(" + p.sourceQualifier + ")";
  }
  // The blank line goes out on its own so the report prefix starts the heading.
  log->msg(LL_INFO, "\n");
  log->msg(LL_INFO, "- XML id %#6x '%s':\n", p.id, p.name.c_str());
  IndentScope indent(2);
  log->msg(LL_INFO, "Source '%s'\n", source.c_str());
  return true;
}

tinyxml2::XMLDocument* XML::getDocument() {
  return impl()->document;
}

tinyxml2::XMLElement* XML::getRoot() {
  PIMPL& p = *impl();
  p.root = p.document->RootElement();
  return p.root;
}

const String& XML::getSource() {
  return impl()->source;
}

const String& XML::getSourceQualifier() {
  return impl()->sourceQualifier;
}

String XML::toText(bool compact) {
  String text;
  StringPrinter printer(text, compact);
  impl()->document->Print(&printer);
  return text;
}

int XML::save(const String& path, bool compact) {
  PIMPL& p = *impl();
  // The library's own file writer checks neither its writes nor the close, and
  // truncates the old file first; the text is made here and handed to the
  // platform's replacement, which keeps the old file until the new one is whole.
  const String text = toText(compact);
  std::string reason;
  if (platform::replaceFile(std::string(path.c_str()), text.data(), text.size(), &reason))
    return XR_OK;
  kitMsg(LL_WARNING, "\n[XML] Warning: couldn't save XML '%s' to '%s' -'%s'.\n", p.name.c_str(),
         path.c_str(), reason.c_str());
  return XR_SAVE_FAILED;
}

}  // namespace Halvex
