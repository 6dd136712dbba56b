#include "drivers/common/packed_rows.h"

#include <string.h>

namespace driver_rows {

namespace {

// Eight 4-bit pixels convert with four lookups each way. kNibblesToPlanes turns a byte of two
// pixels into their bits in each plane (byte k of the word is plane k; the first pixel lands in
// bit 7, the second in bit 6), to be shifted right by 2 for each pair further on;
// kPlaneToNibbles turns a plane byte into bit 0 of eight nibbles, the first pixel in the top
// nibble of the word.
struct Table {
  uint32_t entry[256];
};

constexpr Table MakeNibblesToPlanes() {
  Table table = {};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t word = 0;
    for (uint32_t plane = 0; plane < 4; ++plane) {
      word |= ((b >> (4 + plane)) & 1) << (8 * plane + 7);
      word |= ((b >> plane) & 1) << (8 * plane + 6);
    }
    table.entry[b] = word;
  }
  return table;
}

constexpr Table MakePlaneToNibbles() {
  Table table = {};
  for (uint32_t q = 0; q < 256; ++q) {
    uint32_t word = 0;
    for (uint32_t pixel = 0; pixel < 8; ++pixel)
      word |= ((q >> (7 - pixel)) & 1) << (28 - 4 * pixel);
    table.entry[q] = word;
  }
  return table;
}

constexpr Table kNibblesToPlanes = MakeNibblesToPlanes();
constexpr Table kPlaneToNibbles = MakePlaneToNibbles();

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
    memset(planar, 0, 2 * plane_bytes);
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t index = packed[x / 4] >> (6 - 2 * (x % 4)) & 3;
      uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
      if (index & 1) planar[x / 8] |= bit;
      if (index & 2) planar[plane_bytes + x / 8] |= bit;
    }
  }
}

void PlanarToNibbles(const uint8_t* planar, uint32_t width, uint32_t planes, uint8_t* packed) {
  uint32_t plane_bytes = PlaneBytes(width);
  for (uint32_t i = 0; i < plane_bytes; ++i) {
    uint32_t word = 0;
    for (uint32_t plane = 0; plane < planes; ++plane)
      word |= kPlaneToNibbles.entry[planar[plane * plane_bytes + i]] << plane;
    packed[4 * i] = static_cast<uint8_t>(word >> 24);
    packed[4 * i + 1] = static_cast<uint8_t>(word >> 16);
    packed[4 * i + 2] = static_cast<uint8_t>(word >> 8);
    packed[4 * i + 3] = static_cast<uint8_t>(word);
  }
}

}  // namespace driver_rows
