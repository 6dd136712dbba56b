// The bit-image output both dot-matrix drivers share: bands of 8 or 24 rows sent as ESC/P
// graphics lines, one column of pins after the other, the top pin in the high bit of a column's
// first byte; after each band the carriage returns and the paper advances by the band's height.
// Included by one driver each, so that every module holds its own copy.
#pragma once

#include <stdint.h>

#include "drivers/printer_driver.h"
#include "drivers/printers/output.h"

namespace escp {

// One mode: the graphics command's bytes before the column count (ESC K, or ESC * m).
struct Mode {
  uint8_t command[3];
  uint8_t command_length;
};

struct Job {
  printer_output::Output out;
  uint16_t width = 0;
  uint16_t bytes_per_row = 0;
  const Mode* mode = nullptr;
};

// Bit `row` of column `x` of the band: a dot where the row's bit is clear (white is set).
inline bool Dot(const uint8_t* band, uint16_t bytes_per_row, int row, int x) {
  return !(band[row * bytes_per_row + x / 8] & (0x80 >> (x % 8)));
}

inline void Start(Job& job, const TsyePrinterHost* host, uint16_t width, uint16_t bytes_per_row,
                  const Mode* modes, uint16_t mode_count, uint16_t mode, uint16_t max_dots) {
  job.out = printer_output::Output();
  job.out.host = host;
  job.width = width < max_dots ? width : max_dots;
  job.bytes_per_row = bytes_per_row;
  job.mode = &modes[mode < mode_count ? mode : 0];
  printer_output::Put(job.out, 27);  // ESC @: reset
  printer_output::Put(job.out, '@');
}

// A band of `pins` rows (8 or 24); `advance` is the ESC J amount of the band's height.
inline void Band(Job& job, const uint8_t* band, int pins, uint8_t advance) {
  printer_output::PutBytes(job.out, job.mode->command, job.mode->command_length);
  printer_output::Put(job.out, static_cast<uint8_t>(job.width & 0xFF));
  printer_output::Put(job.out, static_cast<uint8_t>(job.width >> 8));
  for (int x = 0; x < job.width; ++x) {
    for (int group = 0; group < pins / 8; ++group) {
      uint8_t column = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (Dot(band, job.bytes_per_row, 8 * group + bit, x))
          column = static_cast<uint8_t>(column | 0x80 >> bit);
      printer_output::Put(job.out, column);
    }
  }
  printer_output::Put(job.out, 13);
  const uint8_t feed[3] = {27, 'J', advance};
  printer_output::PutBytes(job.out, feed, 3);
}

inline void EndPage(Job& job) {
  printer_output::Put(job.out, 12);  // form feed
  printer_output::Flush(job.out);
}

inline void Finish(Job& job) {
  printer_output::Put(job.out, 27);
  printer_output::Put(job.out, '@');
  printer_output::Flush(job.out);
}

}  // namespace escp
