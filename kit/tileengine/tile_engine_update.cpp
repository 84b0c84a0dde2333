// Updating a level: autoscroll, tile animations and the update callbacks.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/main.h"
#include "gfx/image.h"
#include "gfx/image_mgr.h"
#include "tileengine/layer.h"
#include "tileengine/tile_engine.h"
#include "tileengine/tile_engine_pimpl.h"
#include "tileengine/tile_set.h"

namespace Halvex {

namespace {

// The distance after which a repeating layer looks the same again along one
// axis, or 0 when it does not repeat there.
double repeatPeriod(const Layer& layer, bool horizontal) {
  if (!(layer.flags & (horizontal ? LF_REPEAT_X : LF_REPEAT_Y))) return 0.0;
  if (layer.getType() == LT_IMAGE) {
    Main* main = Main::Current();
    ImageMgr* images = main ? main->getImageMgr() : nullptr;
    Image* image = images ? images->get(static_cast<const LayerImage&>(layer).image) : nullptr;
    if (!image) return 0.0;
    return horizontal ? image->getWidth() : image->getHeight();
  }
  if (layer.getType() != LT_TILE) return 0.0;
  const auto& tiles = static_cast<const LayerTile&>(layer);
  return horizontal ? static_cast<double>(tiles.mapWidth) * tiles.cellWidth
                    : static_cast<double>(tiles.mapHeight) * tiles.cellHeight;
}

// Moves one axis of autoscroll. A repeating layer keeps its distance within
// one period, so it never loses precision; a non-zero maximum offset stops it.
float scrolled(float distance, float speed, double seconds, double period, int32_t maxOffset) {
  double moved = static_cast<double>(distance) + static_cast<double>(speed) * seconds;
  if (!std::isfinite(moved)) return distance;
  if (period > 0.0) moved = std::fmod(moved, period);
  if (maxOffset > 0) moved = std::fmax(-maxOffset, std::fmin(moved, static_cast<double>(maxOffset)));
  return static_cast<float>(moved);
}

int64_t frameLength(const TileAnimation& animation, std::size_t frame) {
  return frame < animation.durations.size() && animation.durations[frame] > 0
             ? animation.durations[frame]
             : 0;
}

// Plays an animation on by `ms` milliseconds, looping. A frame stays for its
// whole duration: it gives way only once more time than that has passed.
// Frames without a positive duration are passed over.
void advance(TileAnimation& animation, int64_t ms) {
  const std::size_t frames = animation.frames.size();
  if (frames == 0) return;
  int64_t cycle = 0;
  for (std::size_t i = 0; i < frames; ++i) cycle += frameLength(animation, i);
  if (cycle <= 0) return;
  if (animation.current < 0 || static_cast<std::size_t>(animation.current) >= frames) {
    animation.current = 0;
    animation.elapsedMs = 0;
  }
  // A whole cycle brings the animation back to where it was, so the time
  // left to walk is below one cycle plus the current frame.
  auto current = static_cast<std::size_t>(animation.current);
  const int64_t shown = std::clamp<int64_t>(animation.elapsedMs, 0, frameLength(animation, current));
  int64_t elapsed = shown + ms % cycle;
  while (elapsed > frameLength(animation, current) || frameLength(animation, current) == 0) {
    elapsed -= frameLength(animation, current);
    current = (current + 1) % frames;
  }
  animation.current = static_cast<int32_t>(current);
  animation.elapsedMs = static_cast<int32_t>(elapsed);
}

bool updated(const Layer& layer) {
  return (layer.flags & LF_UPDATE) && !(layer.flags & LF_PAUSED);
}

}  // namespace

void TileEngine::update(double seconds) {
  PIMPL& p = *impl();
  if (!(seconds > 0.0) || !std::isfinite(seconds)) return;
  for (Layer* layer : p.layers) {
    if (!layer || !updated(*layer) || !(layer->flags & LF_AUTOSCROLL)) continue;
    layer->scrollX = scrolled(layer->scrollX, layer->speedX, seconds, repeatPeriod(*layer, true),
                              layer->maxOffsetX);
    layer->scrollY = scrolled(layer->scrollY, layer->speedY, seconds, repeatPeriod(*layer, false),
                              layer->maxOffsetY);
  }

  // Animations count whole milliseconds; the time is kept in nanoseconds, so
  // that many short updates add up exactly, and the fraction of a millisecond
  // waits for the next update.
  const double ns = std::round(seconds * 1.0e9);
  int64_t ms = 0;
  if (ns >= 9.0e18) {
    ms = INT64_MAX / 1000000;
    p.drawing.pendingNs = 0;
  } else {
    const int64_t total = p.drawing.pendingNs + static_cast<int64_t>(ns);
    ms = total / 1000000;
    p.drawing.pendingNs = total % 1000000;
  }
  if (ms > 0) {
    for (TileSet* tileSet : p.tileSets) {
      if (!tileSet) continue;
      for (auto& entry : tileSet->animations) advance(entry.second, ms);
    }
  }

  // Slots are read again on every turn: a callback may change them.
  for (std::size_t slot = 0; slot < p.layers.size(); ++slot) {
    Layer* layer = p.layers[slot];
    if (layer && updated(*layer) && layer->update) layer->update(*layer, layer->callbackData);
  }
}

}  // namespace Halvex
