/*
 * Picks the marker text for a colour by comparing it with the two current colours, and draws that
 * text glyph by glyph into a newly allocated one-plane picture.
 */
#include "colour/swatch_labels.h"

#include <cstring>

#include "colour/colours.h"
#include "platform/farheap.h"
#include "platform/little_endian.h"
#include "ui/glyphs.h"
#include "ui/message_table.h"

namespace {
constexpr int kGlyphSize = 8;
}  // namespace

const char* SwatchLabel(uint16_t colour) {
  const bool fore = colour == ForegroundColour();
  const bool back = colour == BackgroundColour();
  // Tested first, or a colour that is both would be labelled as the foreground only.
  if (fore && back) return MessageText(kMsgForeBack);
  if (fore) return MessageText(kMsgFore);
  if (back) return MessageText(kMsgBack);
  return nullptr;
}

uint8_t* SwatchLabelPicture(uint16_t colour) {
  const char* label = SwatchLabel(colour);
  const size_t length = label ? std::strlen(label) : 0;
  if (length == 0) return nullptr;
  // One byte of glyph per character and row: the picture's rows are the glyphs side by side.
  const auto bytes = static_cast<uint32_t>(4 + kGlyphSize * length);
  // Four characters take 4 + 8 * 4 = 36 bytes, and the size words below hold 31 and 7, the width
  // and height less one.
  auto* picture = static_cast<uint8_t*>(farheap::Allocate(bytes));
  if (!picture) return nullptr;
  Put16(picture, static_cast<uint16_t>(kGlyphSize * length - 1));
  Put16(picture + 2, kGlyphSize - 1);
  for (int row = 0; row < kGlyphSize; ++row)
    for (size_t c = 0; c < length; ++c)
      picture[4 + row * length + c] = kCp437Glyphs[static_cast<uint8_t>(label[c])][row];
  return picture;
}
