// VGA memory and the registers of the 16-colour planar mode.
//
// How a CPU access becomes plane bits
// -----------------------------------
// Video memory is 65536 addresses of four planes. Each address is one 32-bit word, plane p
// in byte p (bits 8p..8p+7), so the four bytes a single CPU access touches are one load
// and one store.
//
// A read of address a loads the latches with the whole word and returns the byte of the
// plane named by read map select. A write goes through three steps, all on whole words:
//
//   1. The CPU data becomes a word. Write mode 0 repeats the byte in all four planes
//      (byte * 01010101h). Write mode 2 turns the colour in bits 0..3 into FFh in the planes
//      whose colour bit is set and 00h in the others. Write mode 1 stores the latches.
//   2. The bit mask chooses, bit by bit, between that data and the latches:
//      (data & bit_mask) | (latches & ~bit_mask). This is how the program changes single
//      pixels of a byte: it reads the byte first, so the latches hold the old pixels.
//   3. The map mask chooses the planes that receive the result; the other planes keep
//      what they held.
//
// The register writes store the masks already expanded to 32 bits (a bit mask of 0Fh
// becomes 0F0F0F0Fh, a map mask of 0101b becomes 00FF00FFh), so steps 2 and 3 are a few
// AND/OR operations per access. Nothing else of the adapter (rotate, set/reset, the
// logical functions, read mode 1) is used by the program, so none of it is emulated.
//
// The string moves (ReadBytes, WriteBytes, FillBytes) are where the time goes: the canvas
// and the windows copy whole plane rows through the map mask with the bit mask at FFh. In
// that case step 2 vanishes and the loop is one masked merge per byte. The latches are
// constant during a string write (only reads load them), so for any other bit mask the
// latch part of step 2 is computed once before the loop. Offsets wrap at 64 KiB like a
// segment offset, so a count that runs past the end of the segment continues at offset 0.
// On x86 the two hot loops (the plain write and the read) take sixteen bytes a step with
// SSE2; the scalar loops after them finish the rest and are the whole path elsewhere.
#include "platform/vga.h"

#include <cstring>

#include "platform/cpu_features.h"
#include "platform/zero_fill.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The wider paths, compiled for their instruction sets and chosen at run time.
#define TSYE_VGA_X86 1
#include <immintrin.h>
#else
#define TSYE_VGA_X86 0
#endif

namespace vga {
namespace {

constexpr uint32_t kOffsetMask = kPlaneBytes - 1;

// The graphics controller's mode register (index 5): bits 0..1 the write mode, bit 3 the read
// mode (1: colour compare, not emulated).
struct ModeRegister {
  uint8_t value = 0;
  uint8_t WriteMode() const { return value & 3; }
  uint8_t ReadMode() const { return (value >> 3) & 1; }
  void SetWriteMode(uint8_t mode) { value = static_cast<uint8_t>((value & ~3u) | (mode & 3u)); }
};

// Graphics controller indices.
enum GraphicsIndex : uint8_t {
  kSetReset = 0,
  kEnableSetReset = 1,
  kDataRotate = 3,  // bits 0..2 rotate count, bits 3..4 logical function
  kReadMapSelect = 4,
  kGraphicsMode = 5,
  kBitMask = 8,
};

// The registers start in the state of a mode set (map mask 15, read map 0, write mode 0,
// bit mask FFh), so the adapter works before anyone calls Reset.
struct State {
  uint32_t latches = 0;
  // Register values as the program wrote them and their expanded forms.
  uint8_t map_mask = 15;
  uint32_t map_mask_word = 0xFFFFFFFFu;  // FFh in the bytes of the enabled planes
  uint8_t read_map = 0;
  unsigned read_shift = 0;  // 8 * read_map
  ModeRegister mode;
  uint8_t bit_mask = 0xFF;
  uint32_t bit_mask_word = 0xFFFFFFFFu;  // bit_mask repeated in all four bytes
  uint8_t sequencer_index = 0;
  uint8_t graphics_index = 0;
  uint64_t change_count = 0;
  // Uses of what the adapter does not emulate, for the whole run (a mode set does not clear it).
  uint64_t unemulated_uses = 0;
};

State state;
// Video memory: one word per address, plane p in byte p. Kept out of `state` so that it
// is zero-initialised storage rather than initialised data.
uint32_t video_memory[kPlaneBytes];

constexpr uint32_t Repeat(uint8_t byte) { return byte * 0x01010101u; }

// Planes whose bit is set in `bits` (bit p = plane p) as FFh bytes of a word.
constexpr uint32_t ExpandPlaneBits(unsigned bits) {
  return ((bits & 1) ? 0x000000FFu : 0) | ((bits & 2) ? 0x0000FF00u : 0) |
         ((bits & 4) ? 0x00FF0000u : 0) | ((bits & 8) ? 0xFF000000u : 0);
}

constexpr uint32_t kColourWords[16] = {
    ExpandPlaneBits(0),  ExpandPlaneBits(1),  ExpandPlaneBits(2),  ExpandPlaneBits(3),
    ExpandPlaneBits(4),  ExpandPlaneBits(5),  ExpandPlaneBits(6),  ExpandPlaneBits(7),
    ExpandPlaneBits(8),  ExpandPlaneBits(9),  ExpandPlaneBits(10), ExpandPlaneBits(11),
    ExpandPlaneBits(12), ExpandPlaneBits(13), ExpandPlaneBits(14), ExpandPlaneBits(15)};

uint8_t CurrentWriteMode() { return state.mode.WriteMode(); }

// A mode value asking for write mode 3 or read mode 1 is counted as it is set.
void SetMode(uint8_t value) {
  state.mode.value = value;
  if (state.mode.WriteMode() == 3 || state.mode.ReadMode() == 1) ++state.unemulated_uses;
}

// Step 1 and 2 of a write: the word that the enabled planes receive.
uint32_t WriteResult(uint8_t value) {
  uint32_t data;
  switch (CurrentWriteMode()) {
    case 1:
      return state.latches;
    case 2:
      data = kColourWords[value & 15];
      break;
    default:  // 0, and 3, which needs set/reset and is not emulated
      data = Repeat(value);
      break;
  }
  return (data & state.bit_mask_word) | (state.latches & ~state.bit_mask_word);
}

void StoreWord(uint32_t offset, uint32_t result) {
  uint32_t& word = video_memory[offset & kOffsetMask];
  word = (word & ~state.map_mask_word) | (result & state.map_mask_word);
}

// WriteBytes for one run that does not cross the end of the segment.
void WriteRun(uint32_t* words, const uint8_t* source, size_t count) {
  const uint32_t keep = ~state.map_mask_word;
  const uint32_t enabled = state.map_mask_word;
  const uint8_t mode = CurrentWriteMode();
  if (mode == 0 && state.bit_mask == 0xFF) {
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen CPU bytes at a time: each byte repeated into the four bytes of its word by
    // two rounds of unpacking with itself, then merged under the map mask.
    const __m128i enabled_v = _mm_set1_epi32(static_cast<int>(enabled));
    auto merge = [&](uint32_t* at, __m128i data) {
      __m128i* slot = reinterpret_cast<__m128i*>(at);
      const __m128i old = _mm_loadu_si128(slot);
      _mm_storeu_si128(
          slot, _mm_or_si128(_mm_andnot_si128(enabled_v, old), _mm_and_si128(data, enabled_v)));
    };
    for (; i + 16 <= count; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
      const __m128i low = _mm_unpacklo_epi8(bytes, bytes);
      const __m128i high = _mm_unpackhi_epi8(bytes, bytes);
      merge(words + i, _mm_unpacklo_epi16(low, low));
      merge(words + i + 4, _mm_unpackhi_epi16(low, low));
      merge(words + i + 8, _mm_unpacklo_epi16(high, high));
      merge(words + i + 12, _mm_unpackhi_epi16(high, high));
    }
#endif
    for (; i < count; ++i) words[i] = (words[i] & keep) | (Repeat(source[i]) & enabled);
    return;
  }
  if (mode == 1) {
    const uint32_t stored = state.latches & enabled;
    for (size_t i = 0; i < count; ++i) words[i] = (words[i] & keep) | stored;
    return;
  }
  const uint32_t data_bits = state.bit_mask_word & enabled;
  const uint32_t latched = state.latches & ~state.bit_mask_word & enabled;
  if (mode == 2) {
    for (size_t i = 0; i < count; ++i) {
      words[i] = (words[i] & keep) | (kColourWords[source[i] & 15] & data_bits) | latched;
    }
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    words[i] = (words[i] & keep) | (Repeat(source[i]) & data_bits) | latched;
  }
}

void FillRun(uint32_t* words, uint8_t value, size_t count) {
  const uint32_t keep = ~state.map_mask_word;
  const uint32_t stored = WriteResult(value) & state.map_mask_word;
  for (size_t i = 0; i < count; ++i) words[i] = (words[i] & keep) | stored;
}

void ReadRun(const uint32_t* words, uint8_t* dest, size_t count) {
  const unsigned shift = state.read_shift;
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen words at a time: the selected plane's byte shifted down and the four vectors
  // packed into sixteen bytes (the values are 0..255, so the saturating packs are exact).
  const __m128i count_v = _mm_cvtsi32_si128(static_cast<int>(shift));
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  auto plane = [&](size_t at) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + at));
    return _mm_and_si128(_mm_srl_epi32(w, count_v), low_byte);
  };
  for (; i + 16 <= count; i += 16) {
    const __m128i first = _mm_packs_epi32(plane(i), plane(i + 4));
    const __m128i second = _mm_packs_epi32(plane(i + 8), plane(i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), _mm_packus_epi16(first, second));
  }
#endif
  for (; i < count; ++i) dest[i] = static_cast<uint8_t>(words[i] >> shift);
}

// The row transfers: the four plane rows side by side (word i gets byte i of plane p in byte
// p) and taken apart again, for a block of screen rows. The map mask does not matter here
// (each plane is written whole in turn), only write mode 0 and a bit mask of FFh, which the
// callers check.
//
// Each path moves 16, 32 or 64 bytes a plane a step along a row; a last partial step is done
// again from the row's end backwards, overlapping the one before (its words come out the same
// twice), by a 4-byte step when at most four words are left, and rows shorter than a step go
// to the next narrower path. The widest path the processor has is chosen once at start; the
// tests narrow the choice to check each path.

// `rows` screen rows of `count` bytes a plane: row r's words kBytesPerRow after those of
// row r - 1, its bytes of plane p steps[p] after those of the row above. Reads leave planes
// that are not wanted null; writes give every plane (zero rows for the ones a picture lacks).
template <typename Byte>
struct PlaneBlock {
  Byte* planes[4];
  size_t steps[4];
  size_t count;
  int rows;
};
using SourceBlock = PlaneBlock<const uint8_t>;
using TargetBlock = PlaneBlock<uint8_t>;

// The plane pointers moved on to the next row, null staying null.
template <typename Byte>
[[gnu::always_inline]] inline void NextRow(Byte* planes[4], const size_t steps[4]) {
  for (int p = 0; p < 4; ++p)
    if (planes[p]) planes[p] += steps[p];
}

// A plane pointer advanced to a step, null staying null.
[[gnu::always_inline]] inline uint8_t* At(uint8_t* plane, size_t i) {
  return plane ? plane + i : nullptr;
}

void InterleavePlain(uint32_t* words, const SourceBlock& block) {
  const uint8_t* p[4] = {block.planes[0], block.planes[1], block.planes[2], block.planes[3]};
  for (int r = 0; r < block.rows; ++r, words += kBytesPerRow) {
    for (size_t i = 0; i < block.count; ++i) {
      words[i] = p[0][i] | (uint32_t{p[1][i]} << 8) | (uint32_t{p[2][i]} << 16) |
                 (uint32_t{p[3][i]} << 24);
    }
    NextRow(p, block.steps);
  }
}

void DeinterleavePlain(const uint32_t* words, const TargetBlock& block) {
  uint8_t* p[4] = {block.planes[0], block.planes[1], block.planes[2], block.planes[3]};
  for (int r = 0; r < block.rows; ++r, words += kBytesPerRow) {
    for (int plane = 0; plane < 4; ++plane) {
      if (!p[plane]) continue;
      for (size_t i = 0; i < block.count; ++i) {
        p[plane][i] = static_cast<uint8_t>(words[i] >> (8 * plane));
      }
    }
    NextRow(p, block.steps);
  }
}

#if defined(__SSE2__)
// Sixteen words from bytes i.. of the planes: two rounds of unpacking, the bytes of planes 0
// and 1 (2 and 3) into pairs, the pairs into words.
[[gnu::always_inline]] inline void Interleave16(uint32_t* words, const uint8_t* const p[4],
                                                size_t i) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[0] + i));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[1] + i));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[2] + i));
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[3] + i));
  const __m128i ab_low = _mm_unpacklo_epi8(a, b), ab_high = _mm_unpackhi_epi8(a, b);
  const __m128i cd_low = _mm_unpacklo_epi8(c, d), cd_high = _mm_unpackhi_epi8(c, d);
  __m128i* out = reinterpret_cast<__m128i*>(words + i);
  _mm_storeu_si128(out, _mm_unpacklo_epi16(ab_low, cd_low));
  _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(ab_low, cd_low));
  _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(ab_high, cd_high));
  _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(ab_high, cd_high));
}

// Four words from bytes i.. of the planes, for the last few words of a row.
[[gnu::always_inline]] inline void Interleave4(uint32_t* words, const uint8_t* const p[4],
                                               size_t i) {
  __m128i v[4];
  for (int plane = 0; plane < 4; ++plane) {
    int32_t bytes;
    std::memcpy(&bytes, p[plane] + i, sizeof bytes);
    v[plane] = _mm_cvtsi32_si128(bytes);
  }
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(words + i),
      _mm_unpacklo_epi16(_mm_unpacklo_epi8(v[0], v[1]), _mm_unpacklo_epi8(v[2], v[3])));
}

void InterleaveSse2(uint32_t* words, const SourceBlock& block) {
  const size_t count = block.count;
  if (count < 16) return InterleavePlain(words, block);
  const uint8_t* p[4] = {block.planes[0], block.planes[1], block.planes[2], block.planes[3]};
  for (int r = 0; r < block.rows; ++r, words += kBytesPerRow) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) Interleave16(words, p, i);
    if (count - i > 4) {
      Interleave16(words, p, count - 16);
    } else if (i < count) {
      Interleave4(words, p, count - 4);
    }
    NextRow(p, block.steps);
  }
}

// Sixteen words to bytes i.. of the wanted planes: each plane's byte shifted down and packed
// (the values are 0..255, so the saturating packs are exact).
[[gnu::always_inline]] inline void Deinterleave16Sse2(const uint32_t* words, uint8_t* const p[4],
                                                      size_t i) {
  const __m128i* in = reinterpret_cast<const __m128i*>(words + i);
  const __m128i w[4] = {_mm_loadu_si128(in), _mm_loadu_si128(in + 1), _mm_loadu_si128(in + 2),
                        _mm_loadu_si128(in + 3)};
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  for (int plane = 0; plane < 4; ++plane) {
    if (!p[plane]) continue;
    __m128i bytes[4];
    for (int k = 0; k < 4; ++k) bytes[k] = _mm_and_si128(_mm_srli_epi32(w[k], 8 * plane), low_byte);
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(p[plane] + i),
        _mm_packus_epi16(_mm_packs_epi32(bytes[0], bytes[1]), _mm_packs_epi32(bytes[2], bytes[3])));
  }
}

void DeinterleaveSse2(const uint32_t* words, const TargetBlock& block) {
  const size_t count = block.count;
  if (count < 16) return DeinterleavePlain(words, block);
  uint8_t* p[4] = {block.planes[0], block.planes[1], block.planes[2], block.planes[3]};
  for (int r = 0; r < block.rows; ++r, words += kBytesPerRow) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) Deinterleave16Sse2(words, p, i);
    if (i < count) Deinterleave16Sse2(words, p, count - 16);
    NextRow(p, block.steps);
  }
}
#endif

#if TSYE_VGA_X86
// Sixteen words: each group of four shuffled to (plane 0 of the four, plane 1, plane 2,
// plane 3), then the four groups transposed as 4 x 4 dwords.
[[gnu::always_inline, gnu::target("ssse3")]] inline void Deinterleave16(const uint32_t* words,
                                                                        uint8_t* const p[4],
                                                                        size_t i) {
  const __m128i by_plane = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m128i* in = reinterpret_cast<const __m128i*>(words + i);
  const __m128i s0 = _mm_shuffle_epi8(_mm_loadu_si128(in), by_plane);
  const __m128i s1 = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), by_plane);
  const __m128i s2 = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), by_plane);
  const __m128i s3 = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), by_plane);
  const __m128i t0 = _mm_unpacklo_epi32(s0, s1), t1 = _mm_unpackhi_epi32(s0, s1);
  const __m128i t2 = _mm_unpacklo_epi32(s2, s3), t3 = _mm_unpackhi_epi32(s2, s3);
  const __m128i planes[4] = {_mm_unpacklo_epi64(t0, t2), _mm_unpackhi_epi64(t0, t2),
                             _mm_unpacklo_epi64(t1, t3), _mm_unpackhi_epi64(t1, t3)};
  for (int plane = 0; plane < 4; ++plane) {
    if (p[plane]) _mm_storeu_si128(reinterpret_cast<__m128i*>(p[plane] + i), planes[plane]);
  }
}

// Four words to bytes i.. of the wanted planes, for the last few words of a row.
[[gnu::always_inline, gnu::target("ssse3")]] inline void Deinterleave4(const uint32_t* words,
                                                                       uint8_t* const p[4],
                                                                       size_t i) {
  const __m128i by_plane = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m128i v =
      _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i)), by_plane);
  const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(v));
  const auto high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
  const uint32_t planes[4] = {static_cast<uint32_t>(low), static_cast<uint32_t>(low >> 32),
                              static_cast<uint32_t>(high), static_cast<uint32_t>(high >> 32)};
  for (int plane = 0; plane < 4; ++plane) {
    if (p[plane]) std::memcpy(p[plane] + i, &planes[plane], sizeof planes[plane]);
  }
}

[[gnu::target("ssse3")]] void DeinterleaveSsse3(const uint32_t* words, const TargetBlock& block) {
  const size_t count = block.count;
  if (count < 16) return DeinterleavePlain(words, block);
  uint8_t* p[4] = {block.planes[0], block.planes[1], block.planes[2], block.planes[3]};
  for (int r = 0; r < block.rows; ++r, words += kBytesPerRow) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) Deinterleave16(words, p, i);
    if (count - i > 4) {
      Deinterleave16(words, p, count - 16);
    } else if (i < count) {
      Deinterleave4(words, p, count - 4);
    }
    NextRow(p, block.steps);
  }
}

// Thirty-two bytes a plane: the dwords of each plane first put in the order the in-lane
// unpacks leave them in (0, 2, 4, 6 in the low lane, 1, 3, 5, 7 in the high one), so that
// the four results come out as words 0-7, 8-15, 16-23 and 24-31.
[[gnu::always_inline, gnu::target("avx2")]] inline void Interleave32(uint32_t* words,
                                                                     const uint8_t* const p[4],
                                                                     size_t i) {
  const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  __m256i v[4];
  for (int plane = 0; plane < 4; ++plane) {
    v[plane] = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[plane] + i)), order);
  }
  const __m256i ab_low = _mm256_unpacklo_epi8(v[0], v[1]),
                ab_high = _mm256_unpackhi_epi8(v[0], v[1]);
  const __m256i cd_low = _mm256_unpacklo_epi8(v[2], v[3]),
                cd_high = _mm256_unpackhi_epi8(v[2], v[3]);
  __m256i* out = reinterpret_cast<__m256i*>(words + i);
  _mm256_storeu_si256(out, _mm256_unpacklo_epi16(ab_low, cd_low));
  _mm256_storeu_si256(out + 1, _mm256_unpackhi_epi16(ab_low, cd_low));
  _mm256_storeu_si256(out + 2, _mm256_unpacklo_epi16(ab_high, cd_high));
  _mm256_storeu_si256(out + 3, _mm256_unpackhi_epi16(ab_high, cd_high));
}

[[gnu::target("avx2")]] void InterleaveAvx2(uint32_t* words, const SourceBlock& block) {
  const size_t count = block.count;
  if (count < 32) return InterleaveSse2(words, block);
  const uint8_t* p[4] = {block.planes[0], block.planes[1], block.planes[2], block.planes[3]};
  for (int r = 0; r < block.rows; ++r, words += kBytesPerRow) {
    size_t i = 0;
    for (; i + 32 <= count; i += 32) Interleave32(words, p, i);
    if (count - i > 16) {
      Interleave32(words, p, count - 32);
    } else if (count - i > 4) {
      Interleave16(words, p, count - 16);
    } else if (i < count) {
      Interleave4(words, p, count - 4);
    }
    NextRow(p, block.steps);
  }
}

// Thirty-two words: each group of eight shuffled within its lanes as in the 16-word step and
// its dwords paired across the lanes, so that it holds 8 bytes of plane 0, then of planes 1, 2
// and 3; then the four groups transposed as 4 x 4 qwords.
[[gnu::always_inline, gnu::target("avx2")]] inline void Deinterleave32(const uint32_t* words,
                                                                       uint8_t* const p[4],
                                                                       size_t i) {
  const __m256i by_plane = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0,
                                            4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i* in = reinterpret_cast<const __m256i*>(words + i);
  const __m256i pairs = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  __m256i s[4];
  for (int g = 0; g < 4; ++g) {
    s[g] = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(_mm256_loadu_si256(in + g), by_plane),
                                       pairs);
  }
  const __m256i a = _mm256_unpacklo_epi64(s[0], s[1]), b = _mm256_unpacklo_epi64(s[2], s[3]);
  const __m256i c = _mm256_unpackhi_epi64(s[0], s[1]), d = _mm256_unpackhi_epi64(s[2], s[3]);
  const __m256i planes[4] = {
      _mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(c, d, 0x20),
      _mm256_permute2x128_si256(a, b, 0x31), _mm256_permute2x128_si256(c, d, 0x31)};
  for (int plane = 0; plane < 4; ++plane) {
    if (p[plane]) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p[plane] + i), planes[plane]);
  }
}

[[gnu::target("avx2")]] void DeinterleaveAvx2(const uint32_t* words, const TargetBlock& block) {
  const size_t count = block.count;
  if (count < 32) return DeinterleaveSsse3(words, block);
  uint8_t* p[4] = {block.planes[0], block.planes[1], block.planes[2], block.planes[3]};
  for (int r = 0; r < block.rows; ++r, words += kBytesPerRow) {
    size_t i = 0;
    for (; i + 32 <= count; i += 32) Deinterleave32(words, p, i);
    if (count - i > 16) {
      Deinterleave32(words, p, count - 32);
    } else if (count - i > 4) {
      Deinterleave16(words, p, count - 16);
    } else if (i < count) {
      Deinterleave4(words, p, count - 4);
    }
    NextRow(p, block.steps);
  }
}

#define TSYE_VGA_AVX512 "avx512f,avx512bw,avx512vbmi"

// Byte indices for the byte permutes of the AVX-512 steps (in the two-source ones bit 6
// chooses the second source).
struct PermuteTables {
  // 64 words: byte 0 of 32 words, then byte 1 (planes 0 and 1); or bytes 2 and 3.
  alignas(64) uint8_t deinterleave[2][64];
  // 16 words to the four planes' 16 bytes, a plane to a 128-bit lane.
  alignas(64) uint8_t words_to_lanes[64];
};

constexpr PermuteTables MakePermuteTables() {
  PermuteTables t{};
  for (int k = 0; k < 64; ++k) {
    t.deinterleave[0][k] = static_cast<uint8_t>(4 * (k % 32) + k / 32);
    t.deinterleave[1][k] = static_cast<uint8_t>(4 * (k % 32) + k / 32 + 2);
    t.words_to_lanes[k] = static_cast<uint8_t>(4 * (k % 16) + k / 16);
  }
  return t;
}

constexpr PermuteTables kPermutes = MakePermuteTables();

// Three instructions written as their masked forms with every bit of the mask set: the plain
// intrinsics' undefined sources trip GCC 12's uninitialised-value warning.
// Two 256-bit halves of `a` and two of `b` (vshufi64x2).
template <int kHalves>
[[gnu::always_inline, gnu::target(TSYE_VGA_AVX512)]] inline __m512i Halves(__m512i a, __m512i b) {
  return _mm512_mask_shuffle_i64x2(a, static_cast<__mmask8>(0xFF), a, b, kHalves);
}
// The bytes of `v` in the order of `indices` (vpermb).
[[gnu::always_inline, gnu::target(TSYE_VGA_AVX512)]] inline __m512i PermuteBytes(__m512i indices,
                                                                                 __m512i v) {
  return _mm512_mask_permutexvar_epi8(v, ~__mmask64{0}, indices, v);
}
// One 128-bit lane of `v` (vextracti32x4).
template <int kLane>
[[gnu::always_inline, gnu::target(TSYE_VGA_AVX512)]] inline __m128i Lane(__m512i v) {
  return _mm512_mask_extracti32x4_epi32(_mm_setzero_si128(), static_cast<__mmask8>(0xF), v, kLane);
}

// Sixty-four words: bytes 0 and 1 (2 and 3) of each half of the words picked into one
// register, then the halves of the two registers put together for each plane.
[[gnu::always_inline, gnu::target(TSYE_VGA_AVX512)]] inline void Deinterleave64(
    const uint32_t* words, uint8_t* const p[4], size_t i, __m512i low_planes, __m512i high_planes) {
  const uint32_t* in = words + i;
  const __m512i w0 = _mm512_loadu_si512(in), w1 = _mm512_loadu_si512(in + 16);
  const __m512i w2 = _mm512_loadu_si512(in + 32), w3 = _mm512_loadu_si512(in + 48);
  if (p[0] || p[1]) {
    const __m512i first = _mm512_permutex2var_epi8(w0, low_planes, w1);
    const __m512i second = _mm512_permutex2var_epi8(w2, low_planes, w3);
    if (p[0]) _mm512_storeu_si512(p[0] + i, Halves<0x44>(first, second));
    if (p[1]) _mm512_storeu_si512(p[1] + i, Halves<0xEE>(first, second));
  }
  if (p[2] || p[3]) {
    const __m512i first = _mm512_permutex2var_epi8(w0, high_planes, w1);
    const __m512i second = _mm512_permutex2var_epi8(w2, high_planes, w3);
    if (p[2]) _mm512_storeu_si512(p[2] + i, Halves<0x44>(first, second));
    if (p[3]) _mm512_storeu_si512(p[3] + i, Halves<0xEE>(first, second));
  }
}

// Sixteen words permuted into the four planes' sixteen bytes, one plane a lane.
[[gnu::always_inline, gnu::target(TSYE_VGA_AVX512)]] inline void Deinterleave16Lanes(
    const uint32_t* words, uint8_t* const p[4], size_t i, __m512i words_to_lanes) {
  const __m512i v = PermuteBytes(words_to_lanes, _mm512_loadu_si512(words + i));
  auto store = [&](int plane, __m128i lane) {
    if (p[plane]) _mm_storeu_si128(reinterpret_cast<__m128i*>(p[plane] + i), lane);
  };
  store(0, Lane<0>(v));
  store(1, Lane<1>(v));
  store(2, Lane<2>(v));
  store(3, Lane<3>(v));
}

[[gnu::target(TSYE_VGA_AVX512)]] void DeinterleaveAvx512(const uint32_t* words,
                                                         const TargetBlock& block) {
  const size_t count = block.count;
  if (count < 64) return DeinterleaveAvx2(words, block);
  const __m512i low_planes = _mm512_load_si512(kPermutes.deinterleave[0]);
  const __m512i high_planes = _mm512_load_si512(kPermutes.deinterleave[1]);
  const __m512i words_to_lanes = _mm512_load_si512(kPermutes.words_to_lanes);
  uint8_t* p[4] = {block.planes[0], block.planes[1], block.planes[2], block.planes[3]};
  for (int r = 0; r < block.rows; ++r, words += kBytesPerRow) {
    size_t i = 0;
    for (; i + 64 <= count; i += 64) Deinterleave64(words, p, i, low_planes, high_planes);
    if (count - i > 16) {
      Deinterleave64(words, p, count - 64, low_planes, high_planes);
    } else if (count - i > 4) {
      Deinterleave16Lanes(words, p, count - 16, words_to_lanes);
    } else if (i < count) {
      Deinterleave4(words, p, count - 4);
    }
    NextRow(p, block.steps);
  }
}
#endif

using InterleaveFunction = void (*)(uint32_t*, const SourceBlock&);
using DeinterleaveFunction = void (*)(const uint32_t*, const TargetBlock&);

struct RowFunctions {
  InterleaveFunction interleave;
  DeinterleaveFunction deinterleave;
};

// The functions of a path, or of the next narrower one this build has.
RowFunctions FunctionsOf(RowPath path) {
  switch (path) {
#if TSYE_VGA_X86
    case RowPath::kAvx512:
      // The 64-byte interleave measured slower than the 32-byte one (its wider stores to video
      // memory cross more cache lines), so this path differs only in its reads.
      return {InterleaveAvx2, DeinterleaveAvx512};
    case RowPath::kAvx2:
      return {InterleaveAvx2, DeinterleaveAvx2};
    case RowPath::kSsse3:
      return {InterleaveSse2, DeinterleaveSsse3};
#endif
#if defined(__SSE2__)
    case RowPath::kSse2:
      return {InterleaveSse2, DeinterleaveSse2};
#endif
    default:
      return {InterleavePlain, DeinterleavePlain};
  }
}

RowPath WidestRowPath() {
#if TSYE_VGA_X86
  if (cpu_features::HasAvx512Vbmi()) return RowPath::kAvx512;
  if (cpu_features::HasAvx2()) return RowPath::kAvx2;
  if (cpu_features::HasSsse3()) return RowPath::kSsse3;
#endif
#if defined(__SSE2__)
  return RowPath::kSse2;
#else
  return RowPath::kPlain;
#endif
}

// The plain loops until the choice below is made, for anything that runs before it.
RowPath row_path = RowPath::kPlain;
RowFunctions row_functions = {InterleavePlain, DeinterleavePlain};
const RowPath kWidestRowPath = [] {
  const RowPath widest = WidestRowPath();
  row_path = widest;
  row_functions = FunctionsOf(widest);
  return widest;
}();

// Calls run(first_offset, index_into_caller_buffer, length) for the pieces of
// [offset, offset + count) split at the end of the segment.
template <typename Run>
void ForEachRun(uint32_t offset, size_t count, Run run) {
  offset &= kOffsetMask;
  size_t done = 0;
  while (done < count) {
    size_t length = count - done;
    size_t room = kPlaneBytes - offset;
    if (length > room) length = room;
    run(offset, done, length);
    done += length;
    offset = 0;
  }
}

}  // namespace

void OutPort(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C4:
      state.sequencer_index = value;
      break;
    case 0x3C5:
      if (state.sequencer_index == 2) SetMapMask(value);
      break;
    case 0x3CE:
      state.graphics_index = value;
      break;
    case 0x3CF:
      switch (state.graphics_index) {
        case kReadMapSelect:
          SetReadMap(value);
          break;
        case kGraphicsMode:
          SetMode(value);
          break;
        case kBitMask:
          SetBitMask(value);
          break;
        case kSetReset:
        case kEnableSetReset:
        case kDataRotate:
          // Zero is what a mode set leaves there; anything else changes writes in a way the
          // adapter does not emulate.
          if (value != 0) ++state.unemulated_uses;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

uint8_t InPort(uint16_t port) {
  switch (port) {
    case 0x3C4:
      return state.sequencer_index;
    case 0x3C5:
      return state.sequencer_index == 2 ? state.map_mask : 0;
    case 0x3CE:
      return state.graphics_index;
    case 0x3CF:
      switch (state.graphics_index) {
        case kReadMapSelect:
          return state.read_map;
        case kGraphicsMode:
          return state.mode.value;
        case kBitMask:
          return state.bit_mask;
        default:
          return 0;
      }
    default:
      return 0xFF;  // an unconnected port reads as all ones
  }
}

void SetMapMask(uint8_t mask) {
  state.map_mask = mask & 15;
  state.map_mask_word = ExpandPlaneBits(mask & 15);
}

void SetReadMap(uint8_t plane) {
  state.read_map = plane & 3;
  state.read_shift = 8u * state.read_map;
}

void SetWriteMode(uint8_t mode) {
  state.mode.SetWriteMode(mode);
  if (state.mode.WriteMode() == 3) ++state.unemulated_uses;
}

void SetBitMask(uint8_t mask) {
  state.bit_mask = mask;
  state.bit_mask_word = Repeat(mask);
}

void ResetRegisters() {
  SetMapMask(15);
  SetReadMap(0);
  state.mode = ModeRegister{};
  SetBitMask(0xFF);
}

uint8_t MapMask() { return state.map_mask; }
uint8_t ReadMap() { return state.read_map; }
uint8_t WriteMode() { return CurrentWriteMode(); }
uint8_t BitMask() { return state.bit_mask; }

uint8_t Read(uint32_t offset) {
  state.latches = video_memory[offset & kOffsetMask];
  return static_cast<uint8_t>(state.latches >> state.read_shift);
}

void Write(uint32_t offset, uint8_t value) {
  StoreWord(offset, WriteResult(value));
  ++state.change_count;
}

void ReadBytes(uint32_t offset, uint8_t* dest, size_t count) {
  if (count == 0 || !dest) return;
  ForEachRun(offset, count, [&](uint32_t first, size_t at, size_t length) {
    ReadRun(video_memory + first, dest + at, length);
  });
  state.latches = video_memory[(offset + count - 1) & kOffsetMask];
}

void WriteBytes(uint32_t offset, const uint8_t* source, size_t count) {
  if (count == 0 || !source) return;
  ForEachRun(offset, count, [&](uint32_t first, size_t at, size_t length) {
    WriteRun(video_memory + first, source + at, length);
  });
  ++state.change_count;
}

namespace {

// Rows longer than this (more than a screen row has) go the single-plane way.
constexpr size_t kLongestPlaneRow = 4 * kBytesPerRow;
const uint8_t kZeroRow[kLongestPlaneRow] = {};

// Whether `rows` rows of `count` bytes from `offset`, kBytesPerRow apart, all lie before the
// end of the segment, so that no row wraps.
bool BlockInsideSegment(uint32_t offset, size_t count, int rows) {
  return (offset & kOffsetMask) + size_t{kBytesPerRow} * static_cast<size_t>(rows - 1) + count <=
         kPlaneBytes;
}

}  // namespace

void WritePlaneRows(uint32_t offset, const uint8_t* const planes[4], size_t count) {
  WritePlaneBlock(offset, planes, 0, count, 1);
}

void ReadPlaneRows(uint32_t offset, uint8_t* const planes[4], size_t count) {
  ReadPlaneBlock(offset, planes, 0, count, 1);
}

void WritePlaneBlock(uint32_t offset, const uint8_t* const planes[4], size_t stride, size_t count,
                     int rows) {
  if (rows <= 0) return;
  const bool plain = CurrentWriteMode() == 0 && state.bit_mask == 0xFF;
  if (!plain || count == 0 || count > kLongestPlaneRow) {
    for (int r = 0; r < rows; ++r) {
      const size_t down = static_cast<size_t>(r) * stride;
      const uint32_t at = offset + static_cast<uint32_t>(r) * kBytesPerRow;
      for (int p = 0; p < 4; ++p) {
        SetMapMask(static_cast<uint8_t>(1u << p));
        if (planes[p]) {
          WriteBytes(at, planes[p] + down, count);
        } else {
          FillBytes(at, 0, count);
        }
      }
    }
    return;
  }
  SourceBlock block = {{}, {}, count, rows};
  for (int p = 0; p < 4; ++p) {
    block.planes[p] = planes[p] ? planes[p] : kZeroRow;
    block.steps[p] = planes[p] ? stride : 0;
  }
  const InterleaveFunction interleave = row_functions.interleave;
  if (BlockInsideSegment(offset, count, rows)) {
    interleave(video_memory + (offset & kOffsetMask), block);
  } else {
    // One row at a time, each split at the end of the segment.
    for (int r = 0; r < rows; ++r) {
      ForEachRun(offset + static_cast<uint32_t>(r) * kBytesPerRow, count,
                 [&](uint32_t first, size_t at, size_t length) {
                   const SourceBlock run = {{block.planes[0] + at, block.planes[1] + at,
                                             block.planes[2] + at, block.planes[3] + at},
                                            {},
                                            length,
                                            1};
                   interleave(video_memory + first, run);
                 });
      NextRow(block.planes, block.steps);
    }
  }
  SetMapMask(8);
  state.change_count += static_cast<uint64_t>(rows);
}

void ReadPlaneBlock(uint32_t offset, uint8_t* const planes[4], size_t stride, size_t count,
                    int rows) {
  if (!planes || count == 0 || rows <= 0) return;
  int last = -1;
  for (int p = 0; p < 4; ++p)
    if (planes[p]) last = p;
  if (last < 0) return;
  TargetBlock block = {{planes[0], planes[1], planes[2], planes[3]}, {}, count, rows};
  for (int p = 0; p < 4; ++p) block.steps[p] = planes[p] ? stride : 0;
  const DeinterleaveFunction deinterleave = row_functions.deinterleave;
  if (BlockInsideSegment(offset, count, rows)) {
    deinterleave(video_memory + (offset & kOffsetMask), block);
  } else {
    for (int r = 0; r < rows; ++r) {
      ForEachRun(offset + static_cast<uint32_t>(r) * kBytesPerRow, count,
                 [&](uint32_t first, size_t at, size_t length) {
                   const TargetBlock run = {{At(block.planes[0], at), At(block.planes[1], at),
                                             At(block.planes[2], at), At(block.planes[3], at)},
                                            {},
                                            length,
                                            1};
                   deinterleave(video_memory + first, run);
                 });
      NextRow(block.planes, block.steps);
    }
  }
  SetReadMap(static_cast<uint8_t>(last));
  const uint32_t last_row = offset + static_cast<uint32_t>(rows - 1) * kBytesPerRow;
  state.latches = video_memory[(last_row + count - 1) & kOffsetMask];
}

RowPath LimitRowPath(RowPath widest) {
  row_path = widest < kWidestRowPath ? widest : kWidestRowPath;
  row_functions = FunctionsOf(row_path);
  return row_path;
}

void FillBytes(uint32_t offset, uint8_t value, size_t count) {
  if (count == 0) return;
  ForEachRun(offset, count, [&](uint32_t first, size_t, size_t length) {
    FillRun(video_memory + first, value, length);
  });
  ++state.change_count;
}

uint8_t PixelAt(int x, int y) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
  uint32_t word = video_memory[y * kBytesPerRow + (x >> 3)];
  // Bit 7 - (x & 7) of every plane byte, gathered into bits 0..3.
  word = (word >> (7 - (x & 7))) & 0x01010101u;
  return static_cast<uint8_t>((word | (word >> 7) | (word >> 14) | (word >> 21)) & 15);
}

void SetPixelDirect(int x, int y, uint8_t colour) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  uint32_t& word = video_memory[y * kBytesPerRow + (x >> 3)];
  const uint32_t bit = Repeat(static_cast<uint8_t>(0x80u >> (x & 7)));
  word = (word & ~bit) | (kColourWords[colour & 15] & bit);
  ++state.change_count;
}

const uint32_t* PlaneWords() { return video_memory; }
uint32_t* MutablePlaneWords() { return video_memory; }

uint64_t ChangeCount() { return state.change_count; }
void MarkChanged() { ++state.change_count; }

uint64_t UnemulatedUseCount() { return state.unemulated_uses; }
void ClearUnemulatedUseCount() { state.unemulated_uses = 0; }

void Reset() {
  ZeroFill(video_memory, sizeof video_memory);
  state.latches = 0;
  state.sequencer_index = 0;
  state.graphics_index = 0;
  ResetRegisters();
  ++state.change_count;
}

}  // namespace vga
