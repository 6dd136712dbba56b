#include "drivers/common/packed_rows.h"

#include <string.h>

#include <bit>

namespace driver_rows {

namespace {

// Eight pixels of 4 or 2 bits convert with a lookup for each byte of pixels and for each plane
// byte. kNibblesToPlanes and kPairsToPlanes turn a byte of pixels into their bits in each plane
// (byte k of the word is plane k; the first pixel lands in bit 7, the next in bit 6, ...), to be
// shifted right for each byte further on; kPlaneToPairs turns a plane byte into bit 0 of eight
// pixels, the first pixel in the top bits of the word, and kPlaneToNibbleBytes does so for
// nibbles with the word's bytes in memory order.
struct Table {
  uint32_t entry[256];
};

constexpr Table MakePixelsToPlanes(uint32_t bits) {
  Table table = {};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t word = 0;
    for (uint32_t pixel = 0; pixel < 8 / bits; ++pixel) {
      uint32_t index = b >> (8 - bits * (pixel + 1)) & ((1u << bits) - 1);
      for (uint32_t plane = 0; plane < bits; ++plane)
        word |= ((index >> plane) & 1) << (8 * plane + 7 - pixel);
    }
    table.entry[b] = word;
  }
  return table;
}

constexpr Table MakePlaneToPixels(uint32_t bits) {
  Table table = {};
  for (uint32_t q = 0; q < 256; ++q) {
    uint32_t word = 0;
    for (uint32_t pixel = 0; pixel < 8; ++pixel)
      word |= ((q >> (7 - pixel)) & 1) << (bits * (7 - pixel));
    table.entry[q] = word;
  }
  return table;
}

constexpr Table kNibblesToPlanes = MakePixelsToPlanes(4);
constexpr Table kPairsToPlanes = MakePixelsToPlanes(2);
// A plane byte to bit 0 of eight nibbles, the first pixel's byte first in memory.
constexpr Table MakePlaneToNibbleBytes() {
  Table table = MakePlaneToPixels(4);
  if (std::endian::native == std::endian::little)
    for (uint32_t& word : table.entry)
      word = word >> 24 | (word >> 8 & 0xFF00) | (word << 8 & 0xFF0000) | word << 24;
  return table;
}

constexpr Table kPlaneToNibbleBytes = MakePlaneToNibbleBytes();
constexpr Table kPlaneToPairs = MakePlaneToPixels(2);

uint32_t PlaneBytes(uint32_t width) { return (width + 7) / 8; }

}  // namespace

void PackedToPlanar(const uint8_t* packed, uint32_t width, int depth, uint8_t* planar) {
  uint32_t plane_bytes = PlaneBytes(width);
  if (depth == 1) {
    memcpy(planar, packed, plane_bytes);
  } else if (depth == 4) {
    for (uint32_t i = 0; i < plane_bytes; ++i, packed += 4) {
      uint32_t word = kNibblesToPlanes.entry[packed[0]] | kNibblesToPlanes.entry[packed[1]] >> 2 |
                      kNibblesToPlanes.entry[packed[2]] >> 4 |
                      kNibblesToPlanes.entry[packed[3]] >> 6;
      planar[i] = static_cast<uint8_t>(word);
      planar[plane_bytes + i] = static_cast<uint8_t>(word >> 8);
      planar[2 * plane_bytes + i] = static_cast<uint8_t>(word >> 16);
      planar[3 * plane_bytes + i] = static_cast<uint8_t>(word >> 24);
    }
  } else {
    // Two bytes of four pixels to a byte of each plane; the bits past the width cleared.
    for (uint32_t i = 0; i < plane_bytes; ++i, packed += 2) {
      uint32_t first = kPairsToPlanes.entry[packed[0]], second = kPairsToPlanes.entry[packed[1]];
      planar[i] = static_cast<uint8_t>((first & 0xF0) | (second & 0xF0) >> 4);
      planar[plane_bytes + i] = static_cast<uint8_t>((first >> 8 & 0xF0) | (second >> 12 & 0x0F));
    }
    if (width % 8) {
      uint8_t used = static_cast<uint8_t>(0xFF00 >> (width % 8));
      planar[plane_bytes - 1] &= used;
      planar[2 * plane_bytes - 1] &= used;
    }
  }
}

void PlanarToPairs(const uint8_t* planar, uint32_t width, uint8_t* packed) {
  uint32_t plane_bytes = PlaneBytes(width);
  for (uint32_t i = 0; i < plane_bytes; ++i) {
    uint32_t word = kPlaneToPairs.entry[planar[i]] | kPlaneToPairs.entry[planar[plane_bytes + i]]
                                                         << 1;
    packed[2 * i] = static_cast<uint8_t>(word >> 8);
    packed[2 * i + 1] = static_cast<uint8_t>(word);
  }
}

void PlanarToNibbles(const uint8_t* planar, uint32_t width, uint32_t planes, uint8_t* packed) {
  uint32_t plane_bytes = PlaneBytes(width);
  const uint32_t* t = kPlaneToNibbleBytes.entry;
  if (planes == 4) {
    const uint8_t *p0 = planar, *p1 = p0 + plane_bytes, *p2 = p1 + plane_bytes,
                  *p3 = p2 + plane_bytes;
    for (uint32_t i = 0; i < plane_bytes; ++i) {
      uint32_t word = t[p0[i]] | t[p1[i]] << 1 | t[p2[i]] << 2 | t[p3[i]] << 3;
      memcpy(packed + 4 * i, &word, 4);
    }
    return;
  }
  for (uint32_t i = 0; i < plane_bytes; ++i) {
    uint32_t word = 0;
    for (uint32_t plane = 0; plane < planes; ++plane)
      word |= t[planar[plane * plane_bytes + i]] << plane;
    memcpy(packed + 4 * i, &word, 4);
  }
}

}  // namespace driver_rows
