/*
 * Builds test pictures, prints them through the real print path, and turns the captured printer
 * bytes back into dots and commands that can be held against a plainly written dither and grey
 * rule. JobBench supplies the surroundings: a scratch directory that serves as drive D and also
 * receives the output of the first printer port. Its Print hands back the raw bytes of one job,
 * which DecodePcl or DecodeEscp then parse strictly, failing with a message on bytes they don't
 * expect. The environment variables, configuration and resource file handle it sets are
 * process-wide, so two benches must not be alive at once.
 */
#include "tests/printing/print_checks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "imagestore/image_store.h"
#include "platform/machine.h"
#include "platform/printer.h"
#include "printing/print_job.h"
#include "resources/resource_file.h"
#include "shell/config_block.h"
#include "shell/program_state.h"
#include "tests/support/played_input.h"

namespace print_test {

namespace {

// The dither matrix as the printed output must show it, rows by x mod 8, columns by y mod 8.
constexpr int kMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// A decimal number (with an optional sign) at bytes[*at]; false when there is none.
bool Number(const std::vector<uint8_t>& bytes, size_t* at, long* value) {
  // Works on a copy of the position, so a sign with no digits after it consumes nothing. "-12W"
  // gives -12 and leaves *at on the W.
  size_t i = *at;
  bool negative = false;
  if (i < bytes.size() && (bytes[i] == '-' || bytes[i] == '+')) negative = bytes[i++] == '-';
  const size_t digits = i;
  long n = 0;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') n = n * 10 + (bytes[i++] - '0');
  if (i == digits) return false;
  *at = i;
  *value = negative ? -n : n;
  return true;
}

}  // namespace

// Dividing by 4 brings a grey of 0 to 255 down to 0 to 63, the range of the matrix. Grey 128
// becomes 32, so the 32 cells holding 0 to 31 come out white, half of each 8 by 8 tile.
// Coordinates must not be negative, since % would then give a negative index.
bool DitherWhite(int x, int y, int grey) { return kMatrix[x % 8][y % 8] < grey / 4; }

int Luminance(const uint8_t* rgb) {
  // Each term is truncated by itself, so full white adds up to 76 + 150 + 28 = 254, not 255.
  return rgb[0] * 30 / 100 + rgb[1] * 59 / 100 + rgb[2] * 11 / 100;
}

int Grey(const uint8_t* palette, int index) {
  // 254 is the highest sum Luminance can reach, so it is lifted to 255 to make white fully white.
  const int luminance = Luminance(palette + 3 * index);
  return luminance == 254 ? 255 : luminance;
}

// The channels run differently so that a swapped channel or index shows up: entry 3 is 51, 216,
// 35, the last being 291 wrapped to a byte.
void ColourPalette(uint8_t palette[kPaletteBytes]) {
  for (int i = 0; i < 16; ++i) {
    palette[3 * i] = static_cast<uint8_t>(17 * i);
    palette[3 * i + 1] = static_cast<uint8_t>(255 - 13 * i);
    palette[3 * i + 2] = static_cast<uint8_t>((97 * i) & 255);
  }
}

Picture::~Picture() { FreePicture(buffer); }

// Colour bits are stored inverted: a set bit k of the colour clears the pixel's bit in plane k.
// With width 10 a plane row takes 2 bytes, so colour 5 at x = 9 clears 40h in bytes 1 and 5. The
// planes must fit within the buffer's stride. The caller owns the result, which is null when
// allocation fails.
ImageBuffer* MakePicture(int width, int height, int planes,
                         const std::function<int(int, int)>& colour) {
  const int plane_bytes = (width + 7) / 8;
  ImageBuffer* picture =
      AllocatePicture(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                      static_cast<uint16_t>(plane_bytes), static_cast<uint16_t>(plane_bytes * 4),
                      static_cast<uint16_t>(planes), 0);
  if (!picture) return nullptr;
  std::vector<uint8_t> row(picture->stride, 0xFF);  // padding bits set, as pictures keep them
  for (int y = 0; y < height; ++y) {
    // The pixel loop only clears bits, so without this refill the colours of the row above would
    // show through.
    std::fill(row.begin(), row.end(), 0xFF);
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < planes; ++k)
        if (!((colour(x, y) >> k) & 1))
          row[k * plane_bytes + x / 8] =
              static_cast<uint8_t>(row[k * plane_bytes + x / 8] & ~(0x80 >> (x % 8)));
    WriteRow(picture, row.data(), y);
  }
  return picture;
}

bool DecodePcl(const std::vector<uint8_t>& bytes, PclJob* job, std::string* error) {
  *job = PclJob();
  // Planes of the row being gathered: V adds one, W adds the last and closes the row.
  std::vector<std::vector<uint8_t>> planes;
  size_t at = 0;
  while (at < bytes.size()) {
    const uint8_t byte = bytes[at++];
    if (byte == 12) {
      job->form_feed = true;
      continue;
    }
    if (byte != 27) {
      *error = "a stray byte " + std::to_string(byte) + " at " + std::to_string(at - 1);
      return false;
    }
    // The comma expression stores the message first and then returns false.
    if (at >= bytes.size()) return *error = "an escape at the end", false;
    const uint8_t first = bytes[at++];
    if (first == 'E') {
      job->commands.push_back("E");
      continue;
    }
    // A parameterised command: ESC, a parameter character, a group character, then values
    // each closed by a lower-case letter (more to come) or an upper-case one (the last).
    if (at >= bytes.size()) return *error = "a cut command", false;
    const uint8_t group = bytes[at++];
    for (;;) {
      long value = 0;  // a command without a number ("ESC * r B") has the value 0
      Number(bytes, &at, &value);
      if (at >= bytes.size()) {
        *error = "a command without a value at " + std::to_string(at);
        return false;
      }
      const uint8_t final = bytes[at++];
      const char upper = static_cast<char>(final >= 'a' && final <= 'z' ? final - 32 : final);
      // Chained commands are recorded as if each had been sent alone: ESC & l 1 o 2 E yields
      // "&l1O" and "&l2E".
      const std::string name = std::string(1, static_cast<char>(first)) + static_cast<char>(group) +
                               std::to_string(value) + upper;
      if (first == '*' && group == 'b' && (upper == 'W' || upper == 'V')) {
        // The sign is tested first, because a negative count would turn into a huge size_t. The
        // data must be skipped by its count, as it may itself hold the values 12 or 27.
        if (value < 0 || at + static_cast<size_t>(value) > bytes.size())
          return *error = "a row past the end", false;
        planes.emplace_back(bytes.begin() + static_cast<long>(at),
                            bytes.begin() + static_cast<long>(at) + value);
        at += static_cast<size_t>(value);
        if (upper == 'W') {
          job->rows.push_back(planes);
          planes.clear();
        }
      } else {
        job->commands.push_back(name);
      }
      if (final < 'a' || final > 'z') break;
    }
  }
  if (!planes.empty()) return *error = "planes without their row", false;
  return true;
}

// A plane or trailing bytes absent from a row read as unset dots, so every line still has the full
// width.
Dots PclPlane(const PclJob& job, int plane, int width) {
  Dots dots;
  dots.width = width;
  dots.height = static_cast<int>(job.rows.size());
  for (const auto& row : job.rows) {
    std::vector<bool> line(static_cast<size_t>(width), false);
    if (plane < static_cast<int>(row.size()))
      for (int x = 0; x < width && x / 8 < static_cast<int>(row[plane].size()); ++x)
        line[x] = row[plane][x / 8] & (0x80 >> (x % 8));
    dots.rows.push_back(line);
  }
  return dots;
}

bool DecodeEscp(const std::vector<uint8_t>& bytes, int rows_per_24, Dots* dots, int* bands,
                std::string* error) {
  *dots = Dots();
  *bands = 0;
  int y = 0;
  size_t at = 0;
  // True while n more bytes remain; checked ahead of each read of a command's arguments.
  auto need = [&](size_t n) { return at + n <= bytes.size(); };
  while (at < bytes.size()) {
    const uint8_t byte = bytes[at++];
    if (byte == 13 || byte == 12) continue;
    if (byte != 27 || !need(1)) return *error = "a stray byte at " + std::to_string(at - 1), false;
    const uint8_t command = bytes[at++];
    if (command == '@') continue;
    if (command == 'J') {
      if (!need(1)) return *error = "a cut line feed", false;
      // Feed units are scaled to dot rows: with rows_per_24 at 8, a feed of 24 moves down 8 rows.
      // Only this command moves y, so bands sent without a feed between them are merged.
      y += bytes[at++] * rows_per_24 / 24;
      continue;
    }
    int pins = 8;
    if (command == '*') {
      if (!need(1)) return *error = "a cut graphics command", false;
      pins = bytes[at++] >= 32 ? 24 : 8;
    } else if (command != 'K' && command != 'L' && command != 'Y' && command != 'Z') {
      return *error = "an unknown command " + std::to_string(command), false;
    }
    if (!need(2)) return *error = "a cut column count", false;
    // The count is low byte first: 40h 01h means 320 columns.
    const int columns = bytes[at] | bytes[at + 1] << 8;
    at += 2;
    const int per_column = pins / 8;
    if (!need(static_cast<size_t>(columns * per_column))) return *error = "a cut band", false;
    if (y + pins > dots->height) {
      dots->height = y + pins;
      dots->rows.resize(static_cast<size_t>(dots->height));
    }
    dots->width = std::max(dots->width, columns);
    for (int x = 0; x < columns; ++x)
      for (int g = 0; g < per_column; ++g) {
        const uint8_t column = bytes[at++];
        for (int bit = 0; bit < 8; ++bit) {
          // The top bit is the uppermost dot: in a 24-pin band, bit 2 of the second byte lands on
          // row y + 10.
          auto& line = dots->rows[static_cast<size_t>(y + 8 * g + bit)];
          // Lines grow only when a band covers them, so a line can be shorter than dots->width, or
          // empty where paper was just fed.
          if (static_cast<int>(line.size()) < columns) line.resize(static_cast<size_t>(columns));
          if (column & (0x80 >> bit)) line[x] = true;
        }
      }
    ++*bands;
  }
  return true;
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  // A command ended by a signal has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

JobBench::JobBench() {
  setenv("TSYE_DRIVE_D", dir_.path.c_str(), 1);
  setenv("TSYE_LPT1", dir_.File("LPT1.OUT").c_str(), 1);
  toolkit_test::PowerOnScreen();
  g_config.image_memory = 1;
  g_config.printer_port = 0;
  ChooseBackend(1, g_config.conventional_reserve_kb);
  // A private copy lets ReplaceResource alter the file without touching the one in the
  // distribution directory. It must be in place before the open below, which reaches it through
  // drive D.
  std::filesystem::copy_file(e2e::DistDir() + "/TSYE.RES", dir_.File("TSYE.RES"));
  g_resource_file = resources::OpenResourceFile("D:\\TSYE.RES");
  EXPECT_NE(g_resource_file, 0);
}

JobBench::~JobBench() {
  // dir_ is a member, so it outlives this body and the file is closed while its directory still
  // exists.
  resources::CloseResourceFile(g_resource_file);
  g_resource_file = 0;
  machine::PowerOff();
  unsetenv("TSYE_LPT1");
  unsetenv("TSYE_DRIVE_D");
}

uint16_t JobBench::Print(ImageBuffer* picture, const uint8_t* palette, int printer,
                         PrinterModule* driver, uint16_t copies, std::vector<uint8_t>* output) {
  // The port appends to an existing file, so the previous job's output has to go first.
  std::filesystem::remove(dir_.File("LPT1.OUT"));
  const uint16_t result = PrintPicture(picture, palette, printer, driver, copies);
  // Closing the port finishes the output before it is read back.
  printer::CloseAll();
  output->clear();
  e2e::ReadFile(dir_.File("LPT1.OUT"), output);
  return result;
}

// Empty data just deletes the entry. `type` must have four readable bytes, and the data may be at
// most 65535 bytes long because its size is passed as 16 bits.
void JobBench::ReplaceResource(const char* type, uint32_t id, const std::vector<uint8_t>& data) {
  resources::ResourceEntry key = {};
  std::memcpy(key.type, type, 4);
  key.id = id;
  resources::DeleteResource(g_resource_file, key);
  if (data.empty()) return;
  ASSERT_EQ(resources::AddResource(g_resource_file, type, id, static_cast<uint16_t>(data.size()),
                                   data.data()),
            1);
}

}  // namespace print_test
