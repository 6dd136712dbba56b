// The CCITT bilevel codings of TIFF: modified Huffman rows (compression 2), T.4 with 1-D and
// 2-D rows after EOL codes (Group 3, compression 3) and T.6 (Group 4, compression 4).
//
// A row is a sequence of runs, white first, each coded as makeup codes (multiples of 64) and one
// terminating code (0 to 63); a 2-D row codes its changes against those of the row above (pass,
// horizontal and vertical modes). The decoder keeps both rows as lists of changing pixels.
// Everything is bounded by the row: a run or a change beyond the row's end, a change before the
// one already made, more changes than pixels, an unknown code or the data ending mid-row is bad
// data, so no input makes it loop or write outside the row. White pixels come out as 0 bits.
#include <string.h>

#include "drivers/tif/tif_private.h"

namespace tif {
namespace {

// A code as its bits written out, and what it stands for.
struct Code {
  const char* bits;
  uint16_t value;
};

// clang-format off
constexpr Code kWhiteCodes[] = {
    {"00110101", 0}, {"000111", 1}, {"0111", 2}, {"1000", 3}, {"1011", 4}, {"1100", 5},
    {"1110", 6}, {"1111", 7}, {"10011", 8}, {"10100", 9}, {"00111", 10}, {"01000", 11},
    {"001000", 12}, {"000011", 13}, {"110100", 14}, {"110101", 15}, {"101010", 16},
    {"101011", 17}, {"0100111", 18}, {"0001100", 19}, {"0001000", 20}, {"0010111", 21},
    {"0000011", 22}, {"0000100", 23}, {"0101000", 24}, {"0101011", 25}, {"0010011", 26},
    {"0100100", 27}, {"0011000", 28}, {"00000010", 29}, {"00000011", 30}, {"00011010", 31},
    {"00011011", 32}, {"00010010", 33}, {"00010011", 34}, {"00010100", 35}, {"00010101", 36},
    {"00010110", 37}, {"00010111", 38}, {"00101000", 39}, {"00101001", 40}, {"00101010", 41},
    {"00101011", 42}, {"00101100", 43}, {"00101101", 44}, {"00000100", 45}, {"00000101", 46},
    {"00001010", 47}, {"00001011", 48}, {"01010010", 49}, {"01010011", 50}, {"01010100", 51},
    {"01010101", 52}, {"00100100", 53}, {"00100101", 54}, {"01011000", 55}, {"01011001", 56},
    {"01011010", 57}, {"01011011", 58}, {"01001010", 59}, {"01001011", 60}, {"00110010", 61},
    {"00110011", 62}, {"00110100", 63},
    {"11011", 64}, {"10010", 128}, {"010111", 192}, {"0110111", 256}, {"00110110", 320},
    {"00110111", 384}, {"01100100", 448}, {"01100101", 512}, {"01101000", 576},
    {"01100111", 640}, {"011001100", 704}, {"011001101", 768}, {"011010010", 832},
    {"011010011", 896}, {"011010100", 960}, {"011010101", 1024}, {"011010110", 1088},
    {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600},
    {"011000", 1664}, {"010011011", 1728},
};

constexpr Code kBlackCodes[] = {
    {"0000110111", 0}, {"010", 1}, {"11", 2}, {"10", 3}, {"011", 4}, {"0011", 5}, {"0010", 6},
    {"00011", 7}, {"000101", 8}, {"000100", 9}, {"0000100", 10}, {"0000101", 11},
    {"0000111", 12}, {"00000100", 13}, {"00000111", 14}, {"000011000", 15},
    {"0000010111", 16}, {"0000011000", 17}, {"0000001000", 18}, {"00001100111", 19},
    {"00001101000", 20}, {"00001101100", 21}, {"00000110111", 22}, {"00000101000", 23},
    {"00000010111", 24}, {"00000011000", 25}, {"000011001010", 26}, {"000011001011", 27},
    {"000011001100", 28}, {"000011001101", 29}, {"000001101000", 30}, {"000001101001", 31},
    {"000001101010", 32}, {"000001101011", 33}, {"000011010010", 34}, {"000011010011", 35},
    {"000011010100", 36}, {"000011010101", 37}, {"000011010110", 38}, {"000011010111", 39},
    {"000001101100", 40}, {"000001101101", 41}, {"000011011010", 42}, {"000011011011", 43},
    {"000001010100", 44}, {"000001010101", 45}, {"000001010110", 46}, {"000001010111", 47},
    {"000001100100", 48}, {"000001100101", 49}, {"000001010010", 50}, {"000001010011", 51},
    {"000000100100", 52}, {"000000110111", 53}, {"000000111000", 54}, {"000000100111", 55},
    {"000000101000", 56}, {"000001011000", 57}, {"000001011001", 58}, {"000000101011", 59},
    {"000000101100", 60}, {"000001011010", 61}, {"000001100110", 62}, {"000001100111", 63},
    {"0000001111", 64}, {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384}, {"000000110101", 448},
    {"0000001101100", 512}, {"0000001101101", 576}, {"0000001001010", 640},
    {"0000001001011", 704}, {"0000001001100", 768}, {"0000001001101", 832},
    {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216},
    {"0000001010010", 1280}, {"0000001010011", 1344}, {"0000001010100", 1408},
    {"0000001010101", 1472}, {"0000001011010", 1536}, {"0000001011011", 1600},
    {"0000001100100", 1664}, {"0000001100101", 1728},
};

// Makeup codes beyond 1728, the same for both colours.
constexpr Code kWideCodes[] = {
    {"00000001000", 1792}, {"00000001100", 1856}, {"00000001101", 1920},
    {"000000010010", 1984}, {"000000010011", 2048}, {"000000010100", 2112},
    {"000000010101", 2176}, {"000000010110", 2240}, {"000000010111", 2304},
    {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

enum Mode : uint16_t { kPass = 1, kHorizontal, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3 };
constexpr Code kModeCodes[] = {
    {"0001", kPass}, {"001", kHorizontal}, {"1", kV0}, {"011", kVR1}, {"000011", kVR2},
    {"0000011", kVR3}, {"010", kVL1}, {"000010", kVL2}, {"0000010", kVL3},
};
// clang-format on

constexpr int kLookBits = 13;  // the longest code

// A table's codes as numbers, shortest first, so that the frequent short codes match soonest.
struct Packed {
  uint16_t code;
  uint8_t length;
  uint16_t value;
};

constexpr int Length(const char* bits) {
  int n = 0;
  while (bits[n]) ++n;
  return n;
}

template <size_t kCount>
struct Table {
  Packed codes[kCount];
};

template <size_t kFirst, size_t kSecond>
constexpr Table<kFirst + kSecond> Pack(const Code (&first)[kFirst], const Code (&second)[kSecond]) {
  Table<kFirst + kSecond> table = {};
  size_t n = 0;
  for (int length = 1; length <= kLookBits; ++length) {
    for (size_t part = 0; part < 2; ++part) {
      size_t count = part == 0 ? kFirst : kSecond;
      for (size_t i = 0; i < count; ++i) {
        const Code& code = part == 0 ? first[i] : second[i];
        if (Length(code.bits) != length) continue;
        uint16_t bits = 0;
        for (int k = 0; k < length; ++k)
          bits = static_cast<uint16_t>(bits << 1 | (code.bits[k] == '1' ? 1 : 0));
        table.codes[n++] = {bits, static_cast<uint8_t>(length), code.value};
      }
    }
  }
  return table;
}

constexpr Code kNoCodes[1] = {{"", 0}};  // no code has no bits: it never matches

constexpr auto kWhiteRuns = Pack(kWhiteCodes, kWideCodes);
constexpr auto kBlackRuns = Pack(kBlackCodes, kWideCodes);
constexpr auto kModes = Pack(kModeCodes, kNoCodes);

// Bits, most significant first. Past the end of the data zero bits are supplied, but taking
// them fails.
bool Need(Input* in, CcittState* s, int n) {
  while (s->count < n) {
    int byte = NextByte(in);
    if (byte < 0) {
      byte = 0;
      s->padding += 8;
    }
    s->bits |= static_cast<uint64_t>(byte) << (56 - s->count);
    s->count += 8;
  }
  return true;
}

inline uint32_t Peek(const CcittState* s, int n) {
  return static_cast<uint32_t>(s->bits >> (64 - n));
}

inline bool Skip(CcittState* s, int n) {
  if (n > s->count - s->padding) return false;
  s->bits <<= n;
  s->count -= n;
  return true;
}

// One code from the table; its value, or -1.
template <size_t kCount>
int Decode(Input* in, CcittState* s, const Table<kCount>& table) {
  Need(in, s, kLookBits);
  uint32_t next = Peek(s, kLookBits);
  for (const Packed& code : table.codes) {
    if (code.length == 0 || next >> (kLookBits - code.length) != code.code) continue;
    return Skip(s, code.length) ? code.value : -1;
  }
  return -1;
}

// A run of one colour: makeup codes, then a terminating code. -1 when the data is bad.
int64_t Run(Input* in, CcittState* s, int colour) {
  int64_t total = 0;
  for (;;) {
    int value = colour ? Decode(in, s, kBlackRuns) : Decode(in, s, kWhiteRuns);
    if (value < 0) return -1;
    total += value;
    if (total > s->width) return -1;
    if (value < 64) return total;
  }
}

bool AddChange(CcittState* s, int64_t at) {
  if (s->current_count >= s->width + 2) return false;
  s->current[s->current_count++] = static_cast<uint32_t>(at);
  return true;
}

bool OneDimensionalRow(Input* in, CcittState* s) {
  int64_t at = 0;
  int colour = 0;
  while (at < s->width) {
    int64_t run = Run(in, s, colour);
    if (run < 0 || run > s->width - at) return false;
    at += run;
    if (!AddChange(s, at)) return false;
    colour ^= 1;
  }
  return true;
}

bool TwoDimensionalRow(Input* in, CcittState* s) {
  const uint32_t* reference = s->reference;
  int64_t a0 = -1;
  int colour = 0;
  uint32_t i = 0;  // where the search for b1 goes on in the reference row
  while (a0 < static_cast<int64_t>(s->width)) {
    // b1: the first change of the row above right of a0 to the colour opposite a0's; changes
    // at even places turn to black. The list ends in two changes at the width.
    if (i > 0) --i;
    while (i < s->reference_count &&
           (static_cast<int64_t>(reference[i]) <= a0 || (i & 1) != static_cast<uint32_t>(colour)))
      ++i;
    int64_t b1 = i < s->reference_count ? reference[i] : s->width;
    int64_t b2 = i + 1 < s->reference_count ? reference[i + 1] : s->width;
    int mode = Decode(in, s, kModes);
    if (mode < 0) return false;
    int64_t start = a0 < 0 ? 0 : a0;
    if (mode == kPass) {
      a0 = b2;
    } else if (mode == kHorizontal) {
      int64_t first = Run(in, s, colour);
      if (first < 0) return false;
      int64_t second = Run(in, s, colour ^ 1);
      if (second < 0) return false;
      int64_t a1 = start + first, a2 = a1 + second;
      if (a2 > s->width || !AddChange(s, a1) || !AddChange(s, a2)) return false;
      a0 = a2;
    } else {
      static const int kShift[] = {0, 1, 2, 3, -1, -2, -3};
      int64_t a1 = b1 + kShift[mode - kV0];
      if (a1 < start || a1 > s->width || !AddChange(s, a1)) return false;
      a0 = a1;
      colour ^= 1;
    }
  }
  return true;
}

// Skips an EOL code and the zero bits that may fill the space before it; true when there was
// one.
bool SkipEol(Input* in, CcittState* s) {
  for (;;) {
    Need(in, s, 12);
    if (s->count - s->padding < 12) return false;
    uint32_t next = Peek(s, 12);
    if (next == 1) return Skip(s, 12);
    if (next != 0) return false;
    Skip(s, 1);
  }
}

}  // namespace

uint32_t CcittWorkBytes(uint32_t width) {
  return static_cast<uint32_t>(sizeof(CcittState)) + 2 * (width + 4) * 4;
}

bool SetUpCcitt(CcittState* s, const Directory& dir, uint32_t width, uint8_t* lists) {
  memset(s, 0, sizeof *s);
  s->compression = dir.compression;
  uint32_t options = dir.compression == kCcittGroup4 ? dir.t6_options : dir.t4_options;
  if (options & kT4Uncompressed) return false;  // uncompressed mode is not read
  s->two_d = dir.compression == kCcittGroup3 && (dir.t4_options & kT4TwoDimensional);
  s->reference = reinterpret_cast<uint32_t*>(lists);
  s->current = s->reference + width + 4;
  return true;
}

void StartCcitt(CcittState* s, uint32_t width) {
  s->width = width;
  s->bits = 0;
  s->count = 0;
  s->padding = 0;
  s->reference_count = 0;  // the row above the first is white
  s->first_row = true;
}

bool FillCcitt(Input* in, CcittState* s, uint8_t* out) {
  if (s->compression == kCcittRle && !s->first_row) Skip(s, s->count % 8);
  s->first_row = false;
  s->current_count = 0;
  bool two_d = s->compression == kCcittGroup4;
  if (s->compression == kCcittGroup3) {
    bool eol = SkipEol(in, s);
    two_d = s->two_d;
    if (two_d && eol) {
      Need(in, s, 1);
      two_d = Peek(s, 1) == 0;
      if (!Skip(s, 1)) return false;
    }
  }
  if (!(two_d ? TwoDimensionalRow(in, s) : OneDimensionalRow(in, s))) return false;
  // The row's pixels from its changes; white is 0.
  uint32_t bytes = (s->width + 7) / 8;
  memset(out, 0, bytes);
  for (uint32_t k = 0; k < s->current_count; k += 2) {
    uint32_t from = s->current[k];
    uint32_t to = k + 1 < s->current_count ? s->current[k + 1] : s->width;
    if (to > s->width) to = s->width;
    for (uint32_t x = from; x < to; ++x) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  // This row's changes, with the two ends of the list, are the next row's reference.
  uint32_t* swap = s->reference;
  s->reference = s->current;
  s->current = swap;
  s->reference_count = s->current_count;
  s->reference[s->reference_count] = s->width;
  s->reference[s->reference_count + 1] = s->width;
  return true;
}

}  // namespace tif
