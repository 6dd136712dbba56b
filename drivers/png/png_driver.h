// The PNG format driver, through libpng.
//
// Reads palette and grey images of 1, 2 and 4 bits, interlaced or not; grey images get a grey
// ramp palette; transparency is ignored. Deeper images are reported with 8 bits (8-bit palette
// or grey), 16 (16-bit grey) or 24 (any true colour) so that the host refuses them. Writes
// non-interlaced palette images: 1 plane as 1 bit, 2 planes as 2 bits, 3 and 4 planes as 4 bits,
// with the picture's 2^planes palette entries.
//
// Unpacked size reported by the information entry: the picture in the program's planar rows,
// planes x (width + 7) / 8 x height; for deeper images libpng's own rows, row bytes x height.
//
// libpng reaches the file and memory only through the host services: its reads and writes go
// to the host's file entries and every allocation it makes (its own structures and zlib's) to
// the host's far heap.
#pragma once

#include "drivers/format_driver.h"

extern const TsyeFormatDriver kPngDriver;
