// Object layers: shapes, tile objects, text, their properties, and objects
// made from templates (.tx files), whose attributes the object may override.
#include <tinyxml2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tileengine/tmx_codes.h"
#include "tileengine/detail/tmx_level.h"
#include "tileengine/detail/tmx_source.h"

namespace Halvex::tmx {

namespace {

// "x,y x,y ..." into points; false for anything else.
bool parsePoints(const char* text, Vector<ObjectPoint>& points) {
  // Each point is x, a comma, then y, and points are parted by white space. strtod skips white
  // space before a number, so "1, 2" passes but "1 ,2" fails at the comma test. "0,0 10,5" gives
  // (0,0) and (10,5). Points are appended to what `points` already holds.
  const char* p = text;
  for (;;) {
    while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r') ++p;
    if (!*p) break;
    char* end = nullptr;
    const double x = std::strtod(p, &end);
    if (end == p || *end != ',') return false;
    p = end + 1;
    const double y = std::strtod(p, &end);
    // Infinite or NaN coordinates, such as "inf,0", are refused along with a y that holds no
    // number.
    if (end == p || !std::isfinite(x) || !std::isfinite(y)) return false;
    p = end;
    points.push_back({static_cast<float>(x), static_cast<float>(y)});
  }
  // Text that is empty or only white space gives no points and counts as a failure.
  return !points.empty();
}

// Lays the attributes and children `element` has over `object`.
int applyElement(LevelBuilder& level, const Element* element, MapObject& object) {
  // Each read starts from the object's current value, so an attribute the element lacks leaves
  // what a template copied there. The wide locals let the range checks run before id and gid are
  // narrowed.
  int64_t id = object.id, gid = object.gid;
  bool visible = object.visible;
  if (!readInt(element, "id", 0, INT32_MAX, id, id) ||
      !readFloat(element, "x", object.x, object.x) ||
      !readFloat(element, "y", object.y, object.y) ||
      !readFloat(element, "width", object.width, object.width) ||
      !readFloat(element, "height", object.height, object.height) ||
      !readFloat(element, "rotation", object.rotation, object.rotation) ||
      !readInt(element, "gid", 0, UINT32_MAX, gid, gid) ||
      !readBool(element, "visible", visible, visible)) {
    return level.fail(TMX_BAD_OBJECT, "object %lld has an attribute that is not a number",
                      static_cast<long long>(id));
  }
  object.id = static_cast<int32_t>(id);
  object.visible = visible;
  if (const char* name = text(element, "name")) object.name = name;
  if (const char* type = text(element, "type")) object.type = type;
  // "class" is read after "type", so when both are given "class" wins.
  if (const char* type = text(element, "class")) object.type = type;
  // Only a gid attribute on this element makes the object a tile. A tile template's shape and gid
  // arrive through the copied object instead.
  if (has(element, "gid")) {
    object.gid = static_cast<uint32_t>(gid);
    object.shape = OS_TILE;
  }
  // The shape tests run in order: ellipse, point, polygon or polyline, then text, so a later child
  // wins. An object with both <ellipse> and <text> ends as OS_TEXT.
  if (element->FirstChildElement("ellipse")) object.shape = OS_ELLIPSE;
  if (element->FirstChildElement("point")) object.shape = OS_POINT;
  const Element* polygon = element->FirstChildElement("polygon");
  const Element* polyline = element->FirstChildElement("polyline");
  if (polygon || polyline) {
    // Cleared because parsePoints appends, and a template's points must be replaced rather than
    // extended.
    object.points.clear();
    // When both children are present, the polygon is used.
    const char* points = text(polygon ? polygon : polyline, "points");
    if (!points || !parsePoints(points, object.points)) {
      return level.fail(TMX_BAD_OBJECT, "object %d has bad points", object.id);
    }
    object.shape = polygon ? OS_POLYGON : OS_POLYLINE;
  }
  if (const Element* words = element->FirstChildElement("text")) {
    object.shape = OS_TEXT;
    object.text = words->GetText() ? words->GetText() : "";
  }
  Properties own;
  if (!readProperties(element, own)) {
    return level.fail(TMX_BAD_OBJECT, "object %d has a property without a name", object.id);
  }
  // The element's own properties are merged over those the object already carries, such as a
  // template's.
  mergeProperties(object.properties, own);
  return 0;
}

// The template at `path`, read once per level.
int loadTemplate(LevelBuilder& level, const String& path, const Template*& result) {
  // The cache is keyed by the resolved path, so a template that several objects name is opened
  // only once.
  auto cached = level.templates.find(path);
  if (cached != level.templates.end()) {
    result = &cached->second;
    return 0;
  }
  LevelBuilder::Document document;
  if (int code = level.open(path, "template", document)) return code;
  const String folder = folderOf(path);
  Template made;
  const Element* object = document.root->FirstChildElement("object");
  if (!object) return level.fail(TMX_BAD_OBJECT, "template '%s' holds no object",
                                    quoted(path).c_str());
  if (const Element* tileSet = document.root->FirstChildElement("tileset")) {
    int64_t firstGid = 0;
    const char* source = text(tileSet, "source");
    // firstgid must lie between 1 and TF_GID_MASK. An absent firstgid falls to the default 0 and
    // is refused by the `< 1` test.
    if (!source || !readInt(tileSet, "firstgid", 1, TF_GID_MASK, 0, firstGid) || firstGid < 1) {
      return level.fail(TMX_BAD_OBJECT, "template '%s' has a bad tile set",
                        quoted(path).c_str());
    }
    // The tile set path is relative to the template's own folder, not to the map's.
    made.tileSetSource = resolvePath(folder, source);
    made.tileSetFirstGid = static_cast<uint32_t>(firstGid);
  }
  // A template made from a template.
  if (const char* further = text(object, "template")) {
    const Template* base = nullptr;
    if (int code = loadTemplate(level, resolvePath(folder, further), base)) return code;
    made.object = base->object;
    if (made.tileSetSource.empty()) {
      made.tileSetSource = base->tileSetSource;
      made.tileSetFirstGid = base->tileSetFirstGid;
    }
  }
  if (int code = applyElement(level, object, made.object)) return code;
  // This check runs after inheritance, so a tile object counts as having a tile set when a base
  // template supplied one.
  if (made.object.shape == OS_TILE && made.tileSetSource.empty()) {
    return level.fail(TMX_BAD_OBJECT, "template '%s' shows a tile of no tile set",
                      quoted(path).c_str());
  }
  // Pairs with the level.open above and runs only once the template and its bases are read and
  // checked.
  level.leave();
  // Only templates that passed every check are stored.
  result = &level.templates.emplace(path, std::move(made)).first->second;
  return 0;
}

}  // namespace

// The template's object is copied first and its tile gid renumbered. The element's own attributes
// come last, so a gid written on the object itself overrides the template's and is not renumbered.
int readObject(LevelBuilder& level, const Element* element, const String& folder,
               MapObject& object) {
  if (const char* source = text(element, "template")) {
    const Template* made = nullptr;
    if (int code = loadTemplate(level, resolvePath(folder, source), made)) return code;
    object = made->object;
    if (object.shape == OS_TILE) {
      // The template numbers its tile in its own tile set; the level may
      // number that tile set differently.
      uint32_t firstGid = 0;
      if (int code = tileSetFor(level, made->tileSetSource, firstGid)) return code;
      // Example: the template's tile set starts at 1 and its gid is 5, giving local 4. If the
      // level numbers that tile set from 33, the object's gid becomes 37.
      const uint32_t local = (object.gid & TF_GID_MASK) - made->tileSetFirstGid;
      // This refuses a gid below the template's first gid, which would wrap `local`, and a local
      // index that would push firstGid + local past the gid mask.
      if ((object.gid & TF_GID_MASK) < made->tileSetFirstGid || local > TF_GID_MASK - firstGid) {
        return level.fail(TMX_UNKNOWN_GID, "template '%s' shows a tile outside its tile set",
                          quoted(source).c_str());
      }
      // Bits outside TF_GID_MASK are carried over unchanged; only the tile number is replaced.
      object.gid = (object.gid & ~TF_GID_MASK) | (firstGid + local);
    }
  }
  return applyElement(level, element, object);
}

int loadObjects(LevelBuilder& level, const Element* group, const String& folder,
                LayerObject& layer) {
  for (const Element* element = group->FirstChildElement("object"); element;
       element = element->NextSiblingElement("object")) {
    // The object joins the layer before it is read, so the layer still holds it when reading
    // fails. It is deleted here only when push_back itself throws.
    auto* object = new (std::nothrow) MapObject();
    if (!object) return level.fail(TMX_NO_MEMORY, "no memory for an object");
    try {
      layer.objects.push_back(object);
    } catch (...) {
      delete object;
      return level.fail(TMX_NO_MEMORY, "no memory for an object");
    }
    if (int code = readObject(level, element, folder, *object)) return code;
  }
  return 0;
}

}  // namespace Halvex::tmx
