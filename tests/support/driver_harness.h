// Running a format driver the way the program does, for the drivers' tests and benchmarks:
// host services over the emulated DOS, pictures decoded into colour indices, pictures encoded
// from indices, the sample corpus and the independent tools to check against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/format_driver.h"

namespace drivers_test {

// A picture as colour indices, one byte a pixel, with its palette (up to 256 entries).
struct Picture {
  int width = 0, height = 0;
  int bits_per_pixel = 0;  // as the driver reported it
  std::vector<uint8_t> indices;
  std::vector<uint8_t> palette;  // 3 bytes an entry
  uint8_t At(int x, int y) const { return indices[static_cast<size_t>(y) * width + x]; }
  uint32_t Rgb(int x, int y) const;  // the pixel's palette colour, 0x00RRGGBB
};

// Switches the emulated machine on and binds the driver to host services over its DOS; a host
// path is then given to the driver as a DOS path on a drive mapped to the file's folder.
void Bind(const TsyeFormatDriver& driver);

// Entry 0 only. Returns its result; fills width, height, bits per pixel and palette.
uint16_t Information(const TsyeFormatDriver& driver, const std::string& host_path, Picture* picture,
                     uint32_t* unpacked_size = nullptr);
// Entries 0 and 1, as the program's load does them (the record from entry 0 handed to entry 1,
// flag 200h). Bits per pixel above 4 stop before reading, with kTsyeTooManyColours. Rows the
// driver sends outside the picture are counted in *stray_rows.
uint16_t Decode(const TsyeFormatDriver& driver, const std::string& host_path, Picture* picture,
                int* stray_rows = nullptr);
// Entry 2 with a record for `planes` planes (bytes per row = 4 planes' worth, rounded to 16,
// as the program's document picture has) and the palette's first 2^planes entries.
uint16_t Encode(const TsyeFormatDriver& driver, const Picture& picture, int planes,
                uint16_t options, const std::string& host_path);

// The DOS path under which the driver sees a host file (for tests that call entries directly).
std::string DosPath(const std::string& host_path);

// The sample corpus: ../shared/corpus beside the project.
struct CorpusFile {
  std::string path;  // host path of the file
  std::string kind;  // valid, deep or malformed
  int width = 0, height = 0, bits_per_pixel = 0;
  std::string reference;  // host path of the reference decode (valid files)
  std::string notes;
};
std::string CorpusDir();
// The files of one folder ("pcx", "gif", ...); empty when the corpus is not there.
std::vector<CorpusFile> Corpus(const std::string& folder);

// An RGB picture read from a PNG (the references) or a PNM file (netpbm's output).
struct Rgb {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
};
bool ReadReference(const std::string& png_path, Rgb* rgb);
bool ReadPnm(const std::string& path, Rgb* rgb);
bool WritePpm(const std::string& path, const Picture& picture);

// The picture's colours after the 8 -> 6 -> 8 bit rounding of the VGA DAC.
uint32_t DacRounded(uint32_t rgb);

// Independent tools: true when `name` is on PATH. Run returns the shell's exit status.
bool HaveTool(const std::string& name);
int Run(const std::string& command);

}  // namespace drivers_test
