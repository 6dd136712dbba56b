// The PCX driver: the sample corpus, round trips, netpbm both ways, crafted and lying files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "drivers/common/bytes.h"
#include "drivers/pcx/pcx_driver.h"
#include "tests/support/corpus.h"
#include "tests/support/driver_checks.h"
#include "tests/support/program_runner.h"

namespace {

using drivers_test::Picture;

class Pcx : public drivers_test::DriverTest {
 protected:
  Pcx() : DriverTest(kPcxDriver, false) {}
};

// --- Crafted files ---------------------------------------------------------------------------

// Sixteen distinct colours for the header palettes of crafted files.
std::vector<uint8_t> TestPalette() {
  std::vector<uint8_t> palette;
  for (int i = 0; i < 16; ++i) {
    palette.push_back(static_cast<uint8_t>(i * 16));
    palette.push_back(static_cast<uint8_t>(255 - i * 16));
    palette.push_back(static_cast<uint8_t>(i * 5 + 40));
  }
  return palette;
}

struct Fields {
  int manufacturer = 10, version = 5, encoding = 1, bits = 1;
  int xmin = 0, ymin = 0, xmax = 15, ymax = 1;
  int planes = 1, bytes_per_line = 2;
  bool no_palette = false;
};

std::vector<uint8_t> File(const Fields& f, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> file(128, 0);
  file[0] = static_cast<uint8_t>(f.manufacturer);
  file[1] = static_cast<uint8_t>(f.version);
  file[2] = static_cast<uint8_t>(f.encoding);
  file[3] = static_cast<uint8_t>(f.bits);
  Put16(&file[4], f.xmin);
  Put16(&file[6], f.ymin);
  Put16(&file[8], f.xmax);
  Put16(&file[10], f.ymax);
  if (!f.no_palette) {
    std::vector<uint8_t> palette = TestPalette();
    std::memcpy(&file[16], palette.data(), 48);
  }
  file[65] = static_cast<uint8_t>(f.planes);
  Put16(&file[66], f.bytes_per_line);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> file, size_t size) {
  file.resize(size);
  return file;
}

// Calls entry 1 directly, collecting the planar rows it hands out, which come top row first.
using drivers_test::Rows;

uint16_t ReadRows(const std::string& host_path, Rows* rows) {
  uint16_t result = drivers_test::ReadRows(kPcxDriver, host_path, rows);
  for (size_t i = 0; i < rows->numbers.size(); ++i)
    EXPECT_EQ(rows->numbers[i], static_cast<int>(i));
  return result;
}

// Files that decode: the planar rows each one must give, checked against pcxtoppm as well.
TEST_F(Pcx, CraftedFilesDecodeToTheirRows) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<std::vector<uint8_t>> rows;
  };
  const Case cases[] = {
      {"literal bytes", File({}, {0x12, 0x34, 0x56, 0x78}), {{0x12, 0x34}, {0x56, 0x78}}},
      {"a run carries on into the next line", File({}, {0xC4, 0xF0}), {{0xF0, 0xF0}, {0xF0, 0xF0}}},
      {"a run past the last line is ignored",
       File({}, {0xC3, 0xF0, 0xC5, 0x0F}),
       {{0xF0, 0xF0}, {0xF0, 0x0F}}},
      {"a run of none", File({}, {0xC0, 0x11, 0xC4, 0xF0}), {{0xF0, 0xF0}, {0xF0, 0xF0}}},
      {"a byte of C0h and up is a run of one",
       File({}, {0xC1, 0xC0, 0xC1, 0xFF, 0, 1}),
       {{0xC0, 0xFF}, {0x00, 0x01}}},
      {"odd bytes per line, pad bits cleared",
       File({.xmax = 11, .bytes_per_line = 3}, {0x7F, 0xBF, 0xAA, 0x81, 0x0F, 0x55}),
       {{0x7F, 0xB0}, {0x81, 0x00}}},
      {"Xmin and Ymin",
       File({.xmin = 3, .ymin = 9, .xmax = 10, .ymax = 9, .bytes_per_line = 1}, {0x3C}),
       {{0x3C}}},
      {"two planes, a run across them",
       File({.xmax = 7, .ymax = 0, .planes = 2, .bytes_per_line = 1}, {0xC2, 0x5A}),
       {{0x5A, 0x5A}}},
      {"packed 2 bits",
       File({.bits = 2, .xmax = 4, .ymax = 0, .bytes_per_line = 2}, {0x1B, 0xC0 | 1, 0xC0}),
       {{0x58, 0x38}}},
      {"packed 4 bits",
       File({.bits = 4, .xmax = 2, .ymax = 0, .bytes_per_line = 2}, {0x5A, 0xC1, 0xF0}),
       {{0xA0, 0x60, 0xA0, 0x60}}},
      {"version 0", File({.version = 0, .ymax = 0}, {0x01, 0x80}), {{0x01, 0x80}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Write("CRAFTED.PCX", c.file);
    Rows rows;
    ASSERT_EQ(ReadRows(path, &rows), kTsyeOk);
    EXPECT_EQ(rows.bytes, c.rows);
    if (!drivers_test::HaveTool("pcxtoppm")) continue;
    Picture picture;
    ASSERT_EQ(drivers_test::Decode(kPcxDriver, path, &picture), kTsyeOk);
    drivers_test::Rgb theirs;
    ASSERT_TRUE(drivers_test::ToolDecode("pcxtoppm", path, dir_.File("n.ppm"), &theirs));
    drivers_test::ExpectSameColours(picture, theirs);
  }
}

// Lying and broken files: each gives its result code from both entries, and never a crash, a
// hang or an overread (the sanitizer build and the fuzz target watch for those).
TEST_F(Pcx, LyingFilesGiveAResultCode) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    uint16_t information;
    uint16_t read;
  };
  const std::vector<uint8_t> two_rows = {0, 0, 0, 0};
  const Case cases[] = {
      {"width beyond 32760", File({.xmax = 32760, .bytes_per_line = 4096}, two_rows), kTsyeOk,
       kTsyeImageTooLarge},
      {"height beyond 32760", File({.ymax = 32760}, two_rows), kTsyeOk, kTsyeImageTooLarge},
      {"width 65536", File({.xmax = 65535, .bytes_per_line = 8192}, two_rows), kTsyeOk,
       kTsyeImageTooLarge},
      {"Xmax before Xmin", File({.xmin = 5, .xmax = 4}, two_rows), kTsyeBadData, kTsyeBadData},
      {"Ymax before Ymin", File({.ymin = 2, .ymax = 1}, two_rows), kTsyeBadData, kTsyeBadData},
      {"zero planes", File({.planes = 0}, two_rows), kTsyeBadData, kTsyeBadData},
      {"five planes", File({.planes = 5}, two_rows), kTsyeBadData, kTsyeBadData},
      {"two planes of 2 bits", File({.bits = 2, .planes = 2}, two_rows), kTsyeBadData,
       kTsyeBadData},
      {"zero bits", File({.bits = 0}, two_rows), kTsyeBadData, kTsyeBadData},
      {"bytes per line 0", File({.bytes_per_line = 0}, two_rows), kTsyeBadData, kTsyeBadData},
      {"bytes per line short of the width", File({.xmax = 16}, two_rows), kTsyeBadData,
       kTsyeBadData},
      {"packed line short of the width",
       File({.bits = 4, .xmax = 4, .bytes_per_line = 2}, two_rows), kTsyeBadData, kTsyeBadData},
      {"not a PCX file", File({.manufacturer = 0x0B}, two_rows), kTsyeBadData, kTsyeBadData},
      {"unknown version", File({.version = 6}, two_rows), kTsyeBadData, kTsyeBadData},
      {"unknown encoding", File({.encoding = 0}, two_rows), kTsyeBadData, kTsyeBadData},
      {"header cut short", Cut(File({}, {}), 70), kTsyeErrorReading, kTsyeErrorReading},
      {"empty file", {}, kTsyeErrorReading, kTsyeErrorReading},
      {"data cut short", File({}, {1, 2, 3}), kTsyeOk, kTsyeErrorReading},
      {"no data", File({}, {}), kTsyeOk, kTsyeErrorReading},
      {"run count as the last byte", File({}, {1, 2, 3, 0xC5}), kTsyeOk, kTsyeErrorReading},
      {"run past the end of the file", File({.ymax = 99}, {0xFF, 0}), kTsyeOk, kTsyeErrorReading},
      {"huge lines, little data", File({.planes = 4, .bytes_per_line = 65535}, {0xFF, 0, 1}),
       kTsyeOk, kTsyeErrorReading},
      {"8-bit, data cut short", File({.bits = 8, .bytes_per_line = 16}, two_rows), kTsyeOk,
       kTsyeErrorReading},
      {"24-bit", File({.bits = 8, .planes = 3, .bytes_per_line = 16}, two_rows), kTsyeOk,
       kTsyeTooManyColours},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Write("LYING.PCX", c.file);
    std::vector<uint8_t> info(kTsyeInfoRecordSize, 0);
    std::string dos_path = drivers_test::DosPath(path);
    EXPECT_EQ(kPcxDriver.information(info.data(), dos_path.c_str()), c.information);
    Rows rows;
    EXPECT_EQ(ReadRows(path, &rows), c.read);
    EXPECT_TRUE(rows.bytes.empty() || c.read == kTsyeErrorReading);
  }
}

TEST_F(Pcx, TruncatedDataDeliversTheWholeRowsBeforeTheCut) {
  std::string path = Write("CUT.PCX", File({.ymax = 3}, {1, 2, 3, 4, 5}));
  Rows rows;
  EXPECT_EQ(ReadRows(path, &rows), kTsyeErrorReading);
  EXPECT_EQ(rows.bytes, (std::vector<std::vector<uint8_t>>{{1, 2}, {3, 4}}));
}

TEST_F(Pcx, EscFromTheSinkCancels) {
  std::string path = Write("ESC.PCX", File({.ymax = 3}, std::vector<uint8_t>(8, 0)));
  Rows rows;
  rows.stop_after = 2;
  EXPECT_EQ(ReadRows(path, &rows), kTsyeCancelled);
  EXPECT_EQ(rows.bytes.size(), 2u);
}

TEST_F(Pcx, MissingFileCannotBeOpened) {
  Picture picture;
  EXPECT_EQ(drivers_test::Information(kPcxDriver, dir_.File("NONE.PCX"), &picture),
            kTsyeErrorOpening);
  Rows rows;
  EXPECT_EQ(ReadRows(dir_.File("NONE.PCX"), &rows), kTsyeErrorOpening);
}

// The palette entry 0 takes, by the file's depth and header palette.
TEST_F(Pcx, PaletteFromTheHeaderOrTheDefaults) {
  struct Case {
    const char* what;
    Fields fields;
    std::vector<uint8_t> first_entries;  // 4 entries
  };
  std::vector<uint8_t> header = TestPalette();
  const Case cases[] = {
      {"1 bit, header palette", {.ymax = 0}, {header.begin(), header.begin() + 12}},
      {"1 bit, all zero: black and white",
       {.ymax = 0, .no_palette = true},
       {0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0}},
      {"4 planes, all zero: the EGA's",
       {.ymax = 0, .planes = 4, .no_palette = true},
       {0, 0, 0, 0, 0, 170, 0, 170, 0, 0, 170, 170}},
      {"packed 2 bits, header palette",
       {.bits = 2, .ymax = 0, .bytes_per_line = 4},
       {header.begin(), header.begin() + 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture picture;
    ASSERT_EQ(drivers_test::Information(kPcxDriver, Write("PAL.PCX", File(c.fields, {})), &picture),
              kTsyeOk);
    EXPECT_EQ(std::vector<uint8_t>(picture.palette.begin(), picture.palette.begin() + 12),
              c.first_entries);
  }
}

// --- The corpus -------------------------------------------------------------------------------

TEST_F(Pcx, CorpusFilesBehaveAsTheManifestSays) {
  std::vector<drivers_test::CorpusFile> files = drivers_test::Corpus("pcx");
  if (files.empty()) TSYE_CORPUS_MISSING() << "no sample corpus at " << drivers_test::CorpusDir();
  for (const drivers_test::CorpusFile& file : files) {
    SCOPED_TRACE(file.path);
    drivers_test::ExpectAsListed(kPcxDriver, file);
  }
}

// An 8-bit file of `data`, with the end palette entry i = (21i, 21i + 7, 21i + 14) mod 256:
// 256 distinct colours.
std::vector<uint8_t> EightBitFile(int width, int rows, int bytes_per_line,
                                  const std::vector<uint8_t>& data) {
  std::vector<uint8_t> file = File(
      {.bits = 8, .xmax = width - 1, .ymax = rows - 1, .bytes_per_line = bytes_per_line}, data);
  file.push_back(0x0C);
  for (int i = 0; i < 768; ++i) file.push_back(static_cast<uint8_t>(i * 7));
  return file;
}

// The 8-bit file's palette is the one at the end of the file, marker 0Ch and 768 bytes.
// An 8-bit file of 17 colours reports its end palette whole for the host to refuse; one of
// fewer colours reports the planes and the palette of the colours its pixels use, darkest
// first, and opens with them.
TEST_F(Pcx, EightBitFileReportsItsColours) {
  struct Case {
    const char* what;
    std::vector<uint8_t> pixels;  // one row
    int bits;
  };
  std::vector<uint8_t> seventeen;
  for (int i = 0; i < 17; ++i) seventeen.push_back(static_cast<uint8_t>(i * 3));
  const Case cases[] = {
      {"17 colours", seventeen, 8},
      {"2 colours", {9, 7, 9}, 1},
      {"3 colours", {200, 7, 9, 7}, 2},
      {"5 colours", {5, 4, 3, 2, 1}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t width = static_cast<uint32_t>(c.pixels.size());
    std::vector<uint8_t> data;
    for (uint8_t v : c.pixels) data.insert(data.end(), {0xC1, v});  // every byte as a run of 1
    std::string path =
        Write("DEEP.PCX", EightBitFile(static_cast<int>(width), 1, static_cast<int>(width), data));
    Picture picture;
    ASSERT_EQ(drivers_test::Information(kPcxDriver, path, &picture), kTsyeOk);
    EXPECT_EQ(picture.bits_per_pixel, c.bits);
    if (c.bits == 8) {
      for (int i = 0; i < 768; ++i) ASSERT_EQ(picture.palette[i], static_cast<uint8_t>(i * 7)) << i;
      continue;
    }
    // The colours used and black for the rest of 2^bits entries, darkest first as the program
    // orders a palette (equal brightness keeps the order of the index).
    std::vector<uint8_t> used = c.pixels;
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::vector<std::array<uint8_t, 3>> expected;
    for (uint8_t v : used)
      expected.push_back({static_cast<uint8_t>(3 * v * 7), static_cast<uint8_t>((3 * v + 1) * 7),
                          static_cast<uint8_t>((3 * v + 2) * 7)});
    expected.resize(size_t{1} << c.bits, {0, 0, 0});
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
      return a[0] * 30 / 100 + a[1] * 59 / 100 + a[2] * 11 / 100 <
             b[0] * 30 / 100 + b[1] * 59 / 100 + b[2] * 11 / 100;
    });
    for (size_t k = 0; k < expected.size(); ++k)
      for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(picture.palette[3 * k + channel], expected[k][channel]) << k;
    Picture opened;
    ASSERT_EQ(CleanDecode(path, &opened), kTsyeOk);
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = &opened.palette[3 * opened.At(static_cast<int>(x), 0)];
      EXPECT_EQ(p[0], static_cast<uint8_t>(3 * c.pixels[x] * 7)) << x;
    }
  }
}

// The colours of an 8-bit file come from its pixels only, however the stream codes them: a
// line's padding and a run of length 0 add none, a run reaching into the next line adds its
// value, and a run whose count byte is the last byte of the decoder's 32 KB block still adds
// the value that opens the next block. Each file's pixels use colours 1 and 2 (one plane) or,
// where the stream hides colour 5 in a pixel, three colours (two planes).
TEST_F(Pcx, EightBitColoursComeFromThePixelsOnly) {
  struct Case {
    const char* what;
    int width, bytes_per_line, rows;
    std::vector<uint8_t> data;
    int bits;
  };
  // Rows of literal pixels 1 and 2, with `count_at` holding a run of 2 of colour 5 whose count
  // byte is the data's byte number `count_at`.
  auto literals_with_run_at = [](size_t count_at, size_t total) {
    std::vector<uint8_t> data(total);
    for (size_t i = 0; i < total; ++i) data[i] = static_cast<uint8_t>(1 + i % 2);
    data[count_at] = 0xC2;
    data[count_at + 1] = 5;
    data[count_at + 2] = 1;  // the run covers two pixels: one byte fewer than two literals
    return data;
  };
  const int wide = 1000;  // 33 rows of 1000 bytes cross the first 32 KB block
  std::vector<uint8_t> across = literals_with_run_at(32767, size_t{wide} * 33 - 1);
  std::vector<uint8_t> before = literals_with_run_at(32765, size_t{wide} * 33 - 1);
  const Case cases[] = {
      {"padding of another colour", 3, 4, 2, {1, 2, 1, 5, 2, 1, 2, 5}, 1},
      {"literal of another colour", 3, 4, 2, {1, 2, 5, 1, 2, 1, 2, 1}, 2},
      {"run of length 0", 2, 2, 2, {1, 2, 0xC0, 5, 2, 1}, 1},
      {"run into the next line", 3, 4, 2, {1, 2, 1, 0xC3, 5, 2, 1}, 2},
      {"run of padding only", 3, 4, 2, {1, 2, 1, 0xC1, 5, 2, 1, 2, 0xC1, 5}, 1},
      {"count byte ending a block", wide, wide, 33, across, 2},
      {"count byte inside a block", wide, wide, 33, before, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Write("DEEP.PCX", EightBitFile(c.width, c.rows, c.bytes_per_line, c.data));
    Picture picture;
    ASSERT_EQ(drivers_test::Information(kPcxDriver, path, &picture), kTsyeOk);
    EXPECT_EQ(picture.bits_per_pixel, c.bits);
    Picture opened;
    EXPECT_EQ(CleanDecode(path, &opened), kTsyeOk);
  }
}

// --- Writing ----------------------------------------------------------------------------------

// A picture using every one of its 2^planes colours: bands, flat stretches longer than a run
// can hold, and noise.
Picture TestPicture(int width, int height, int planes, unsigned seed) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.bits_per_pixel = planes;
  int colours = 1 << planes;
  std::mt19937 random(seed);
  picture.indices.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int index = x < width / 3       ? (x / 5 + y) % colours
                  : x < width * 2 / 3 ? y % colours
                                      : static_cast<int>(random() % colours);
      picture.indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(index);
    }
  picture.palette.assign(768, 0);
  for (int i = 0; i < colours; ++i) {
    picture.palette[3 * i] = static_cast<uint8_t>(255 - i * 17);
    picture.palette[3 * i + 1] = static_cast<uint8_t>(i * 40 % 256);
    picture.palette[3 * i + 2] = static_cast<uint8_t>(i * 16);
  }
  return picture;
}

struct Size {
  int planes, width, height;
};
const Size kRoundTrips[] = {{1, 1, 1},  {1, 123, 7},  {2, 16, 5},  {2, 200, 3},
                            {3, 17, 9}, {3, 64, 64},  {4, 9, 300}, {4, 640, 3},
                            {4, 8, 1},  {4, 1000, 2}, {1, 511, 2}};

TEST_F(Pcx, RoundTripsKeepPixelsAndPalette) {
  for (const Size& size : kRoundTrips) {
    SCOPED_TRACE(testing::Message()
                 << size.planes << " planes, " << size.width << "x" << size.height);
    Picture saved = TestPicture(size.width, size.height, size.planes, 7);
    Picture opened;
    drivers_test::ExpectRoundTrip(kPcxDriver, saved, size.planes, 0x200, dir_.File("ROUND.PCX"),
                                  size.planes, &opened);
  }
}

// The header as the format wants it: version 5, run length coding, even lines, the palette.
TEST_F(Pcx, WrittenHeaderHasEvenLinesAndThePalette) {
  for (int width : {17, 16, 123, 1}) {
    SCOPED_TRACE(width);
    Picture saved = TestPicture(width, 3, 4, 1);
    std::string path = dir_.File("HEAD.PCX");
    ASSERT_EQ(drivers_test::Encode(kPcxDriver, saved, 4, 0x200, path), kTsyeOk);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(e2e::ReadFile(path, &bytes));
    ASSERT_GE(bytes.size(), 128u);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[1], 5);
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[3], 1);
    EXPECT_EQ(bytes[65], 4);
    int bytes_per_line = Get16(&bytes[66]);
    EXPECT_EQ(bytes_per_line % 2, 0);
    EXPECT_GE(bytes_per_line, (width + 7) / 8);
    EXPECT_EQ(Get16(&bytes[8]) + 1, width);
    EXPECT_TRUE(std::equal(saved.palette.begin(), saved.palette.begin() + 48, bytes.begin() + 16));
  }
}

// What the program never hands over, and files that cannot be made.
TEST_F(Pcx, WriteFailuresGiveTheirCodes) {
  drivers_test::ExpectRecordsRefused(kPcxDriver, dir_.File("FAIL.PCX"), kTsyeErrorWriting);
  Picture picture = TestPicture(8, 2, 1, 3);
  EXPECT_EQ(drivers_test::Encode(kPcxDriver, picture, 1, 0x200, dir_.File("NODIR/X.PCX")),
            kTsyeErrorCreating);
}

// --- netpbm -----------------------------------------------------------------------------------

// Files ppmtopcx writes, planar and packed, open with its pixels.
TEST_F(Pcx, OpensWhatPpmtopcxWrites) {
  if (!drivers_test::HaveTool("ppmtopcx")) GTEST_SKIP() << "ppmtopcx (netpbm) is not installed";
  struct Case {
    int planes;
    const char* options;
    int bits_reported;
  };
  const Case cases[] = {{1, "", 1},         {2, "", 2},        {3, "", 3},
                        {4, "", 4},         {1, "-packed", 1}, {2, "-packed", 2},
                        {3, "-packed", 4},  {4, "-packed", 4}, {4, "-xpos=5 -ypos=3", 4},
                        {2, "-planes=4", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.planes << " planes' colours, " << c.options);
    Picture source = TestPicture(45, 21, c.planes, 11);
    Picture opened;
    drivers_test::ExpectOpensToolFile(kPcxDriver, std::string("ppmtopcx ") + c.options, source,
                                      dir_.File("in.ppm"), dir_.File("THEIRS.PCX"), &opened);
    EXPECT_EQ(opened.bits_per_pixel, c.bits_reported);
  }
}

// Files the driver writes decode in pcxtoppm to the same pixels.
TEST_F(Pcx, PcxtoppmReadsWhatTheDriverWrites) {
  if (!drivers_test::HaveTool("pcxtoppm")) GTEST_SKIP() << "pcxtoppm (netpbm) is not installed";
  for (const Size& size : kRoundTrips) {
    SCOPED_TRACE(testing::Message()
                 << size.planes << " planes, " << size.width << "x" << size.height);
    Picture saved = TestPicture(size.width, size.height, size.planes, 5);
    drivers_test::ExpectToolReadsSaved(kPcxDriver, saved, size.planes, 0x200, "pcxtoppm",
                                       dir_.File("OURS.PCX"), dir_.File("out.ppm"));
  }
}

}  // namespace
