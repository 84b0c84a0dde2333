// The glyph cache of an outline font and the cache of its shaped texts.
#include "gfx/outline_font.h"

#include <new>

namespace Halvex {

namespace {

uint64_t textHash(std::string_view text) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// Mixes the face count and each face's serial in order, so the same faces in a different order
// give another key.
uint64_t chainKeyOf(const FaceChain& chain) {
  uint64_t key = static_cast<uint64_t>(chain.count);
  for (int k = 0; k < chain.count; ++k) key = key * 1000003u + chain.faces[k]->serial();
  return key;
}

}  // namespace

ShapedText* ShapeCache::get(TextShaper& shaper, const FaceChain& chain, std::string_view text) {
  if (text.size() > kLongestText) {
    // The result lives in scratch_ and is overwritten by the next long text.
    return shaper.shape(chain, text, scratch_) ? &scratch_ : nullptr;
  }
  const uint64_t hash = textHash(text);
  const uint64_t chainKey = chainKeyOf(chain);
  ++clock_;
  Entry* oldest = &entries_[0];
  for (Entry& e : entries_) {
    if (e.used && e.hash == hash && e.chainKey == chainKey &&
        std::string_view(e.text.data(), e.text.size()) == text) {
      e.lastUse = clock_;
      ++hits;
      return &e.shaped;
    }
    // Picks the first unused entry, or else the least recently used one, as the slot to refill on
    // a miss.
    if (!e.used || (oldest->used && e.lastUse < oldest->lastUse)) oldest = &e;
  }
  ++misses;
  Entry& e = *oldest;
  // Marked unused before refilling, so a failed copy or shaping leaves the entry free rather than
  // stale.
  e.used = false;
  try {
    e.text.assign(text.data(), text.size());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!shaper.shape(chain, text, e.shaped)) return nullptr;
  e.hash = hash;
  e.chainKey = chainKey;
  e.lastUse = clock_;
  e.used = true;
  return &e.shaped;
}

void ShapeCache::clear() {
  for (Entry& e : entries_) e.used = false;
}

const AtlasGlyph* OutlineFont::glyph(OutlineFace& from, uint32_t glyphId) {
  // The face serial fills the high 32 bits and the glyph id the low ones.
  const uint64_t key = uint64_t{from.serial()} << 32 | glyphId;
  if (const AtlasGlyph* found = atlas.find(key)) return found;
  GlyphBitmap bitmap;
  if (!from.render(glyphId, bitmap)) bitmap = GlyphBitmap{};
  return atlas.add(key, bitmap);
}

}  // namespace Halvex
