// Cutting text into runs of one face and one direction, and shaping each run.
#include "gfx/text_shaping.h"

#include <hb.h>

#include <new>

#include "gfx/outline_face.h"
#include "tool/utf8.h"

namespace Halvex {

namespace {

enum class Flow : uint8_t { Neutral, LeftToRight, RightToLeft, Control };

// How a character takes part in the line's direction.
Flow flowOf(char32_t c) {
  // C0 and C1 control characters take no part in direction, except tab, which counts as a neutral
  // blank.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return c == '\t' ? Flow::Neutral : Flow::Control;
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  const hb_unicode_general_category_t category = hb_unicode_general_category(unicode, c);
  // Digits are tested before the script lookup because their script gives no direction; this keeps
  // them left to right even between right-to-left runs.
  if (category == HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER) return Flow::LeftToRight;
  const hb_direction_t d = hb_script_get_horizontal_direction(hb_unicode_script(unicode, c));
  if (d == HB_DIRECTION_RTL) return Flow::RightToLeft;
  if (d == HB_DIRECTION_LTR) return Flow::LeftToRight;
  return Flow::Neutral;  // common and inherited scripts
}

bool isMark(char32_t c) {
  const auto category = hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
  return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
         category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
         category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

using CharInfo = ShapingChar;

Flow flowAt(const CharInfo& c) {
  return static_cast<Flow>(c.flow);
}

// Falls back to face 0 when no face has a glyph, so that face's placeholder shows the character.
int faceFor(const FaceChain& chain, char32_t c, int previousFace) {
  // A mark stays with its base where that face can show it.
  if (previousFace >= 0 && isMark(c) && chain.faces[previousFace]->glyphFor(c) != 0) {
    return previousFace;
  }
  for (int k = 0; k < chain.count; ++k) {
    if (chain.faces[k]->glyphFor(c) != 0) return k;
  }
  return 0;
}

// Neutral characters take right to left only between two right-to-left ones.
void resolveNeutrals(Vector<CharInfo>& chars) {
  // The line reads left to right, so neutrals at the very start have left to right before them.
  Flow before = Flow::LeftToRight;
  for (std::size_t i = 0; i < chars.size();) {
    if (flowAt(chars[i]) != Flow::Neutral) {
      // Control characters are passed over without changing `before`, so a control between two
      // right-to-left characters does not split them.
      if (flowAt(chars[i]) != Flow::Control) before = flowAt(chars[i]);
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < chars.size() && flowAt(chars[end]) == Flow::Neutral) ++end;
    // A neutral stretch at the end of the text, or one followed by a control, counts as having
    // left to right after it.
    const Flow after = end < chars.size() && flowAt(chars[end]) != Flow::Control
                           ? flowAt(chars[end])
                           : Flow::LeftToRight;
    // For example, R N N R makes both neutrals right to left, while R N L or R N at the end makes
    // the neutral left to right.
    const Flow taken = before == Flow::RightToLeft && after == Flow::RightToLeft
                           ? Flow::RightToLeft
                           : Flow::LeftToRight;
    for (; i < end; ++i) chars[i].flow = static_cast<uint8_t>(taken);
  }
}

}  // namespace

// Shapes the characters from `first` up to `endByte` in `first`'s face and direction, and appends
// the glyphs after everything already in `out`.
bool TextShaper::shapeRun(const FaceChain& chain, std::string_view text, const CharInfo& first,
                          uint32_t endByte, ShapedText& out) {
  hb_buffer_t* buffer = buffer_;
  hb_buffer_clear_contents(buffer);
  hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  // The whole text goes in as context, and only the run's bytes are shaped, so clusters are byte
  // offsets into the full text.
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()),
                     first.start, static_cast<int>(endByte - first.start));
  const bool rtl = flowAt(first) == Flow::RightToLeft;
  hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  // Direction is set first, so the guess fills in only script and language.
  hb_buffer_guess_segment_properties(buffer);
  OutlineFace& face = *chain.faces[first.face];
  hb_shape(face.shaper(), buffer, nullptr, 0);
  // A failed allocation inside HarfBuzz leaves no glyphs to read, so the run and the whole shaping
  // fail.
  if (!hb_buffer_allocation_successful(buffer)) return false;
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
  for (unsigned i = 0; i < count; ++i) {
    // For a right-to-left buffer HarfBuzz returns glyphs in visual order, so adding advances left
    // to right places them correctly; `x` adds each glyph's own offset to the pen.
    out.glyphs.push_back(ShapedGlyph{info[i].codepoint, info[i].cluster,
                                     out.width + position[i].x_offset, position[i].y_offset,
                                     position[i].x_advance, first.face, rtl});
    out.width += position[i].x_advance;
  }
  return true;
}

// If creation fails, the buffer reports failed allocation, and shape checks for that before doing
// anything else.
TextShaper::TextShaper() : buffer_(hb_buffer_create()) {}

TextShaper::~TextShaper() {
  hb_buffer_destroy(buffer_);
}

bool TextShaper::shape(const FaceChain& chain, std::string_view text, ShapedText& out) {
  out.glyphs.clear();
  out.width = 0;
  out.atlasGlyphs.clear();
  // Shaping anew invalidates any cached atlas lookups: UINT32_MAX is taken as a generation that
  // matches no atlas.
  out.atlasGeneration = UINT32_MAX;
  // With no faces there is no face 0 to fall back on, so nothing is shaped.
  if (chain.count == 0 || !hb_buffer_allocation_successful(buffer_)) return false;
  try {
    Vector<CharInfo>& chars = chars_;
    chars.clear();
    // A character takes at least one byte, so text.size() entries are always enough.
    chars.reserve(text.size());
    int previousFace = -1;
    for (std::size_t pos = 0; pos < text.size();) {
      char32_t c = 0;
      std::size_t length = utf8Decode(text, pos, c);
      if (length == 0) length = 1;  // U+FFFD, which the first face's placeholder shows
      const Flow flow = flowOf(c);
      // A tab is looked up as a blank because that is how it is drawn; controls get face 0 but are
      // never shaped.
      const int face = flow == Flow::Control ? 0 : faceFor(chain, c == '\t' ? U' ' : c, previousFace);
      chars.push_back(CharInfo{static_cast<uint32_t>(pos), static_cast<uint8_t>(length),
                               static_cast<uint8_t>(flow), static_cast<uint8_t>(face)});
      // A mark after a control still follows the face of the character before the control.
      if (flow != Flow::Control) previousFace = face;
      pos += length;
    }
    resolveNeutrals(chars);
    out.glyphs.reserve(text.size());
    for (std::size_t i = 0; i < chars.size();) {
      if (flowAt(chars[i]) == Flow::Control) {
        ++i;
        continue;
      }
      // A tab is shaped as a run of its own: one blank of the first face.
      if (text[chars[i].start] == '\t') {
        const uint32_t blank = chain.faces[0]->glyphFor(U' ');
        const int32_t advance = chain.faces[0]->advance(blank);
        out.glyphs.push_back(ShapedGlyph{blank, chars[i].start, out.width, 0, advance, 0, false});
        out.width += advance;
        ++i;
        continue;
      }
      // A run grows while flow and face match and stops before a tab; since controls have their
      // own flow, they end runs too.
      std::size_t end = i + 1;
      while (end < chars.size() && chars[end].flow == chars[i].flow &&
             chars[end].face == chars[i].face && text[chars[end].start] != '\t') {
        ++end;
      }
      // The run ends where the next character starts, or at the end of the text.
      const uint32_t endByte = end < chars.size() ? chars[end].start : static_cast<uint32_t>(text.size());
      if (!shapeRun(chain, text, chars[i], endByte, out)) {
        out.glyphs.clear();
        out.width = 0;
        return false;
      }
      i = end;
    }
    return true;
  } catch (const std::bad_alloc&) {
    out.glyphs.clear();
    out.width = 0;
    return false;
  }
}

}  // namespace Halvex
