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

#include "platform/zero_fill.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TSYE_VGA_SSSE3 1
#include <tmmintrin.h>
#else
#define TSYE_VGA_SSSE3 0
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

// The four plane rows side by side: word i gets byte i of plane p in byte p. The map mask
// does not matter here (each plane is written whole in turn), only write mode 0 and a bit
// mask of FFh, which the callers check.
void InterleaveRun(uint32_t* words, const uint8_t* const planes[4], size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= count; i += 16) {
    auto load = [&](int p) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[p] + i));
    };
    const __m128i p0 = load(0), p1 = load(1), p2 = load(2), p3 = load(3);
    const __m128i low01 = _mm_unpacklo_epi8(p0, p1), high01 = _mm_unpackhi_epi8(p0, p1);
    const __m128i low23 = _mm_unpacklo_epi8(p2, p3), high23 = _mm_unpackhi_epi8(p2, p3);
    __m128i* out = reinterpret_cast<__m128i*>(words + i);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(low01, low23));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low01, low23));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high01, high23));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high01, high23));
    // The last block ends at the row's end, overlapping the one before: its words come out
    // the same twice, and no byte is left to the slow loop.
    if (i + 16 < count && i + 32 > count) i = count - 32;
  }
#endif
  for (; i < count; ++i) {
    words[i] = planes[0][i] | (uint32_t{planes[1][i]} << 8) | (uint32_t{planes[2][i]} << 16) |
               (uint32_t{planes[3][i]} << 24);
  }
}

#if TSYE_VGA_SSSE3
// Sixteen words a step with byte shuffles: each group of four words shuffled to (plane 0 of
// the four, plane 1, plane 2, plane 3), then the four groups transposed as 4 x 4 dwords. The
// last block overlaps the one before, ending at the row's end. Rows of at least sixteen.
__attribute__((target("ssse3"))) size_t DeinterleaveShuffled(const uint32_t* words,
                                                             uint8_t* const planes[4],
                                                             size_t count) {
  if (count < 16) return 0;
  const __m128i by_plane = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  uint8_t* const p0 = planes[0];
  uint8_t* const p1 = planes[1];
  uint8_t* const p2 = planes[2];
  uint8_t* const p3 = planes[3];
  for (size_t i = 0;; i += 16) {
    if (i + 16 > count) i = count - 16;
    const __m128i* in = reinterpret_cast<const __m128i*>(words + i);
    const __m128i s0 = _mm_shuffle_epi8(_mm_loadu_si128(in), by_plane);
    const __m128i s1 = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), by_plane);
    const __m128i s2 = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), by_plane);
    const __m128i s3 = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), by_plane);
    const __m128i t0 = _mm_unpacklo_epi32(s0, s1), t1 = _mm_unpackhi_epi32(s0, s1);
    const __m128i t2 = _mm_unpacklo_epi32(s2, s3), t3 = _mm_unpackhi_epi32(s2, s3);
    if (p0) _mm_storeu_si128(reinterpret_cast<__m128i*>(p0 + i), _mm_unpacklo_epi64(t0, t2));
    if (p1) _mm_storeu_si128(reinterpret_cast<__m128i*>(p1 + i), _mm_unpackhi_epi64(t0, t2));
    if (p2) _mm_storeu_si128(reinterpret_cast<__m128i*>(p2 + i), _mm_unpacklo_epi64(t1, t3));
    if (p3) _mm_storeu_si128(reinterpret_cast<__m128i*>(p3 + i), _mm_unpackhi_epi64(t1, t3));
    if (i + 16 == count) return count;
  }
}

const bool kShuffles = __builtin_cpu_supports("ssse3");
#endif

// Each plane that is wanted taken out of the same words in one pass.
void DeinterleaveRun(const uint32_t* words, uint8_t* const planes[4], size_t count) {
  size_t i = 0;
#if TSYE_VGA_SSSE3
  if (kShuffles) i = DeinterleaveShuffled(words, planes, count);
#endif
#if defined(__SSE2__)
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  for (; i + 16 <= count; i += 16) {
    const __m128i* in = reinterpret_cast<const __m128i*>(words + i);
    const __m128i w0 = _mm_loadu_si128(in), w1 = _mm_loadu_si128(in + 1);
    const __m128i w2 = _mm_loadu_si128(in + 2), w3 = _mm_loadu_si128(in + 3);
    auto plane = [&](__m128i w, int shift) {
      return _mm_and_si128(_mm_srli_epi32(w, shift), low_byte);
    };
    auto store = [&](int p, int shift) {
      const __m128i first = _mm_packs_epi32(plane(w0, shift), plane(w1, shift));
      const __m128i second = _mm_packs_epi32(plane(w2, shift), plane(w3, shift));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[p] + i), _mm_packus_epi16(first, second));
    };
    if (planes[0]) store(0, 0);
    if (planes[1]) store(1, 8);
    if (planes[2]) store(2, 16);
    if (planes[3]) store(3, 24);
    if (i + 16 < count && i + 32 > count) i = count - 32;  // an overlapping last block
  }
#endif
  for (int p = 0; p < 4; ++p) {
    if (!planes[p]) continue;
    for (size_t j = i; j < count; ++j) planes[p][j] = static_cast<uint8_t>(words[j] >> (8 * p));
  }
}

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

void WritePlaneRows(uint32_t offset, const uint8_t* const planes[4], size_t count) {
  static const uint8_t kZeros[4 * kBytesPerRow] = {};
  const bool plain = CurrentWriteMode() == 0 && state.bit_mask == 0xFF;
  if (!plain || count > sizeof kZeros) {
    for (int p = 0; p < 4; ++p) {
      SetMapMask(static_cast<uint8_t>(1u << p));
      if (planes[p]) {
        WriteBytes(offset, planes[p], count);
      } else {
        FillBytes(offset, 0, count);
      }
    }
    return;
  }
  if (count == 0) {
    SetMapMask(8);
    return;
  }
  const uint8_t* const sources[4] = {planes[0] ? planes[0] : kZeros, planes[1] ? planes[1] : kZeros,
                                     planes[2] ? planes[2] : kZeros,
                                     planes[3] ? planes[3] : kZeros};
  ForEachRun(offset, count, [&](uint32_t first, size_t at, size_t length) {
    const uint8_t* const moved[4] = {sources[0] + at, sources[1] + at, sources[2] + at,
                                     sources[3] + at};
    InterleaveRun(video_memory + first, moved, length);
  });
  SetMapMask(8);
  ++state.change_count;
}

void ReadPlaneRows(uint32_t offset, uint8_t* const planes[4], size_t count) {
  if (!planes || count == 0) return;
  int last = -1;
  for (int p = 0; p < 4; ++p)
    if (planes[p]) last = p;
  if (last < 0) return;
  ForEachRun(offset, count, [&](uint32_t first, size_t at, size_t length) {
    uint8_t* const moved[4] = {
        planes[0] ? planes[0] + at : nullptr, planes[1] ? planes[1] + at : nullptr,
        planes[2] ? planes[2] + at : nullptr, planes[3] ? planes[3] + at : nullptr};
    DeinterleaveRun(video_memory + first, moved, length);
  });
  SetReadMap(static_cast<uint8_t>(last));
  state.latches = video_memory[(offset + count - 1) & kOffsetMask];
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
