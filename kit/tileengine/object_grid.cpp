// Where objects lie on their layer, and the spatial grid that finds them by
// area: every object is listed under each grid cell its bounds touch, the list
// sorted by cell, so that a search looks only at the cells it covers.
#include <algorithm>
#include <cmath>
#include <new>

#include "tileengine/layer.h"

namespace Halvex {

namespace {

// An object covering more grid cells than this is kept on a list every
// search looks through, rather than under each of its cells.
constexpr int64_t kMostCellsPerObject = 64;
// Grid cells past this coordinate are no real level's.
constexpr double kFarthestCell = 1.0e9;

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// The point (x, y) turned by the object's rotation about its anchor.
void turn(const MapObject& object, double& x, double& y) {
  if (object.rotation == 0.0f) return;
  const double radians = object.rotation * kDegrees;
  const double c = std::cos(radians), s = std::sin(radians);
  const double dx = x - object.x, dy = y - object.y;
  x = object.x + dx * c - dy * s;
  y = object.y + dx * s + dy * c;
}

// The point (x, y) turned back into the object's own frame.
void turnBack(const MapObject& object, double& x, double& y) {
  if (object.rotation == 0.0f) return;
  const double radians = -object.rotation * kDegrees;
  const double c = std::cos(radians), s = std::sin(radians);
  const double dx = x - object.x, dy = y - object.y;
  x = object.x + dx * c - dy * s;
  y = object.y + dx * s + dy * c;
}

// The object's own box before rotation.
void ownBox(const MapObject& object, double& left, double& top, double& right, double& bottom) {
  if (object.shape == OS_POLYGON || object.shape == OS_POLYLINE) {
    left = top = 1e300;
    right = bottom = -1e300;
    for (const ObjectPoint& point : object.points) {
      left = std::min(left, static_cast<double>(object.x + point.x));
      right = std::max(right, static_cast<double>(object.x + point.x));
      top = std::min(top, static_cast<double>(object.y + point.y));
      bottom = std::max(bottom, static_cast<double>(object.y + point.y));
    }
    if (object.points.empty()) left = right = object.x, top = bottom = object.y;
    return;
  }
  left = object.x;
  right = object.x + (object.shape == OS_POINT ? 0.0f : object.width);
  if (object.shape == OS_TILE) {
    top = object.y - object.height;
    bottom = object.y;
  } else {
    top = object.y;
    bottom = object.y + (object.shape == OS_POINT ? 0.0f : object.height);
  }
}

double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double length = dx * dx + dy * dy;
  double t = length > 0.0 ? ((px - ax) * dx + (py - ay) * dy) / length : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace

ObjectBounds objectBounds(const MapObject& object) {
  double left, top, right, bottom;
  ownBox(object, left, top, right, bottom);
  if (object.rotation != 0.0f) {
    const double xs[4] = {left, right, left, right}, ys[4] = {top, top, bottom, bottom};
    double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
    for (int i = 0; i < 4; ++i) {
      double x = xs[i], y = ys[i];
      turn(object, x, y);
      l = std::min(l, x);
      r = std::max(r, x);
      t = std::min(t, y);
      b = std::max(b, y);
    }
    left = l, top = t, right = r, bottom = b;
  }
  return ObjectBounds{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                      static_cast<float>(bottom)};
}

bool objectContains(const MapObject& object, float x, float y) {
  double px = x, py = y;
  turnBack(object, px, py);
  const double ox = object.x, oy = object.y;
  switch (object.shape) {
    case OS_POINT:
      return std::hypot(px - ox, py - oy) <= 0.5;
    case OS_ELLIPSE: {
      const double rx = object.width / 2.0, ry = object.height / 2.0;
      if (rx <= 0.0 || ry <= 0.0) return false;
      const double dx = (px - ox - rx) / rx, dy = (py - oy - ry) / ry;
      return dx * dx + dy * dy <= 1.0;
    }
    case OS_POLYGON: {
      // Crossings of a ray to the right.
      bool inside = false;
      const std::size_t n = object.points.size();
      for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = ox + object.points[i].x, yi = oy + object.points[i].y;
        const double xj = ox + object.points[j].x, yj = oy + object.points[j].y;
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
      }
      return inside;
    }
    case OS_POLYLINE: {
      for (std::size_t i = 1; i < object.points.size(); ++i) {
        if (segmentDistance(px, py, ox + object.points[i - 1].x, oy + object.points[i - 1].y,
                            ox + object.points[i].x, oy + object.points[i].y) <= 0.5) {
          return true;
        }
      }
      return object.points.size() == 1 &&
             std::hypot(px - ox - object.points[0].x, py - oy - object.points[0].y) <= 0.5;
    }
    default: {
      double left, top, right, bottom;
      ownBox(object, left, top, right, bottom);
      return px >= left && px <= right && py >= top && py <= bottom;
    }
  }
}

class LayerObject::Grid {
 public:
  struct Entry {
    int64_t cell;
    int32_t object;
  };
  Vector<Entry> entries;  // sorted by cell
  Vector<int32_t> wide;   // objects covering too many cells to list
  Vector<uint32_t> seen;  // per object: the search that last found it
  Vector<int32_t> hits;   // the objects one search found
  uint32_t search = 0;
  std::size_t objectCount = 0;
  int32_t cellSize = 0;
  bool built = false;
};

LayerObject::LayerObject() = default;

LayerObject::~LayerObject() {
  for (MapObject* object : objects) delete object;
  objects.clear();
  delete grid_;
}

namespace {

// Packs a grid cell into one key that sorts by row, then column.
int64_t cellKey(int64_t column, int64_t row) {
  return row * (int64_t{1} << 31) + column;
}

bool cellRange(const ObjectBounds& b, int32_t size, int64_t& c0, int64_t& r0, int64_t& c1,
               int64_t& r1) {
  const double l = std::floor(b.left / size), t = std::floor(b.top / size);
  const double r = std::floor(b.right / size), d = std::floor(b.bottom / size);
  if (!(std::fabs(l) < kFarthestCell && std::fabs(t) < kFarthestCell &&
        std::fabs(r) < kFarthestCell && std::fabs(d) < kFarthestCell)) {
    return false;
  }
  c0 = static_cast<int64_t>(l), r0 = static_cast<int64_t>(t);
  c1 = static_cast<int64_t>(r), r1 = static_cast<int64_t>(d);
  return true;
}

bool touches(const ObjectBounds& a, const ObjectBounds& b) {
  return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}

}  // namespace

void LayerObject::refreshGrid() {
  if (grid_) grid_->built = false;
}

int LayerObject::findObjects(float x, float y, float width, float height,
                             Vector<MapObject*>& out) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) ||
      width < 0.0f || height < 0.0f) {
    return 0;
  }
  const ObjectBounds area{x, y, x + width, y + height};
  const std::size_t before = out.size();
  if (!grid_) grid_ = new (std::nothrow) Grid();
  Grid* grid = grid_;
  if (grid && (!grid->built || grid->objectCount != objects.size() ||
               grid->cellSize != gridCellSize)) {
    grid->built = false;
    grid->entries.clear();
    grid->wide.clear();
    grid->objectCount = objects.size();
    grid->cellSize = gridCellSize;
    try {
      grid->seen.assign(objects.size(), 0);
      if (gridCellSize > 0) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
          if (!objects[i]) continue;
          int64_t c0, r0, c1, r1;
          if (!cellRange(objectBounds(*objects[i]), gridCellSize, c0, r0, c1, r1) ||
              (c1 - c0 + 1) * (r1 - r0 + 1) > kMostCellsPerObject) {
            grid->wide.push_back(static_cast<int32_t>(i));
            continue;
          }
          for (int64_t r = r0; r <= r1; ++r) {
            for (int64_t c = c0; c <= c1; ++c) {
              grid->entries.push_back({cellKey(c, r), static_cast<int32_t>(i)});
            }
          }
        }
        std::sort(grid->entries.begin(), grid->entries.end(), [](const Grid::Entry& a, const Grid::Entry& b) {
          return a.cell < b.cell || (a.cell == b.cell && a.object < b.object);
        });
      }
      grid->built = true;
    } catch (const std::bad_alloc&) {
      grid->entries.clear();
      grid->wide.clear();
    }
  }
  int64_t c0, r0, c1, r1;
  const bool gridded = grid && grid->built && gridCellSize > 0 &&
                       cellRange(area, gridCellSize, c0, r0, c1, r1) &&
                       (c1 - c0 + 1) * (r1 - r0 + 1) <= static_cast<int64_t>(objects.size()) + 64;
  if (!gridded) {
    // Without a grid, or for an area larger than the grid helps with, every
    // object is looked at.
    for (MapObject* object : objects) {
      if (object && touches(objectBounds(*object), area)) out.push_back(object);
    }
    return static_cast<int>(out.size() - before);
  }
  if (++grid->search == 0) {
    std::fill(grid->seen.begin(), grid->seen.end(), 0);
    grid->search = 1;
  }
  grid->hits.clear();
  auto consider = [&](int32_t index) {
    if (grid->seen[static_cast<std::size_t>(index)] == grid->search) return;
    grid->seen[static_cast<std::size_t>(index)] = grid->search;
    const MapObject* object = objects[static_cast<std::size_t>(index)];
    if (object && touches(objectBounds(*object), area)) grid->hits.push_back(index);
  };
  for (int32_t index : grid->wide) consider(index);
  for (int64_t r = r0; r <= r1; ++r) {
    // The cells of one row lie together in the sorted list.
    auto from = std::lower_bound(grid->entries.begin(), grid->entries.end(), cellKey(c0, r),
                                 [](const Grid::Entry& e, int64_t key) { return e.cell < key; });
    for (; from != grid->entries.end() && from->cell <= cellKey(c1, r); ++from) consider(from->object);
  }
  // In the order of `objects`, whatever order the cells gave.
  std::sort(grid->hits.begin(), grid->hits.end());
  for (int32_t index : grid->hits) out.push_back(objects[static_cast<std::size_t>(index)]);
  return static_cast<int>(out.size() - before);
}

int LayerObject::findObjectsAt(float x, float y, Vector<MapObject*>& out) {
  const std::size_t before = out.size();
  findObjects(x, y, 0.0f, 0.0f, out);
  // Of those whose bounds hold the point, the ones it really lies on.
  const auto kept = std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(before), out.end(),
                                   [x, y](MapObject* object) { return !objectContains(*object, x, y); });
  out.erase(kept, out.end());
  return static_cast<int>(out.size() - before);
}

}  // namespace Halvex
