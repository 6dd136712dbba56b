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

#include "platform/cpu_features.h"
#include "platform/mouse.h"
#include "platform/vga.h"
#include "platform/video_bios.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TSYE_PRESENTER_AVX2 1
#include <immintrin.h>
#else
#define TSYE_PRESENTER_AVX2 0
#endif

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

constexpr int kWordsPerFrame = kFrameWidth / 8 * kFrameHeight;

// The colours of the frame: index -> 0x00RRGGBB.
void FrameColours(uint32_t colours[16]) { video_bios::ScreenColours(colours); }

void RenderPlain(uint32_t* rgb, const uint32_t colours[16]) {
  // Two neighbouring pixels (one byte of the nibbles) -> their two frame colours.
  uint64_t pairs[256];
  for (unsigned i = 0; i < 256; ++i) {
    pairs[i] = colours[i & 15] | (uint64_t{colours[i >> 4]} << 32);
  }
  const uint32_t* words = vga::PlaneWords();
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
}

#if TSYE_PRESENTER_AVX2
// Eight words (64 pixels) a step. Each plane byte's two nibbles are spread into pixel pairs
// by byte shuffles through the plain path's table, and the planes put side by side give the
// same nibbles as there; the nibbles become one colour index per byte; three byte shuffles look up
// blue, green and red of all 32 indices of a register at once, and unpacking puts them together as
// 0x00RRGGBB pixels, which a lane swap puts back into the order of the words.
struct ChannelTables {
  __m256i blue, green, red;
};

// The pixels of two words in each register half (32 indices) stored as 0x00RRGGBB: the first
// word of each half at `low` and `high`, the second right after it.
__attribute__((target("avx2"))) inline void StoreIndices(const ChannelTables& tables,
                                                         __m256i indices, uint32_t* low,
                                                         uint32_t* high) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i b = _mm256_shuffle_epi8(tables.blue, indices);
  const __m256i g = _mm256_shuffle_epi8(tables.green, indices);
  const __m256i r = _mm256_shuffle_epi8(tables.red, indices);
  const __m256i bg_low = _mm256_unpacklo_epi8(b, g), bg_high = _mm256_unpackhi_epi8(b, g);
  const __m256i r_low = _mm256_unpacklo_epi8(r, zero), r_high = _mm256_unpackhi_epi8(r, zero);
  const __m256i p0 = _mm256_unpacklo_epi16(bg_low, r_low);
  const __m256i p1 = _mm256_unpackhi_epi16(bg_low, r_low);
  const __m256i p2 = _mm256_unpacklo_epi16(bg_high, r_high);
  const __m256i p3 = _mm256_unpackhi_epi16(bg_high, r_high);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(low), _mm256_permute2x128_si256(p0, p1, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(low + 8), _mm256_permute2x128_si256(p2, p3, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(high), _mm256_permute2x128_si256(p0, p1, 0x31));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(high + 8),
                      _mm256_permute2x128_si256(p2, p3, 0x31));
}

// Per word, the four planes' bytes of one pixel pair (bits 0 and 4) side by side into one
// byte: plane p's bits moved up by p, as the plain path ORs the spread planes.
__attribute__((target("avx2"))) inline __m256i PairByte(__m256i planes, __m256i byte_mask) {
  const __m256i combined = _mm256_or_si256(
      _mm256_or_si256(planes, _mm256_srli_epi32(planes, 7)),
      _mm256_or_si256(_mm256_srli_epi32(planes, 14), _mm256_srli_epi32(planes, 21)));
  return _mm256_and_si256(combined, byte_mask);
}

__attribute__((target("avx2"))) void RenderVector(uint32_t* rgb, const uint32_t colours[16]) {
  alignas(32) uint8_t blue[32], green[32], red[32];
  for (int i = 0; i < 32; ++i) {
    blue[i] = static_cast<uint8_t>(colours[i & 15]);
    green[i] = static_cast<uint8_t>(colours[i & 15] >> 8);
    red[i] = static_cast<uint8_t>(colours[i & 15] >> 16);
  }
  ChannelTables tables;
  tables.blue = _mm256_load_si256(reinterpret_cast<const __m256i*>(blue));
  tables.green = _mm256_load_si256(reinterpret_cast<const __m256i*>(green));
  tables.red = _mm256_load_si256(reinterpret_cast<const __m256i*>(red));
  const __m256i byte_mask = _mm256_set1_epi32(0xFF);
  const __m256i nibble_mask = _mm256_set1_epi8(0x0F);
  // A plane's nibble of four pixels -> the bits of its first two pixels (bits 0 and 4) and
  // of its last two, as the spread table has them.
  alignas(32) uint8_t first[32], second[32];
  for (int i = 0; i < 32; ++i) {
    const uint32_t spread = kSpread.nibbles[(i & 15) << 4];  // the nibble as pixels 0..3
    first[i] = static_cast<uint8_t>(spread);
    second[i] = static_cast<uint8_t>(spread >> 8);
  }
  const __m256i first_pair = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
  const __m256i second_pair = _mm256_load_si256(reinterpret_cast<const __m256i*>(second));
  const uint32_t* words = vga::PlaneWords();
  for (int i = 0; i < kWordsPerFrame; i += 8) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(w, 4), nibble_mask);
    const __m256i low = _mm256_and_si256(w, nibble_mask);
    const __m256i nibbles = _mm256_or_si256(
        _mm256_or_si256(
            PairByte(_mm256_shuffle_epi8(first_pair, high), byte_mask),
            _mm256_slli_epi32(PairByte(_mm256_shuffle_epi8(second_pair, high), byte_mask), 8)),
        _mm256_or_si256(
            _mm256_slli_epi32(PairByte(_mm256_shuffle_epi8(first_pair, low), byte_mask), 16),
            _mm256_slli_epi32(PairByte(_mm256_shuffle_epi8(second_pair, low), byte_mask), 24)));
    // Even pixels in the low nibbles, odd ones in the high: one index per byte, in order.
    const __m256i even = _mm256_and_si256(nibbles, nibble_mask);
    const __m256i odd = _mm256_and_si256(_mm256_srli_epi32(nibbles, 4), nibble_mask);
    uint32_t* out = rgb + 8 * i;
    // Words 0, 1 | 4, 5 and 2, 3 | 6, 7.
    StoreIndices(tables, _mm256_unpacklo_epi8(even, odd), out, out + 32);
    StoreIndices(tables, _mm256_unpackhi_epi8(even, odd), out + 16, out + 48);
  }
}
#endif

bool HasAvx2() {
#if TSYE_PRESENTER_AVX2
  return cpu_features::HasAvx2();
#else
  return false;
#endif
}

void Render(bool vector, uint32_t* rgb, bool with_pointer) {
  if (!rgb) return;
  uint32_t colours[16];
  FrameColours(colours);
#if TSYE_PRESENTER_AVX2
  if (vector) {
    RenderVector(rgb, colours);
  } else {
    RenderPlain(rgb, colours);
  }
#else
  (void)vector;
  RenderPlain(rgb, colours);
#endif
  if (with_pointer && mouse::PointerVisible()) ComposePointer(rgb, colours);
}

}  // namespace

bool VectorPathAvailable() {
  static const bool available = HasAvx2();
  return available;
}

void RenderFrame(uint32_t* rgb, bool with_pointer) {
  Render(VectorPathAvailable(), rgb, with_pointer);
}

void RenderFrameBy(Path path, uint32_t* rgb, bool with_pointer) {
  Render(path == Path::kVector && VectorPathAvailable(), rgb, with_pointer);
}

}  // namespace presenter
