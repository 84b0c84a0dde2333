// Opening a face with FreeType on a budget of kit memory, its metrics, and
// rasterising its glyphs to 8-bit coverage.
#include "gfx/outline_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <new>

#include "core/memory.h"

namespace Halvex {

namespace {

// FreeType's memory interface with the bytes it holds counted against a ceiling.
struct BudgetMemory {
  // The FreeType record's user field points back at this struct, which is how budget() reaches the
  // counters from the FT_Memory that FreeType hands in. used sums memSize of every live block, so
  // any rounding by the allocator counts too.
  FT_MemoryRec_ record;
  std::size_t used;
  std::size_t limit;
};

BudgetMemory& budget(FT_Memory memory) {
  return *static_cast<BudgetMemory*>(memory->user);
}

void* budgetAlloc(FT_Memory memory, long size) {
  BudgetMemory& b = budget(memory);
  // A request bigger than what the ceiling leaves is refused: with a 48 MiB limit and 47 MiB used,
  // a 2 MiB request gets null. Zero and negative sizes get null as well.
  if (size <= 0 || static_cast<std::size_t>(size) > b.limit - b.used) return nullptr;
  void* block = memAlloc(static_cast<uint64_t>(size), MC_IMAGE);
  // Counts the allocator's block size rather than the request, so budgetFree subtracts exactly
  // what was added here.
  if (block) b.used += memSize(block);
  return block;
}

void budgetFree(FT_Memory memory, void* block) {
  if (!block) return;
  budget(memory).used -= memSize(block);
  memFree(block);
}

void* budgetRealloc(FT_Memory memory, long, long newSize, void* block) {
  BudgetMemory& b = budget(memory);
  if (!block) return budgetAlloc(memory, newSize);
  const std::size_t before = memSize(block);
  if (newSize <= 0) return nullptr;
  // Only growth is checked against the ceiling; shrinking goes straight to memRealloc. If the
  // growth is refused, the old block stays valid and stays counted.
  if (static_cast<std::size_t>(newSize) > before &&
      static_cast<std::size_t>(newSize) - before > b.limit - b.used) {
    return nullptr;
  }
  void* grown = memRealloc(block, static_cast<uint64_t>(newSize), MC_IMAGE);
  // Swaps the old block's counted size for the new one's.
  if (grown) b.used = b.used - before + memSize(grown);
  return grown;
}

FT_Memory makeBudgetMemory() {
  // The record itself comes from kit memory outside the budget; the destructor frees it through
  // memory_->user once the library is gone.
  auto* b = static_cast<BudgetMemory*>(memAlloc(sizeof(BudgetMemory), MC_IMAGE));
  if (!b) return nullptr;
  b->record.user = b;
  b->record.alloc = budgetAlloc;
  b->record.free = budgetFree;
  b->record.realloc = budgetRealloc;
  b->used = 0;
  b->limit = kFaceMemoryLimit;
  return &b->record;
}

// Rounds a 26.6 fixed-point value up to whole pixels: 64 gives (64+63)>>6 = 1, and 65 gives 2.
int wholePixels(FT_Pos value) {
  return static_cast<int>((value + 63) >> 6);
}

uint32_t bigEndian32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Whether every table the first face's directory lists lies inside the bytes:
// a file cut short, or one whose tables claim more than it holds, is refused
// before FreeType reads any table. Files that are no sfnt (other formats
// FreeType knows) are left to FreeType.
bool tablesInside(const String& bytes, const char*& why) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const uint64_t size = bytes.size();
  uint64_t directory = 0;
  const uint32_t tag = bigEndian32(data);
  // A collection keeps the offset of its first face's table directory in bytes 12 to 15, so at
  // least 16 bytes are needed to read it.
  if (tag == 0x74746366) {  // 'ttcf': a collection; its first face
    if (size < 16) {
      why = "cut short";
      return false;
    }
    directory = bigEndian32(data + 12);
  } else if (tag != 0x00010000 && tag != 0x4F54544F && tag != 0x74727565) {  // 1.0, 'OTTO', 'true'
    return true;
  }
  // The directory header is 12 bytes long, and its table count is in bytes 4 and 5. The directory
  // is followed by one 16-byte record per table, with the offset at byte 8 and the length at byte
  // 12. The sums use 64 bits, so two 32-bit values cannot overflow them.
  if (directory + 12 > size) {
    why = "cut short";
    return false;
  }
  const uint32_t tables = uint32_t{data[directory + 4]} << 8 | data[directory + 5];
  if (tables == 0) {
    why = "it has no tables";
    return false;
  }
  if (directory + 12 + uint64_t{tables} * 16 > size) {
    why = "cut short";
    return false;
  }
  for (uint32_t k = 0; k < tables; ++k) {
    const unsigned char* record = data + directory + 12 + uint64_t{k} * 16;
    const uint64_t offset = bigEndian32(record + 8);
    const uint64_t length = bigEndian32(record + 12);
    if (offset + length > size) {
      why = "cut short, or a table claims more than the file holds";
      return false;
    }
  }
  return true;
}

// No honest glyph of a face is this many times its pixel size across.
constexpr int kGlyphExtentFactor = 4;

}  // namespace

OutlineFace* OutlineFace::open(String&& bytes, int pixels, const char*& why) {
  // The size test runs first because tablesInside reads four bytes unconditionally. It also
  // explains why `why` is set here, since tablesInside never ran.
  if (bytes.size() < 4 || !tablesInside(bytes, why)) {
    if (bytes.size() < 4) why = "too short to hold a font";
    return nullptr;
  }
  why = "out of memory";
  OutlineFace* face = new (std::nothrow) OutlineFace();
  if (!face) return nullptr;
  face->bytes_ = std::move(bytes);
  face->pixels_ = pixels;
  static std::atomic<uint32_t> faces{0};
  // Pre-increment gives the first face serial 1.
  face->serial_ = ++faces;
  face->memory_ = makeBudgetMemory();
  // Each face has its own library, so every FreeType allocation for it goes through this face's
  // budget. Deleting the face on failure runs the destructor, which releases only the members
  // already set.
  if (!face->memory_ || FT_New_Library(face->memory_, &face->library_) != 0) {
    delete face;
    return nullptr;
  }
  FT_Add_Default_Modules(face->library_);
  const auto* data = reinterpret_cast<const FT_Byte*>(face->bytes_.data());
  // FreeType reads the font from bytes_ in place, so bytes_ must outlive face_. The destructor
  // releases face_ before the members are destroyed.
  const FT_Error opened = FT_New_Memory_Face(face->library_, data,
                                             static_cast<FT_Long>(face->bytes_.size()), 0,
                                             &face->face_);
  if (opened != 0) {
    why = opened == FT_Err_Out_Of_Memory ? "it needs more memory than a font may take"
                                         : "not a TrueType or OpenType font, or damaged";
    // Cleared so that the destructor does not call FT_Done_Face for a face that failed to open.
    face->face_ = nullptr;
    delete face;
    return nullptr;
  }
  FT_Face f = face->face_;
  if (!FT_IS_SCALABLE(f) || f->num_glyphs <= 0) {
    why = "it holds no outline glyphs";
    delete face;
    return nullptr;
  }
  if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixels)) != 0) {
    why = "it cannot be scaled to that size";
    delete face;
    return nullptr;
  }
  // A face's own numbers are bounded by what a glyph of this size can need.
  const int most = kGlyphExtentFactor * pixels;
  // With 16 pixels, most is 64, so ascent falls in 1..64 and line height in ascent+descent..128.
  // The lower bound of the last clamp never exceeds its upper bound, because ascent and descent
  // are each at most most.
  face->ascent_ = std::clamp(wholePixels(f->size->metrics.ascender), 1, most);
  face->descent_ = std::clamp(wholePixels(-f->size->metrics.descender), 0, most);
  face->lineHeight_ = std::clamp(wholePixels(f->size->metrics.height),
                                 face->ascent_ + face->descent_, 2 * most);
  face->hbFont_ = hb_ft_font_create_referenced(f);
  if (!face->hbFont_ || hb_font_get_face(face->hbFont_) == hb_face_get_empty()) {
    why = "its tables cannot be read for shaping";
    delete face;
    return nullptr;
  }
  // Shaping measures with the same hinted advances the glyphs are drawn with.
  hb_ft_font_set_load_flags(face->hbFont_, FT_LOAD_DEFAULT);
  return face;
}

// Teardown runs in reverse of creation. The HarfBuzz font goes before the face it references, and
// the face goes before its library. The budget record goes last, because the library's frees still
// go through it.
OutlineFace::~OutlineFace() {
  if (hbFont_) hb_font_destroy(hbFont_);
  if (face_) FT_Done_Face(face_);
  if (library_) FT_Done_Library(library_);
  if (memory_) memFree(memory_->user);
}

uint32_t OutlineFace::glyphFor(char32_t codePoint) const {
  return FT_Get_Char_Index(face_, static_cast<FT_ULong>(codePoint));
}

int32_t OutlineFace::advance(uint32_t glyph) const {
  return hb_font_get_glyph_h_advance(hbFont_, glyph);
}

const char* OutlineFace::familyName() const {
  return face_->family_name ? face_->family_name : "unnamed";
}

bool OutlineFace::render(uint32_t glyph, GlyphBitmap& bitmap) {
  bitmap = GlyphBitmap{};
  // most is 4 × pixels + 16, for example 80 at 16 pixels. The outline's size is checked before
  // rasterising, so an oversized glyph takes no bitmap memory. The bitmap's size is checked again
  // afterwards, which also covers bitmap glyphs that skip rendering.
  if (glyph >= static_cast<uint32_t>(face_->num_glyphs)) return false;
  if (FT_Load_Glyph(face_, glyph, FT_LOAD_DEFAULT) != 0) return false;
  FT_GlyphSlot slot = face_->glyph;
  const long most = static_cast<long>(kGlyphExtentFactor) * pixels_ + 16;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (wholePixels(slot->metrics.width) > most || wholePixels(slot->metrics.height) > most) {
      return false;
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
  }
  const FT_Bitmap& b = slot->bitmap;
  if (b.width > static_cast<unsigned>(most) || b.rows > static_cast<unsigned>(most)) return false;
  bitmap.width = static_cast<int>(b.width);
  bitmap.height = static_cast<int>(b.rows);
  bitmap.left = slot->bitmap_left;
  bitmap.top = slot->bitmap_top;
  // A glyph without ink, such as a space, succeeds with no coverage.
  if (b.width == 0 || b.rows == 0) return true;
  // Coverage points into FreeType's glyph slot, so it stays valid only until this face loads
  // another glyph.
  if (b.pixel_mode == FT_PIXEL_MODE_GRAY && b.num_grays == 256 && b.pitch > 0) {
    bitmap.coverage = b.buffer;
    bitmap.pitch = b.pitch;
    return true;
  }
  if (b.pixel_mode != FT_PIXEL_MODE_MONO || b.pitch <= 0) return false;
  // An embedded 1-bit strike: each bit becomes full or no coverage.
  try {
    converted_.assign(static_cast<std::size_t>(b.width) * b.rows, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (unsigned y = 0; y < b.rows; ++y) {
    for (unsigned x = 0; x < b.width; ++x) {
      // Bits run most significant first: x = 10 reads byte 1 of the row with mask 0x80 >> 2 =
      // 0x20.
      const bool on = b.buffer[y * static_cast<unsigned>(b.pitch) + x / 8] & (0x80 >> (x % 8));
      converted_[y * b.width + x] = on ? 255 : 0;
    }
  }
  bitmap.coverage = converted_.data();
  bitmap.pitch = static_cast<int>(b.width);
  return true;
}

}  // namespace Halvex
