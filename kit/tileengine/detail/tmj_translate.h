#pragma once
// Levels, tile sets and templates saved as JSON (.tmj, .tsj, .tj) are read
// through the same loader as their XML forms: the JSON document is parsed
// (strictly, nesting and size bounded) and written out as the equivalent XML
// text, which the loader then reads as if the file had held it.
#include <cstddef>

#include "core/stl_allocator.h"

namespace Halvex::tmx {

// Whether the bytes hold a JSON document rather than XML: the first byte
// after white space (and a UTF-8 byte order mark) opens an object or array.
bool looksLikeJson(const char* bytes, std::size_t size);

// Translates the JSON document `json` (`size` bytes) read from `path` into XML
// text in `xml` (zero-terminated like FileSource::read leaves it), its root
// element named after the document's "type" (map, tileset, template) or
// `rootName` when the document does not say. 0, or a code with `why` saying
// what went wrong (for malformed JSON: the line and the byte, from 0, where
// the parser stopped: the end of the token it could not take, or of the text).
int translateJson(const String& path, const char* json, std::size_t size, const char* rootName,
                  Vector<char>& xml, String& why);

}  // namespace Halvex::tmx
