// JSON levels, tile sets and templates as the XML the level loader reads.
// Members that are plain values become attributes of the same name; the
// members that hold structure (layers, tile sets, tiles, objects, properties,
// layer data, images, points, text) become the child elements the XML form
// has. Members the loader has no use for (Wang sets, terrains, editor
// settings) are left out.
#include "tileengine/detail/tmj_translate.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/format.h"
#include "tileengine/tmx_codes.h"
#include "tileengine/detail/tmx_xml.h"

namespace Halvex::tmx {

namespace {

using Json = nlohmann::json;

// Arrays and objects nested deeper than this are refused before parsing: the
// parser holds any depth, but every level costs memory. The walk below
// recurses only into group layers and class property values, each held to
// the loader's own depth.
constexpr int kMaxJsonDepth = 1 << 16;
// As deep as the loader takes group layers, and class property values.
constexpr int kMaxGroupDepth = 90;
constexpr int kMaxMemberDepth = 16;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The deepest nesting of arrays and objects in the text (strings passed over),
// and the byte where it first passes `limit`.
int nestingDepth(const char* text, std::size_t size, int limit, std::size_t& where) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) {
        deepest = depth;
        if (deepest > limit) {
          where = i;
          return deepest;
        }
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// The line (from 1) of byte `offset`.
std::size_t lineOf(const char* text, std::size_t size, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < size; ++i) {
    if (text[i] == '\n') ++line;
  }
  return line;
}

// Builds the document from the parser's events. Layer data (a member "data"
// that is an array) is kept as the CSV text of its global ids rather than as
// an array of values, which would take several times the memory per cell; an
// array holding anything but global ids stops the parse.
class Builder final : public nlohmann::json_sax<Json> {
 public:
  Json root;
  bool dataNotGids = false;
  std::size_t errorAt = 0;  // bytes read when the parser found an error
  bool malformed = false;

  bool null() override { return capturing_ ? notAGid() : place(Json(nullptr)); }
  bool boolean(bool value) override { return capturing_ ? notAGid() : place(Json(value)); }
  bool number_integer(number_integer_t value) override {
    if (!capturing_) return place(Json(value));
    return value < 0 ? notAGid() : gid(static_cast<uint64_t>(value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    return capturing_ ? gid(value) : place(Json(value));
  }
  bool number_float(number_float_t value, const string_t&) override {
    return capturing_ ? notAGid() : place(Json(value));
  }
  bool string(string_t& value) override {
    return capturing_ ? notAGid() : place(Json(std::move(value)));
  }
  bool binary(binary_t&) override { return false; }  // text holds none
  bool start_object(std::size_t) override {
    if (capturing_) return notAGid();
    return open(Json(Json::value_t::object));
  }
  bool key(string_t& name) override {
    key_ = std::move(name);
    return true;
  }
  bool end_object() override {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    if (capturing_) return notAGid();
    if (!open_.empty() && open_.back()->is_object() && key_ == "data") {
      capturing_ = true;
      cells_.clear();
      return true;
    }
    return open(Json(Json::value_t::array));
  }
  bool end_array() override {
    if (capturing_) {
      capturing_ = false;
      return place(Json(std::move(cells_)));
    }
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    malformed = true;
    errorAt = position;
    return false;
  }

 private:
  // Puts a value where the parse stands: the document, the next element of
  // an array, or the member last named. The place it took, or null.
  Json* placed(Json&& value) {
    if (open_.empty()) {
      root = std::move(value);
      return &root;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    Json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }
  bool place(Json&& value) { return placed(std::move(value)) != nullptr; }
  bool open(Json&& container) {
    open_.push_back(placed(std::move(container)));
    return true;
  }
  bool gid(uint64_t value) {
    if (value > UINT32_MAX) return notAGid();
    char digits[16];
    std::snprintf(digits, sizeof digits, cells_.empty() ? "%u" : ",%u",
                  static_cast<unsigned>(value));
    cells_ += digits;
    return true;
  }
  bool notAGid() {
    dataNotGids = true;
    return false;
  }

  std::vector<Json*> open_;  // the objects and arrays the parse is inside
  std::string key_;
  bool capturing_ = false;
  std::string cells_;
};

// Writes the XML text. Every method returns false once a failure is recorded.
class Writer {
 public:
  Writer(const String& path, String& out) : path_(path), out_(out) {}

  int code() const { return code_; }
  const String& why() const { return why_; }

  // Records the first failure: `why` follows the file's name, or stands alone
  // when not `named`.
  bool fail(int code, const String& why, bool named = true) {
    if (code_ == 0) {
      code_ = code;
      why_ = named ? "'" + quoted(path_) + "' " + why : why;
    }
    return false;
  }
  bool notA(const char* key, const char* what) {
    return fail(TMX_MALFORMED_XML, formatText("has a JSON member '%s' that is not %s",
                                              quoted(key).c_str(), what));
  }

  // "<name": an element begun, its attributes to follow.
  void open(const char* name) {
    out_ += '<';
    out_ += name;
  }
  // The plain members of `object` (strings, numbers, booleans) as attributes
  // of the same names, leaving out the members named in `skip`
  // (null-terminated).
  void plainAttributes(const Json& object, const char* const* skip) {
    for (auto member = object.begin(); member != object.end(); ++member) {
      if (member->is_structured() || member->is_null() || !isName(member.key()) ||
          listed(member.key().c_str(), skip)) {
        continue;
      }
      attribute(member.key().c_str(), *member);
    }
  }
  void attribute(const char* name, const Json& value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    scalar(value, true);
    out_ += '"';
  }
  void attributeText(const char* name, const char* value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    escape(value, true);
    out_ += '"';
  }
  // A plain value as text: strings as they are, numbers as written (floats
  // in their shortest exact form), booleans as true/false.
  void scalar(const Json& value, bool inAttribute) {
    char digits[32];
    switch (value.type()) {
      case Json::value_t::string:
        escape(value.get_ref<const std::string&>().c_str(), inAttribute,
               value.get_ref<const std::string&>().size());
        break;
      case Json::value_t::boolean:
        out_ += value.get<bool>() ? "true" : "false";
        break;
      case Json::value_t::number_integer:
        std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value.get<int64_t>()));
        out_ += digits;
        break;
      case Json::value_t::number_unsigned:
        std::snprintf(digits, sizeof digits, "%llu",
                      static_cast<unsigned long long>(value.get<uint64_t>()));
        out_ += digits;
        break;
      case Json::value_t::number_float: {
        // A whole number written as a float (4.0) is the whole number; any
        // other in its shortest exact form.
        const double number = value.get<double>();
        if (std::fabs(number) < 9007199254740992.0 && number == std::trunc(number)) {
          std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(number));
          out_ += digits;
        } else {
          const std::string text = value.dump();
          out_.append(text.data(), text.size());
        }
        break;
      }
      default:
        break;
    }
  }
  void escape(const char* text, bool inAttribute, std::size_t size = std::string::npos) {
    if (size == std::string::npos) size = std::strlen(text);
    for (std::size_t i = 0; i < size; ++i) {
      const char c = text[i];
      switch (c) {
        case '&': out_ += "&amp;"; break;
        case '<': out_ += "&lt;"; break;
        case '>': out_ += "&gt;"; break;
        case '"': out_ += "&quot;"; break;
        case '\0': break;  // XML text holds no NUL
        default:
          if (static_cast<unsigned char>(c) < 0x20 && (inAttribute || c != '\n')) {
            out_ += formatText("&#%d;", c);
          } else {
            out_ += c;
          }
      }
    }
  }
  String& out() { return out_; }

  // Members named unlike any attribute are no attribute of the XML form.
  static bool isName(const std::string& key) {
    if (key.empty() || key.size() > 64) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
      const char c = key[i];
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
      const bool more = (c >= '0' && c <= '9') || c == '-' || c == '.';
      if (!letter && (i == 0 || !more)) return false;
    }
    return true;
  }
  static bool listed(const char* key, const char* const* names) {
    for (; *names; ++names) {
      if (!std::strcmp(key, *names)) return true;
    }
    return false;
  }

 private:
  const String& path_;
  String& out_;
  int code_ = 0;
  String why_;
};

const Json* member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

bool writeObjectElement(Writer& w, const Json& object);
bool writeLayer(Writer& w, const Json& layer, int depth);

// The type a class member's value shows it to be; the JSON form names no
// types of members.
const char* memberType(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "int";
    case Json::value_t::number_float: return "float";
    case Json::value_t::object: return "class";
    default: return nullptr;
  }
}

bool writeMembers(Writer& w, const Json& value, int depth);

// <property> of `name` with `value`; any of them may be null. A property
// without a name is written without one, and refused as such by the loader.
bool writeProperty(Writer& w, const char* name, const char* type, const char* propertyType,
                   const Json* value, int depth) {
  w.open("property");
  if (name) w.attributeText("name", name);
  if (type) w.attributeText("type", type);
  if (propertyType) w.attributeText("propertytype", propertyType);
  if (value && value->is_object()) {
    // A class property's members.
    w.out() += '>';
    if (!writeMembers(w, *value, depth + 1)) return false;
    w.out() += "</property>";
    return true;
  }
  if (value && value->is_array()) return w.notA("value", "a value or a class's members");
  if (value) w.attribute("value", *value);
  w.out() += "/>";
  return true;
}

bool writeMembers(Writer& w, const Json& value, int depth) {
  if (depth > kMaxMemberDepth) {
    return w.fail(TMX_MALFORMED_XML, formatText("nests class property values more than %d deep",
                                                kMaxMemberDepth));
  }
  w.out() += "<properties>";
  for (auto item = value.begin(); item != value.end(); ++item) {
    if (!writeProperty(w, item.key().c_str(), memberType(*item), nullptr, &*item, depth)) {
      return false;
    }
  }
  w.out() += "</properties>";
  return true;
}

// A string member as text; null when absent. False for another kind of value.
bool stringMember(const Json& object, const char* key, const char*& text) {
  const Json* value = member(object, key);
  text = value && value->is_string() ? value->get_ref<const std::string&>().c_str() : nullptr;
  return !value || value->is_string();
}

// The "properties" member, if any: an array of {name, type, propertytype,
// value}, or (as older files have it) an object of names and values.
bool writeProperties(Writer& w, const Json& owner) {
  const Json* properties = member(owner, "properties");
  if (!properties) return true;
  if (properties->is_object()) return writeMembers(w, *properties, 0);
  if (!properties->is_array()) return w.notA("properties", "an array");
  w.out() += "<properties>";
  for (const Json& item : *properties) {
    if (!item.is_object()) return w.notA("properties", "an array of objects");
    const char *name = nullptr, *type = nullptr, *custom = nullptr;
    if (!stringMember(item, "name", name) || !stringMember(item, "type", type) ||
        !stringMember(item, "propertytype", custom)) {
      return w.fail(TMX_MALFORMED_XML,
                    "has a property whose name, type or custom type is not a string");
    }
    if (!writeProperty(w, name, type, custom, member(item, "value"), 0)) return false;
  }
  w.out() += "</properties>";
  return true;
}

// <image source trans width height/> from the members `image`,
// `transparentcolor`, `imagewidth` and `imageheight`; nothing without an image.
bool writeImage(Writer& w, const Json& owner) {
  const Json* image = member(owner, "image");
  if (!image) return true;
  if (!image->is_string()) return w.notA("image", "a string");
  w.open("image");
  w.attribute("source", *image);
  if (const Json* trans = member(owner, "transparentcolor")) {
    if (!trans->is_structured()) w.attribute("trans", *trans);
  }
  if (const Json* width = member(owner, "imagewidth")) {
    if (!width->is_structured()) w.attribute("width", *width);
  }
  if (const Json* height = member(owner, "imageheight")) {
    if (!height->is_structured()) w.attribute("height", *height);
  }
  w.out() += "/>";
  return true;
}

// Global ids as CSV text; anything else is refused.
// The cells of a layer or chunk: a base64 string, or the CSV text the
// builder kept of an array of global ids.
bool writeCells(Writer& w, const Json& data) {
  if (!data.is_string()) return w.notA("data", "an array of global ids or a string");
  w.escape(data.get_ref<const std::string&>().c_str(), false,
           data.get_ref<const std::string&>().size());
  return true;
}

bool writeTileData(Writer& w, const Json& layer) {
  const Json* data = member(layer, "data");
  const Json* chunks = member(layer, "chunks");
  if (!data && !chunks) return true;  // the loader says the layer has no data
  const Json* encoding = member(layer, "encoding");
  const Json* compression = member(layer, "compression");
  if ((encoding && !encoding->is_string()) || (compression && !compression->is_string())) {
    return w.notA(encoding && !encoding->is_string() ? "encoding" : "compression", "a string");
  }
  // Arrays of global ids are the JSON form's "csv" encoding.
  const bool base64 = encoding && encoding->get_ref<const std::string&>() == "base64";
  w.open("data");
  if (encoding && !base64 && encoding->get_ref<const std::string&>() != "csv") {
    w.attribute("encoding", *encoding);  // refused by the loader, naming it
  } else {
    w.attributeText("encoding", base64 ? "base64" : "csv");
  }
  if (compression && !compression->get_ref<const std::string&>().empty()) {
    w.attribute("compression", *compression);
  }
  w.out() += '>';
  if (chunks) {
    if (!chunks->is_array()) return w.notA("chunks", "an array");
    static const char* const kChunkSkip[] = {"data", nullptr};
    for (const Json& chunk : *chunks) {
      if (!chunk.is_object()) return w.notA("chunks", "an array of objects");
      w.open("chunk");
      w.plainAttributes(chunk, kChunkSkip);
      w.out() += '>';
      if (const Json* cells = member(chunk, "data")) {
        if (!writeCells(w, *cells)) return false;
      }
      w.out() += "</chunk>";
    }
  } else if (!writeCells(w, *data)) {
    return false;
  }
  w.out() += "</data>";
  return true;
}

bool writeObjects(Writer& w, const Json& group) {
  const Json* objects = member(group, "objects");
  if (!objects) return true;
  if (!objects->is_array()) return w.notA("objects", "an array");
  for (const Json& object : *objects) {
    if (!writeObjectElement(w, object)) return false;
  }
  return true;
}

// The members of a layer that are not attributes of its element.
const char* const kLayerSkip[] = {"type",        "data",       "chunks",           "encoding",
                                  "compression", "objects",    "layers",           "properties",
                                  "image",       "imagewidth", "imageheight",      "transparentcolor",
                                  nullptr};

bool writeLayer(Writer& w, const Json& layer, int depth) {
  if (depth > kMaxGroupDepth) {
    // Said as the loader says it of XML levels.
    return w.fail(TMX_BAD_LAYER,
                  formatText("group layers are nested more than %d deep", kMaxGroupDepth), false);
  }
  if (!layer.is_object()) return w.notA("layers", "an array of objects");
  const Json* type = member(layer, "type");
  const char* element = nullptr;
  if (type && type->is_string()) {
    const std::string& kind = type->get_ref<const std::string&>();
    if (kind == "tilelayer") element = "layer";
    if (kind == "objectgroup") element = "objectgroup";
    if (kind == "imagelayer") element = "imagelayer";
    if (kind == "group") element = "group";
  }
  if (!element) {
    return w.fail(TMX_BAD_LAYER,
                  formatText("has a layer of unknown type '%s'",
                             type && type->is_string()
                                 ? quoted(type->get_ref<const std::string&>().c_str()).c_str()
                                 : ""));
  }
  w.open(element);
  w.plainAttributes(layer, kLayerSkip);
  w.out() += '>';
  if (!writeProperties(w, layer)) return false;
  if (!std::strcmp(element, "layer") && !writeTileData(w, layer)) return false;
  if (!std::strcmp(element, "objectgroup") && !writeObjects(w, layer)) return false;
  if (!std::strcmp(element, "imagelayer") && !writeImage(w, layer)) return false;
  if (!std::strcmp(element, "group")) {
    if (const Json* children = member(layer, "layers")) {
      if (!children->is_array()) return w.notA("layers", "an array");
      for (const Json& child : *children) {
        if (!writeLayer(w, child, depth + 1)) return false;
      }
    }
  }
  w.out() += "</";
  w.out() += element;
  w.out() += '>';
  return true;
}

// "x,y x,y ..." of an array of {x, y}.
bool writePoints(Writer& w, const char* element, const Json& points) {
  if (!points.is_array()) return w.notA(element, "an array of points");
  w.open(element);
  w.out() += " points=\"";
  bool first = true;
  for (const Json& point : points) {
    const Json* x = point.is_object() ? member(point, "x") : nullptr;
    const Json* y = point.is_object() ? member(point, "y") : nullptr;
    if (!x || !y || !x->is_number() || !y->is_number()) {
      return w.fail(TMX_BAD_OBJECT, formatText("has a %s point that is not an x and a y", element));
    }
    if (!first) w.out() += ' ';
    first = false;
    w.scalar(*x, true);
    w.out() += ',';
    w.scalar(*y, true);
  }
  w.out() += "\"/>";
  return true;
}

const char* const kObjectSkip[] = {"ellipse", "point",      "polygon", "polyline",
                                   "text",    "properties", nullptr};

bool writeObjectElement(Writer& w, const Json& object) {
  if (!object.is_object()) return w.notA("objects", "an array of objects");
  w.open("object");
  w.plainAttributes(object, kObjectSkip);
  w.out() += '>';
  if (!writeProperties(w, object)) return false;
  const Json* ellipse = member(object, "ellipse");
  const Json* point = member(object, "point");
  if (ellipse && ellipse->is_boolean() && ellipse->get<bool>()) w.out() += "<ellipse/>";
  if (point && point->is_boolean() && point->get<bool>()) w.out() += "<point/>";
  if (const Json* polygon = member(object, "polygon")) {
    if (!writePoints(w, "polygon", *polygon)) return false;
  }
  if (const Json* polyline = member(object, "polyline")) {
    if (!writePoints(w, "polyline", *polyline)) return false;
  }
  if (const Json* text = member(object, "text")) {
    if (!text->is_object()) return w.notA("text", "an object");
    static const char* const kTextSkip[] = {"text", nullptr};
    w.open("text");
    w.plainAttributes(*text, kTextSkip);
    w.out() += '>';
    if (const Json* words = member(*text, "text")) {
      if (!words->is_string()) return w.notA("text", "a string");
      w.scalar(*words, false);
    }
    w.out() += "</text>";
  }
  w.out() += "</object>";
  return true;
}

bool writeTile(Writer& w, const Json& tile) {
  if (!tile.is_object()) return w.notA("tiles", "an array of objects");
  static const char* const kTileSkip[] = {"image",       "imagewidth", "imageheight",
                                          "transparentcolor",           "animation",
                                          "objectgroup", "properties", "terrain",
                                          nullptr};
  w.open("tile");
  w.plainAttributes(tile, kTileSkip);
  w.out() += '>';
  if (!writeProperties(w, tile)) return false;
  if (!writeImage(w, tile)) return false;
  if (const Json* shapes = member(tile, "objectgroup")) {
    if (!shapes->is_object()) return w.notA("objectgroup", "an object");
    static const char* const kGroupSkip[] = {"type", "objects", "properties", nullptr};
    w.open("objectgroup");
    w.plainAttributes(*shapes, kGroupSkip);
    w.out() += '>';
    if (!writeProperties(w, *shapes) || !writeObjects(w, *shapes)) return false;
    w.out() += "</objectgroup>";
  }
  if (const Json* animation = member(tile, "animation")) {
    if (!animation->is_array()) return w.notA("animation", "an array");
    w.out() += "<animation>";
    static const char* const kNothing[] = {nullptr};
    for (const Json& frame : *animation) {
      if (!frame.is_object()) return w.notA("animation", "an array of objects");
      w.open("frame");
      w.plainAttributes(frame, kNothing);
      w.out() += "/>";
    }
    w.out() += "</animation>";
  }
  w.out() += "</tile>";
  return true;
}

// A child element with the plain members of an object member, as
// <tileoffset x y/> or <grid orientation width height/>.
bool writePlainChild(Writer& w, const Json& owner, const char* name) {
  const Json* child = member(owner, name);
  if (!child) return true;
  if (!child->is_object()) return w.notA(name, "an object");
  static const char* const kNothing[] = {nullptr};
  w.open(name);
  w.plainAttributes(*child, kNothing);
  w.out() += "/>";
  return true;
}

bool writeTileSet(Writer& w, const Json& set) {
  if (!set.is_object()) return w.notA("tilesets", "an array of objects");
  static const char* const kSetSkip[] = {
      "type",     "image",       "imagewidth", "imageheight",     "transparentcolor",
      "tiles",    "tileoffset",  "grid",       "properties",      "wangsets",
      "terrains", "transformations",           nullptr};
  w.open("tileset");
  w.plainAttributes(set, kSetSkip);
  w.out() += '>';
  if (!writePlainChild(w, set, "tileoffset") || !writePlainChild(w, set, "grid") ||
      !writePlainChild(w, set, "transformations") || !writeProperties(w, set) ||
      !writeImage(w, set)) {
    return false;
  }
  if (const Json* tiles = member(set, "tiles")) {
    if (!tiles->is_array()) return w.notA("tiles", "an array");
    for (const Json& tile : *tiles) {
      if (!writeTile(w, tile)) return false;
    }
  }
  w.out() += "</tileset>";
  return true;
}

bool writeMap(Writer& w, const Json& map) {
  static const char* const kMapSkip[] = {"type", "layers", "tilesets", "properties",
                                         "editorsettings", nullptr};
  w.open("map");
  w.plainAttributes(map, kMapSkip);
  w.out() += '>';
  if (!writeProperties(w, map)) return false;
  if (const Json* sets = member(map, "tilesets")) {
    if (!sets->is_array()) return w.notA("tilesets", "an array");
    for (const Json& set : *sets) {
      if (!writeTileSet(w, set)) return false;
    }
  }
  if (const Json* layers = member(map, "layers")) {
    if (!layers->is_array()) return w.notA("layers", "an array");
    for (const Json& layer : *layers) {
      if (!writeLayer(w, layer, 0)) return false;
    }
  }
  w.out() += "</map>";
  return true;
}

bool writeTemplate(Writer& w, const Json& made) {
  w.out() += "<template>";
  if (!writePlainChild(w, made, "tileset")) return false;
  if (const Json* object = member(made, "object")) {
    if (!writeObjectElement(w, *object)) return false;
  }
  w.out() += "</template>";
  return true;
}

}  // namespace

bool looksLikeJson(const char* bytes, std::size_t size) {
  std::size_t i = 0;
  if (size >= 3 && !std::memcmp(bytes, "\xEF\xBB\xBF", 3)) i = 3;
  while (i < size && isSpace(bytes[i])) ++i;
  return i < size && (bytes[i] == '{' || bytes[i] == '[');
}

int translateJson(const String& path, const char* json, std::size_t size, const char* rootName,
                  Vector<char>& xml, String& why) {
  std::size_t deep = 0;
  if (nestingDepth(json, size, kMaxJsonDepth, deep) > kMaxJsonDepth) {
    why = formatText("'%s' nests JSON values more than %d deep (line %zu, byte %zu)",
                     quoted(path).c_str(), kMaxJsonDepth, lineOf(json, size, deep), deep);
    return TMX_MALFORMED_XML;
  }
  try {
    const char* begin = json;
    if (size >= 3 && !std::memcmp(begin, "\xEF\xBB\xBF", 3)) begin += 3;
    Builder built;
    Json::sax_parse(begin, json + size, &built);
    if (built.dataNotGids) {
      why = "'" + quoted(path) + "' has layer data that are not all global ids";
      return TMX_BAD_TILE_DATA;
    }
    if (built.malformed) {
      // The parser counts from 1 the bytes it read: the last one is where it
      // stopped (the end of the token it could not take, or the end of the
      // text).
      std::size_t offset = static_cast<std::size_t>(begin - json) + built.errorAt;
      if (offset > 0) --offset;
      why = formatText("'%s' is not well-formed JSON (line %zu, byte %zu)", quoted(path).c_str(),
                       lineOf(json, size, offset), offset);
      return TMX_MALFORMED_XML;
    }
    Json& document = built.root;
    if (!document.is_object()) {
      why = "'" + quoted(path) + "' holds no JSON object";
      return TMX_MALFORMED_XML;
    }
    String kind = rootName;
    if (const Json* type = member(document, "type")) {
      if (!type->is_string()) {
        why = "'" + quoted(path) + "' has a JSON member 'type' that is not a string";
        return TMX_MALFORMED_XML;
      }
      kind = type->get_ref<const std::string&>().c_str();
    }
    if (kind != rootName) {
      why = formatText("'%s' holds a JSON %s where a %s is expected", quoted(path).c_str(),
                       tmx::quoted(kind).c_str(), rootName);
      return TMX_MALFORMED_XML;
    }
    String text;
    // The XML is about as long as the JSON: room for it at once, so that a
    // large file is not copied over and over as the text grows.
    text.reserve(size + size / 4 + 256);
    Writer w(path, text);
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    bool ok = false;
    if (kind == "map") {
      ok = writeMap(w, document);
    } else if (kind == "tileset") {
      ok = writeTileSet(w, document);
    } else if (kind == "template") {
      ok = writeTemplate(w, document);
    } else {
      ok = w.fail(TMX_MALFORMED_XML, "is no level file");
    }
    if (!ok) {
      why = w.why();
      return w.code();
    }
    // Free the document before the copy: only one of them is held at a time
    // beside the text.
    document = Json();
    xml.reserve(text.size() + 1);
    xml.assign(text.begin(), text.end());
    xml.push_back('\0');
    return 0;
  } catch (const std::bad_alloc&) {
    why = "no memory to read '" + quoted(path) + "'";
    return TMX_NO_MEMORY;
  } catch (const Json::exception&) {
    // A value of a type the walk did not expect; the walk checks types first.
    why = "'" + quoted(path) + "' holds JSON the loader cannot read";
    return TMX_MALFORMED_XML;
  }
}

}  // namespace Halvex::tmx
