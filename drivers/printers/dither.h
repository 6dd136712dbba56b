// The 8 x 8 ordered dither of the printer output: a pixel of grey level g (0 black, 255 white)
// at column x and row y is white when kDitherMatrix[x % 8][y % 8] < g / 4.
#pragma once

#include <stdint.h>

namespace printer_dither {

constexpr uint8_t kDitherMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

constexpr bool IsWhite(int x, int y, uint8_t grey) {
  return kDitherMatrix[x & 7][y & 7] < grey / 4;
}

}  // namespace printer_dither
