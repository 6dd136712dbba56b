// Strip decoders (none, PackBits, LZW), the PackBits row packer, and the turn between the
// file's chunky pixels and the program's planes.
#include <string.h>

#include "drivers/tif/tif_private.h"

namespace tif {
namespace {

enum { kClearCode = 256, kEndCode = 257, kFirstFreeCode = 258, kMaxCodeWidth = 12 };

// Lookup tables between chunky bytes and plane bits, built at compile time.
//  gather4[b]: the two 4-bit pixels of b, bit p of each in byte p (first pixel in bit 1).
//  gather2[b]: the four 2-bit pixels of b, bit p of each in byte p (first pixel in bit 3).
//  spread4[b]: the eight pixels of plane byte b as bit 0 of eight nibbles, big-endian order.
//  spread2[b]: the same as bit 0 of eight 2-bit fields.
struct BitTables {
  uint32_t gather4[256];
  uint16_t gather2[256];
  uint32_t spread4[256];
  uint16_t spread2[256];
};

constexpr BitTables MakeBitTables() {
  BitTables t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t high = b >> 4, low = b & 15;
    for (uint32_t p = 0; p < 4; ++p)
      t.gather4[b] |= ((high >> p & 1) << 1 | (low >> p & 1)) << (8 * p);
    for (uint32_t p = 0; p < 2; ++p) {
      uint32_t lane = 0;
      for (uint32_t i = 0; i < 4; ++i) lane |= (b >> (6 - 2 * i) >> p & 1) << (3 - i);
      t.gather2[b] = static_cast<uint16_t>(t.gather2[b] | lane << (8 * p));
    }
    for (uint32_t i = 0; i < 8; ++i) {
      if (!(b & (0x80u >> i))) continue;
      t.spread4[b] |= 1u << ((3 - i / 2) * 8 + (i % 2 == 0 ? 4 : 0));
      t.spread2[b] =
          static_cast<uint16_t>(t.spread2[b] | 1u << ((1 - i / 4) * 8 + (3 - i % 4) * 2));
    }
  }
  return t;
}

constexpr BitTables kBits = MakeBitTables();

int NextCode(Input* in, LzwState* lzw) {
  while (lzw->bit_count < lzw->width) {
    int b = NextByte(in);
    if (b < 0) return -1;
    lzw->bits = lzw->bits << 8 | static_cast<uint32_t>(b);
    lzw->bit_count += 8;
  }
  lzw->bit_count -= lzw->width;
  return static_cast<int>(lzw->bits >> lzw->bit_count & ((1u << lzw->width) - 1));
}

// Writes the string of `code` to the start of the string buffer; returns its length.
uint32_t EmitString(LzwState* lzw, int code) {
  uint32_t length = lzw->length[code];
  for (uint32_t i = length; i > 0; --i) {
    lzw->string[i - 1] = lzw->suffix[code];
    code = lzw->prefix[code];
  }
  return length;
}

}  // namespace

void StartPackBits(PackBitsState* state) { memset(state, 0, sizeof *state); }

void StartLzw(LzwState* lzw, uint8_t* work) {
  lzw->prefix = reinterpret_cast<uint16_t*>(work);
  lzw->length = reinterpret_cast<uint16_t*>(work + 2 * kLzwTableSize);
  lzw->suffix = work + 4 * kLzwTableSize;
  lzw->string = work + 5 * kLzwTableSize;
  for (int i = 0; i < 256; ++i) {
    lzw->prefix[i] = 0;
    lzw->length[i] = 1;
    lzw->suffix[i] = static_cast<uint8_t>(i);
  }
  ResetLzw(lzw);
}

void ResetLzw(LzwState* lzw) {
  lzw->string_at = lzw->string_end = 0;
  lzw->bits = 0;
  lzw->bit_count = 0;
  lzw->width = 9;
  lzw->next_code = kFirstFreeCode;
  lzw->previous = -1;
  lzw->ended = false;
}

bool FillRaw(Input* in, uint8_t* out, uint32_t count) { return TakeBytes(in, out, count); }

bool FillPackBits(Input* in, PackBitsState* state, uint8_t* out, uint32_t count) {
  while (count > 0) {
    if (state->literal_left > 0) {
      uint32_t n = state->literal_left < count ? state->literal_left : count;
      if (!TakeBytes(in, out, n)) return false;
      state->literal_left -= n;
      out += n;
      count -= n;
    } else if (state->repeat_left > 0) {
      uint32_t n = state->repeat_left < count ? state->repeat_left : count;
      memset(out, state->repeat_value, n);
      state->repeat_left -= n;
      out += n;
      count -= n;
    } else {
      int control = NextByte(in);
      if (control < 0) return false;
      if (control < 128) {
        state->literal_left = static_cast<uint32_t>(control) + 1;
      } else if (control > 128) {  // 128 is a no-op
        int value = NextByte(in);
        if (value < 0) return false;
        state->repeat_left = 257 - static_cast<uint32_t>(control);
        state->repeat_value = static_cast<uint8_t>(value);
      }
    }
  }
  return true;
}

// Codes are read most significant bit first; the code width grows one code early (when the
// next free code is one short of the width's limit), as every writer since 1992 does.
bool FillLzw(Input* in, LzwState* lzw, uint8_t* out, uint32_t count) {
  while (count > 0) {
    if (lzw->string_at < lzw->string_end) {
      uint32_t n = lzw->string_end - lzw->string_at;
      if (n > count) n = count;
      memcpy(out, lzw->string + lzw->string_at, n);
      lzw->string_at += n;
      out += n;
      count -= n;
      continue;
    }
    if (lzw->ended) return false;
    int code = NextCode(in, lzw);
    if (code < 0) return false;
    if (code == kClearCode) {
      lzw->width = 9;
      lzw->next_code = kFirstFreeCode;
      lzw->previous = -1;
      continue;
    }
    if (code == kEndCode) {
      lzw->ended = true;
      return false;
    }
    uint32_t length;
    if (lzw->previous < 0) {
      if (code > 255) return false;
      lzw->string[0] = static_cast<uint8_t>(code);
      length = 1;
    } else {
      if (code < lzw->next_code) {
        length = EmitString(lzw, code);
      } else if (code == lzw->next_code) {
        length = EmitString(lzw, lzw->previous);
        lzw->string[length++] = lzw->string[0];
      } else {
        return false;
      }
      if (lzw->next_code < kLzwTableSize) {
        int added = lzw->next_code++;
        lzw->prefix[added] = static_cast<uint16_t>(lzw->previous);
        lzw->suffix[added] = lzw->string[0];
        lzw->length[added] = static_cast<uint16_t>(lzw->length[lzw->previous] + 1);
      }
      if (lzw->next_code >= (1 << lzw->width) - 1 && lzw->width < kMaxCodeWidth) ++lzw->width;
    }
    lzw->previous = code;
    lzw->string_at = 0;
    lzw->string_end = length;
  }
  return true;
}

uint32_t PackRow(const uint8_t* row, uint32_t count, uint8_t* out) {
  uint32_t i = 0, written = 0;
  while (i < count) {
    uint32_t run = 1;
    while (i + run < count && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 3 || (run == 2 && i + 2 == count)) {
      out[written++] = static_cast<uint8_t>(257 - run);
      out[written++] = row[i];
      i += run;
      continue;
    }
    // A literal stretch ends where a run of three begins, or after 128 bytes.
    uint32_t start = i;
    while (i < count && i - start < 128) {
      if (i + 2 < count && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
      ++i;
    }
    out[written++] = static_cast<uint8_t>(i - start - 1);
    memcpy(out + written, row + start, i - start);
    written += i - start;
  }
  return written;
}

void ChunkyToPlanar(const uint8_t* chunky, int bits, uint32_t plane_bytes, uint8_t* planar) {
  if (bits == 1) {
    memcpy(planar, chunky, plane_bytes);
  } else if (bits == 2) {
    for (uint32_t j = 0; j < plane_bytes; ++j) {
      uint32_t lanes = static_cast<uint32_t>(kBits.gather2[chunky[2 * j]]) << 4 |
                       kBits.gather2[chunky[2 * j + 1]];
      planar[j] = static_cast<uint8_t>(lanes);
      planar[plane_bytes + j] = static_cast<uint8_t>(lanes >> 8);
    }
  } else {
    for (uint32_t j = 0; j < plane_bytes; ++j) {
      const uint8_t* c = chunky + 4 * j;
      uint32_t lanes = kBits.gather4[c[0]] << 6 | kBits.gather4[c[1]] << 4 |
                       kBits.gather4[c[2]] << 2 | kBits.gather4[c[3]];
      for (int p = 0; p < 4; ++p)
        planar[p * plane_bytes + j] = static_cast<uint8_t>(lanes >> (8 * p));
    }
  }
}

void PlanarToChunky(const uint8_t* planar, int planes, int bits, uint32_t plane_bytes,
                    uint8_t* chunky) {
  if (bits == 1) {
    memcpy(chunky, planar, plane_bytes);
  } else if (bits == 2) {
    for (uint32_t j = 0; j < plane_bytes; ++j) {
      uint32_t v = kBits.spread2[planar[j]];
      if (planes > 1) v |= static_cast<uint32_t>(kBits.spread2[planar[plane_bytes + j]]) << 1;
      chunky[2 * j] = static_cast<uint8_t>(v >> 8);
      chunky[2 * j + 1] = static_cast<uint8_t>(v);
    }
  } else {
    for (uint32_t j = 0; j < plane_bytes; ++j) {
      uint32_t v = 0;
      for (int p = 0; p < planes; ++p) v |= kBits.spread4[planar[p * plane_bytes + j]] << p;
      chunky[4 * j] = static_cast<uint8_t>(v >> 24);
      chunky[4 * j + 1] = static_cast<uint8_t>(v >> 16);
      chunky[4 * j + 2] = static_cast<uint8_t>(v >> 8);
      chunky[4 * j + 3] = static_cast<uint8_t>(v);
    }
  }
}

}  // namespace tif
