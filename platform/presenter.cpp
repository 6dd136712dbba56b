// From planes to a frame of RGB pixels.
//
// A byte column of video memory is one 32-bit word: the four plane bytes of eight pixels.
// The colour index of pixel k (bit 7 - k of each byte) is the plane bits put side by side.
// Rather than pick bits per pixel, each plane byte is spread through one table into a
// 32-bit value that holds pixel k's bit in nibble k (bit 4k); the four spread planes,
// shifted by their plane number and ORed, give all eight colour indices at once, one per
// nibble. The colours come from a table made for this frame: index -> palette register ->
// DAC register -> 8-bit RGB (video_bios::ScreenColours), widened to 256 entries of two
// pixels, so each byte of the nibbles stores two frame pixels with one lookup.
//
// The mouse pointer is never in video memory. It is composed afterwards on the finished
// frame, over the 16 x 16 pixels at (position - hot spot) that lie on the screen: the
// screen mask is ANDed with each pixel's colour index (a 0 bit makes it 0) and the cursor
// mask XORed (a 1 bit flips all four bits), as the mouse driver does on the planes.
#include "platform/presenter.h"

#include <bit>
#include <cstring>

#include "platform/mouse.h"
#include "platform/vga.h"
#include "platform/video_bios.h"

namespace presenter {
namespace {

// Byte -> its eight bits in nibbles 0..7, bit 7 (the leftmost pixel) in nibble 0.
struct SpreadTable {
  uint32_t nibbles[256];
};

constexpr SpreadTable MakeSpreadTable() {
  SpreadTable table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    uint32_t spread = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if (byte & (0x80u >> k)) spread |= 1u << (4 * k);
    }
    table.nibbles[byte] = spread;
  }
  return table;
}

constexpr SpreadTable kSpread = MakeSpreadTable();

// The eight colour indices of one plane word, pixel k in nibble k.
inline uint32_t ColourNibbles(uint32_t word) {
  return kSpread.nibbles[word & 0xFF] | (kSpread.nibbles[(word >> 8) & 0xFF] << 1) |
         (kSpread.nibbles[(word >> 16) & 0xFF] << 2) | (kSpread.nibbles[word >> 24] << 3);
}

void ComposePointer(uint32_t* rgb, const uint32_t colours[16]) {
  const mouse::PointerShape& shape = mouse::CurrentShape();
  int16_t px = 0, py = 0;
  mouse::CurrentPosition(&px, &py);
  const int left = px - shape.hot_x, top = py - shape.hot_y;
  for (int r = 0; r < 16; ++r) {
    const int y = top + r;
    if (y < 0 || y >= kFrameHeight) continue;
    for (int c = 0; c < 16; ++c) {
      const int x = left + c;
      if (x < 0 || x >= kFrameWidth) continue;
      const unsigned bit = 0x8000u >> c;
      unsigned index = vga::PixelAt(x, y);
      if (!(shape.screen_mask[r] & bit)) index = 0;
      if (shape.cursor_mask[r] & bit) index ^= 15;
      rgb[y * kFrameWidth + x] = colours[index];
    }
  }
}

}  // namespace

void RenderFrame(uint32_t* rgb, bool with_pointer) {
  if (!rgb) return;
  uint32_t colours[16];
  video_bios::ScreenColours(colours);
  // Two neighbouring pixels (one byte of the nibbles) -> their two frame colours.
  uint64_t pairs[256];
  for (unsigned i = 0; i < 256; ++i) {
    pairs[i] = colours[i & 15] | (uint64_t{colours[i >> 4]} << 32);
  }
  const uint32_t* words = vga::PlaneWords();
  constexpr int kWordsPerFrame = kFrameWidth / 8 * kFrameHeight;
  for (int i = 0; i < kWordsPerFrame; ++i) {
    const uint32_t nibbles = ColourNibbles(words[i]);
    const uint64_t out[4] = {pairs[nibbles & 0xFF], pairs[(nibbles >> 8) & 0xFF],
                             pairs[(nibbles >> 16) & 0xFF], pairs[nibbles >> 24]};
    // The low half of a pair is the left pixel; the frame is stored in the host's order.
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(rgb + 8 * i, out, sizeof out);
    } else {
      for (int k = 0; k < 4; ++k) {
        rgb[8 * i + 2 * k] = static_cast<uint32_t>(out[k]);
        rgb[8 * i + 2 * k + 1] = static_cast<uint32_t>(out[k] >> 32);
      }
    }
  }
  if (with_pointer && mouse::PointerVisible()) ComposePointer(rgb, colours);
}

}  // namespace presenter
