/*
 * Frees each object the layer holds, since the layer owns them.
 */
#include "tileengine/layer.h"

namespace Halvex {

LayerObject::~LayerObject() {
  for (MapObject* object : objects) delete object;
  objects.clear();
}

}  // namespace Halvex
