// The BMP format driver: Windows and OS/2 device-independent bitmaps.
//
// Reads 1-, 2- and 4-bit files, uncompressed or RLE4, bottom-up or top-down, with the
// BITMAPCOREHEADER (12 bytes), BITMAPINFOHEADER (40) or any later header (V2 to V5, OS/2 2.x).
// Deeper files (8, 16, 24, 32 bits) are reported with their depth so that the host refuses them.
// Writes uncompressed bottom-up BITMAPINFOHEADER files: one plane as 1 bit, two to four planes
// as 4 bits with a 16-entry palette.
//
// Unpacked size reported by the information entry: the picture in the program's planar rows,
// planes x (width + 7) / 8 x height; for deeper files the file's own packed rows without the
// padding, (width x bits + 7) / 8 x height.
#pragma once

#include "drivers/format_driver.h"

extern const TsyeFormatDriver kBmpDriver;
