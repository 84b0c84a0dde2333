/*
 * Creates, loads, renames and closes XML documents through the kit's shared manager routines,
 * which the descriptor below supplies with this manager's texts and result codes. Each way in
 * hands createObject a factory that builds an XML object for the given id and name and fills its
 * tinyxml2 document. On success the factory returns the object; otherwise it deletes the object,
 * sets `failure` and returns null. Loads from memory and from files both go through checkLoaded,
 * which turns parser errors into XR_FILE_UNREADABLE or XR_MALFORMED and caches the root element.
 * Only then is the source recorded for XML::info.
 */
#include "xml/xml_mgr.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/manager_ops.h"
#include "core/report.h"
#include "log/log.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "xml/xml.h"
#include "xml/xml_pimpl.h"

namespace Halvex {

namespace {
constexpr uint32_t kXMLTag = 0x08000000;

// The shared routines take every message and code from this table, so a change of wording or code
// for XMLMgr belongs here rather than in each method.
const ManagerDescriptor kXMLManager = {
    .className = "XMLMgr",
    .kindWord = "XML",
    .reportHeading = "XML Manager",
    .emptyLine = "- There is not any XML created.\n",
    .invalidNameCode = XR_EMPTY_NAME,
    .nameInUseCode = XR_NAME_IN_USE,
    .duplicateIdCode = XR_DUPLICATE_ID,
    .notFoundCode = XR_RENAME_NOT_FOUND,
    .renameInvalidNameCode = XR_RENAME_EMPTY_NAME,
    .renameInUseCode = XR_RENAME_IN_USE,
    .renameOrder = RenameOrder::IdFirst,
    .maximumLine = "Maximum elements opened : %d\n",
    .currentLine = "Current elements opened : %d\n",
};

// Gives a new document its declaration and a root element named like the
// object. False when memory was short or the library reports an error.
bool buildEmptyDocument(XML::PIMPL* p) {
  // Covers both nothrow allocations, the XML object and its document, instead of dereferencing a
  // null one.
  if (!p || !p->document) return false;
  KitXMLDocument& document = *p->document;
  // The declaration is inserted first so that the printed text starts with it, ahead of the root
  // element.
  document.InsertEndChild(document.NewDeclaration());
  p->root = document.NewElement(p->name.c_str());
  document.InsertEndChild(p->root);
  // Either the document's error flag or a null root counts as failure; the caller then deletes the
  // object.
  return !document.Error() && p->root;
}

bool isFileError(tinyxml2::XMLError error) {
  // These three errors mean the text could not be read at all; any other parser error is treated
  // as malformed text.
  return error == tinyxml2::XML_ERROR_FILE_NOT_FOUND ||
         error == tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED ||
         error == tinyxml2::XML_ERROR_FILE_READ_ERROR;
}

// Checks a document just parsed; `origin` names where its text came from.
// Keeps the root and returns XR_OK, or warns and returns the failure code.
int checkLoaded(XML::PIMPL* p, const String& name, const String& origin) {
  if (!p || !p->document) {
    kitMsg(LL_WARNING, "\n[XMLMgr] Warning: couldn't load XML '%s' from %s as memory is short.\n",
           name.c_str(), origin.c_str());
    return XR_CREATE_FAILED;
  }
  const KitXMLDocument& document = *p->document;
  if (document.Error()) {
    kitMsg(LL_WARNING, "\n[XMLMgr] Warning: couldn't load XML '%s' from %s -'%s' (%s).\n",
           name.c_str(), origin.c_str(), document.ErrorName(), document.ErrorStr());
    return isFileError(document.ErrorID()) ? XR_FILE_UNREADABLE : XR_MALFORMED;
  }
  // The parser accepts a document of only a declaration or comments, but a
  // kit document always has a root.
  p->root = p->document->RootElement();
  if (!p->root) {
    kitMsg(LL_WARNING,
           "\n[XMLMgr] Warning: couldn't load XML '%s' from %s as it has no root element.\n",
           name.c_str(), origin.c_str());
    return XR_MALFORMED;
  }
  return XR_OK;
}

void warnCreateFailed(const XML::PIMPL* p, const String& name, uint32_t id) {
  // The library's error name is shown when a document exists; otherwise the failure is put down to
  // memory.
  kitMsg(LL_WARNING, "\n[XMLMgr] Warning: couldn't create a new XML ('%s' with id %d -'%s').\n",
         name.c_str(), static_cast<int>(id),
         p && p->document ? p->document->ErrorName() : "out of memory");
}

String describeOrigin(const String& source) {
  // Gives "memory" for an empty source and the quoted path otherwise, e.g. "'/data/a.xml'".
  return source.empty() ? String("memory") : "'" + source + "'";
}

// The regular file at `path` as a stream, or null after a warning that says why.
std::FILE* openForReading(const String& path, const String& name, const String& source) {
  platform::OpenError error = platform::OpenError::None;
  const int fd = platform::openFile(std::string(path.c_str()), false, &error);
  // fdopen hands the descriptor to the stream, so closing the stream later also closes the
  // descriptor.
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "rb");
  if (!file) {
    // errno is used when fdopen failed on an open descriptor or the platform reports an
    // unclassified error; otherwise the platform's own text for the open error is used.
    const std::string why =
        error == platform::OpenError::Other || fd >= 0 ? std::strerror(errno)
                                                        : platform::openErrorText(error);
    // When fdopen fails, this is the only release of the descriptor it could not wrap.
    platform::closeFile(fd);
    kitMsg(LL_WARNING, "\n[XMLMgr] Warning: couldn't load XML '%s' from %s -'%s'.\n",
           name.c_str(), describeOrigin(source).c_str(), why.c_str());
  }
  return file;
}
}  // namespace

XMLMgr::XMLMgr() : ManagerBase(new (std::nothrow) PIMPL_M(kXMLTag)) {}

XMLMgr::~XMLMgr() {
  // currentOpened is the count of documents still open that the shared leak warning reports.
  warnLeaks(*this, kXMLManager, pimpl->currentOpened);
}

bool XMLMgr::info(int id) {
  return reportManager(*pimpl, kXMLManager, id);
}

int XMLMgr::create(const String& name, unsigned) {
  return createObject(*pimpl, kXMLManager, name,
                      [](uint32_t id, const String& xmlName, int& failure) -> ObjectBase* {
                        XML* xml = new (std::nothrow) XML(id, xmlName);
                        XML::PIMPL* p = xml ? xml->impl() : nullptr;
                        // On failure, setting `failure` before returning null hands
                        // XR_CREATE_FAILED to createObject.
                        if (buildEmptyDocument(p)) return xml;
                        warnCreateFailed(p, xmlName, id);
                        // delete on a null pointer does nothing, so this line also covers a failed
                        // allocation of the XML object.
                        delete xml;
                        failure = XR_CREATE_FAILED;
                        return nullptr;
                      });
}

bool XMLMgr::close(int id) {
  return closeObjects(*pimpl, id);
}

int XMLMgr::setName(uint32_t id, const String& name) {
  return renameObject(*pimpl, kXMLManager, id, name);
}

int XMLMgr::loadFromMemory(const String& name, const char* text, std::size_t length,
                           const String& source, const String& sourceQualifier) {
  return createObject(*pimpl, kXMLManager, name,
                      [&](uint32_t id, const String& xmlName, int& failure) -> ObjectBase* {
                        XML* xml = new (std::nothrow) XML(id, xmlName);
                        XML::PIMPL* p = xml ? xml->impl() : nullptr;
                        // Parse reads exactly `length` bytes, so the text need not end with a NUL;
                        // without a document, checkLoaded reports short memory.
                        if (p && p->document) p->document->Parse(text, length);
                        failure = checkLoaded(p, xmlName, describeOrigin(source));
                        if (failure != XR_OK) {
                          delete xml;
                          return nullptr;
                        }
                        // These are what XML::info shows; an empty source appears there as created
                        // in memory.
                        p->source = source;
                        p->sourceQualifier = sourceQualifier;
                        return xml;
                      });
}

int XMLMgr::loadFromFile(const String& name, const String& path) {
  // The absolute path is the reported source; when it cannot be resolved (an empty result), the
  // path as given is used.
  const String absolute = platform::absolutePath(path);
  const String source = absolute.empty() ? path : absolute;
  return createObject(*pimpl, kXMLManager, name,
                      [&](uint32_t id, const String& xmlName, int& failure) -> ObjectBase* {
                        // Opened by the kit, never by the library: a pipe or a
                        // device given as the file is refused at once.
                        std::FILE* file = openForReading(path, xmlName, source);
                        if (!file) {
                          failure = XR_FILE_UNREADABLE;
                          return nullptr;
                        }
                        XML* xml = new (std::nothrow) XML(id, xmlName);
                        XML::PIMPL* p = xml ? xml->impl() : nullptr;
                        // The stream is closed right after the load, whatever its outcome, and
                        // before the result is checked.
                        if (p && p->document) p->document->LoadFile(file);
                        std::fclose(file);
                        // A read failure inside the library maps to XR_FILE_UNREADABLE and a parse
                        // failure to XR_MALFORMED.
                        failure = checkLoaded(p, xmlName, describeOrigin(source));
                        if (failure != XR_OK) {
                          delete xml;
                          return nullptr;
                        }
                        // No qualifier is set for plain files, so it stays empty.
                        p->source = source;
                        return xml;
                      });
}

XML* XMLMgr::get(int id) {
  // The int id is cast to the manager's unsigned ids, so -1 looks up 0xFFFFFFFF.
  return static_cast<XML*>(pimpl->find(static_cast<uint32_t>(id)));
}

}  // namespace Halvex
