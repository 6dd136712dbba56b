// What the printing tests share: a picture of the tests' making, the job run on the emulated PC
// with its output caught in a host file, and decoders of the printers' raster languages written
// from the languages' own rules, so that a job is read back independently of the code that made
// it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "tests/support/program_runner.h"

struct ImageBuffer;
struct PrinterModule;

namespace print_test {

// One bit a dot, true for a dot (ink), rows top to bottom.
struct Dots {
  int width = 0, height = 0;
  std::vector<std::vector<bool>> rows;
  bool At(int x, int y) const {
    return y >= 0 && y < height && x >= 0 && x < static_cast<int>(rows[y].size()) && rows[y][x];
  }
};

// The 8 x 8 dither, as the printed output must show it: white when T[x % 8][y % 8] < grey / 4.
bool DitherWhite(int x, int y, int grey);
// R 30 / 100 + G 59 / 100 + B 11 / 100, each quotient truncated.
int Luminance(const uint8_t* rgb);

// The grey level the build's grey map gives palette entry `index`: the luminance, but 255 for
// white's 254.
int Grey(const uint8_t* palette, int index);
// A palette of 16 colours, none of them grey, so that every grey level differs.
void ColourPalette(uint8_t palette[kPaletteBytes]);

// A picture in conventional memory with colour(x, y) at each pixel; the caller frees it.
ImageBuffer* MakePicture(int width, int height, int planes,
                         const std::function<int(int, int)>& colour);

// Frees its picture when it goes.
struct Picture {
  ImageBuffer* buffer;
  ~Picture();
};

// PCL raster: every "ESC * b # W" row (and "ESC * b # V" plane before it) in order; plane p of
// row r in planes[r][p], bit set = dot. Other escape sequences are recorded in `commands`.
struct PclJob {
  std::vector<std::vector<std::vector<uint8_t>>> rows;  // row, plane, bytes
  std::vector<std::string> commands;                    // "*t300R", "E", "&l2X", ...
  bool form_feed = false;
};
bool DecodePcl(const std::vector<uint8_t>& bytes, PclJob* job, std::string* error);
Dots PclPlane(const PclJob& job, int plane, int width);

// ESC/P bit-image bands (ESC K/L/Y/Z and ESC * m), carriage returns and ESC J line feeds.
// `unit` is the printer's vertical dots per ESC J step numerator: rows advanced = n * rows_per
// 24 (8 for 9-pin printers, 24 for 24-pin ones).
bool DecodeEscp(const std::vector<uint8_t>& bytes, int rows_per_24, Dots* dots, int* bands,
                std::string* error);

// Runs a shell command; its exit status.
int Shell(const std::string& command);

// The emulated PC for a job: the screen on, drive D: a temporary directory holding a copy of
// the build's TSYE.RES (opened as the program's resource file), LPT1 a file there.
class JobBench {
 public:
  JobBench();
  ~JobBench();
  // The job's result; its output in *output.
  uint16_t Print(ImageBuffer* picture, const uint8_t* palette, int printer, PrinterModule* driver,
                 uint16_t copies, std::vector<uint8_t>* output);
  // Replaces (or with empty data removes) the first entry of the type and id in TSYE.RES.
  void ReplaceResource(const char* type, uint32_t id, const std::vector<uint8_t>& data);
  std::string Host(const std::string& name) const { return dir_.File(name); }

 private:
  e2e::TempDir dir_;
};

}  // namespace print_test
