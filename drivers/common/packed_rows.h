// Rows of packed pixels (1, 2 or 4 bits a pixel, the leftmost pixel in the high bits of the
// first byte) to and from the program's planar rows (planes of (width + 7) / 8 bytes, plane 0
// first, pixel 0 in bit 7), for the formats that store their pixels packed.
#pragma once

#include <stdint.h>

namespace driver_rows {

// A packed row of `depth` (1, 2 or 4) bits a pixel into a planar row of `depth` planes.
// `packed` holds whole groups of 8 pixels: (width + 7) / 8 * depth bytes.
void PackedToPlanar(const uint8_t* packed, uint32_t width, int depth, uint8_t* planar);

// A planar row of 2 planes into a packed row of 2 bits a pixel: 2 bytes for each group of 8
// pixels, the last group whole.
void PlanarToPairs(const uint8_t* planar, uint32_t width, uint8_t* packed);

// A planar row of `planes` planes (at most 4) into a packed row of 4 bits a pixel: 4 bytes for
// each group of 8 pixels, the last group whole.
void PlanarToNibbles(const uint8_t* planar, uint32_t width, uint32_t planes, uint8_t* packed);

}  // namespace driver_rows
