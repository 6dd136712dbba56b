// The PNG driver: the sample corpus, every colour type and depth, interlacing, lying files,
// round trips, netpbm both ways, and what the driver holds (files, far-heap blocks) on every way
// out, including libpng's error exits.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "drivers/common/bytes.h"
#include "drivers/common/packed_rows.h"
#include "drivers/png/png_driver.h"
#include "tests/support/corpus.h"
#include "tests/support/driver_checks.h"
#include "tests/support/program_runner.h"

namespace {

using drivers_test::DistinctPalette;
using drivers_test::HalfNoisePicture;
using drivers_test::IndexRows;
using drivers_test::ledger;
using drivers_test::Pattern;
using drivers_test::Picture;
using drivers_test::Rows;

// Every test ends with every file closed and every far-heap block released.
class Png : public drivers_test::DriverTest {
 protected:
  Png() : DriverTest(kPngDriver, true) {}
};

// --- Crafted files ---------------------------------------------------------------------------

// A PNG made by libpng's writer.
struct Kind {
  int colour_type = PNG_COLOR_TYPE_PALETTE;
  int depth = 4;
  bool interlaced = false;
  int palette_entries = 16;  // palette images
  bool transparency = false;
};

void AppendToVector(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Samples of one channel for images of up to 8 bits, packed; other kinds get zero rows.
std::vector<uint8_t> MakePng(const Kind& kind, const std::vector<std::vector<uint8_t>>& rows,
                             int width = -1) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendToVector, nullptr);
  int height = static_cast<int>(rows.size());
  if (width < 0) width = static_cast<int>(rows[0].size());
  png_set_IHDR(png, info, width, height, kind.depth, kind.colour_type,
               kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (kind.colour_type == PNG_COLOR_TYPE_PALETTE) {
    std::vector<uint8_t> palette = DistinctPalette();
    std::vector<png_color> entries(kind.palette_entries);
    for (int i = 0; i < kind.palette_entries; ++i)
      entries[i] = {palette[3 * (i % 16)], palette[3 * (i % 16) + 1], palette[3 * (i % 16) + 2]};
    png_set_PLTE(png, info, entries.data(), kind.palette_entries);
  }
  if (kind.transparency) {
    png_byte alpha[2] = {0, 128};
    png_color_16 grey = {};
    png_set_tRNS(png, info, alpha, 2, &grey);
  }
  png_write_info(png, info);
  int passes = png_set_interlace_handling(png);
  std::vector<std::vector<uint8_t>> packed;
  for (const std::vector<uint8_t>& row : rows) {
    std::vector<uint8_t> bytes(png_get_rowbytes(png, info), 0);
    if (kind.depth <= 8 &&
        (kind.colour_type == PNG_COLOR_TYPE_PALETTE || kind.colour_type == PNG_COLOR_TYPE_GRAY))
      for (size_t x = 0; x < row.size(); ++x) {
        size_t bit = x * kind.depth;
        bytes[bit / 8] |= static_cast<uint8_t>(row[x] << (8 - kind.depth - bit % 8));
      }
    packed.push_back(bytes);
  }
  for (int pass = 0; pass < passes; ++pass)
    for (std::vector<uint8_t>& row : packed) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Palette and grey images of every depth the program opens, interlaced or not.
TEST_F(Png, OpenableKindsOpen) {
  struct Case {
    const char* what;
    Kind kind;
    std::vector<uint8_t> palette;  // the first 2^depth entries the record must hold
  };
  std::vector<uint8_t> file_palette = DistinctPalette();
  auto first = [&](int entries) {
    std::vector<uint8_t> p(file_palette.begin(), file_palette.begin() + 3 * entries);
    p.resize(48, 0);
    return p;
  };
  auto ramp = [](int depth) {
    std::vector<uint8_t> p(48, 0);
    int levels = (1 << depth) - 1;
    for (int i = 0; i <= levels; ++i) std::fill_n(p.begin() + 3 * i, 3, i * 255 / levels);
    return p;
  };
  // clang-format off
  const Case cases[] = {
      {"palette, 1 bit", {.depth = 1, .palette_entries = 2}, first(2)},
      {"palette, 2 bits", {.depth = 2, .palette_entries = 4}, first(4)},
      {"palette, 4 bits", {}, first(16)},
      {"palette of 5 entries on 4 bits", {.palette_entries = 5}, first(5)},
      {"palette, tRNS ignored", {.depth = 2, .palette_entries = 4, .transparency = true},
       first(4)},
      {"grey, 1 bit", {.colour_type = PNG_COLOR_TYPE_GRAY, .depth = 1}, ramp(1)},
      {"grey, 2 bits", {.colour_type = PNG_COLOR_TYPE_GRAY, .depth = 2}, ramp(2)},
      {"grey, 4 bits", {.colour_type = PNG_COLOR_TYPE_GRAY, .depth = 4}, ramp(4)},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (bool interlaced : {false, true}) {
      for (int width : {1, 7, 8, 33}) {
        SCOPED_TRACE(testing::Message()
                     << c.what << (interlaced ? ", interlaced" : "") << ", " << width << " wide");
        Kind kind = c.kind;
        kind.interlaced = interlaced;
        int levels = kind.colour_type == PNG_COLOR_TYPE_PALETTE
                         ? std::min(kind.palette_entries, 1 << kind.depth)
                         : 1 << kind.depth;
        std::vector<std::vector<uint8_t>> rows = Pattern(width, 11, levels);
        std::string path = Write("KIND.PNG", MakePng(kind, rows));
        Picture picture;
        int stray = 0;
        ASSERT_EQ(drivers_test::Decode(kPngDriver, path, &picture, &stray), kTsyeOk);
        EXPECT_EQ(stray, 0);
        EXPECT_EQ(picture.bits_per_pixel, kind.depth);
        EXPECT_EQ(IndexRows(picture), rows);
        EXPECT_EQ(std::vector<uint8_t>(picture.palette.begin(), picture.palette.begin() + 48),
                  c.palette);
      }
    }
  }
}

// Deeper images report a depth above 4 and are refused by both the host and entry 1.
// 8-bit palette and grey images of at most 16 colours open with the fewest planes that hold
// them; a palette that repeats its colours counts each colour once.
TEST_F(Png, EightBitImagesOfFewColoursOpen) {
  struct Case {
    const char* what;
    Kind kind;
    int levels;  // index values the pixels take
    int bits;
  };
  // clang-format off
  const Case cases[] = {
      {"palette of 200, 3 used", {.depth = 8, .palette_entries = 200}, 3, 2},
      {"palette of 200, 16 used", {.depth = 8, .palette_entries = 200}, 16, 4},
      {"palette of 200, 40 used, 16 colours", {.depth = 8, .palette_entries = 200}, 40, 4},
      {"grey, 5 levels", {.colour_type = PNG_COLOR_TYPE_GRAY, .depth = 8}, 5, 3},
      {"grey, 2 levels, interlaced", {.colour_type = PNG_COLOR_TYPE_GRAY, .depth = 8,
                                      .interlaced = true}, 2, 1},
  };
  // clang-format on
  std::vector<uint8_t> file_palette = DistinctPalette();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rows = Pattern(19, 7, c.levels);
    std::string path = Write("FEW.PNG", MakePng(c.kind, rows));
    Picture picture;
    ASSERT_EQ(CleanDecode(path, &picture), kTsyeOk);
    EXPECT_EQ(picture.bits_per_pixel, c.bits);
    drivers_test::Rgb expected;
    expected.width = 19;
    expected.height = 7;
    for (const auto& row : rows)
      for (uint8_t v : row) {
        const uint8_t* p = &file_palette[3 * (v % 16)];
        expected.pixels.push_back(c.kind.colour_type == PNG_COLOR_TYPE_GRAY
                                      ? v * 0x010101u
                                      : static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]));
      }
    ExpectSameColours(picture, expected);
  }
}

TEST_F(Png, DeepKindsAreRefused) {
  struct Case {
    const char* what;
    Kind kind;
    int bits;
    int levels = 2;
  };
  // clang-format off
  const Case cases[] = {
      {"grey, 8 bits, 17 levels", {.colour_type = PNG_COLOR_TYPE_GRAY, .depth = 8}, 8, 17},
      {"grey, 16 bits", {.colour_type = PNG_COLOR_TYPE_GRAY, .depth = 16}, 16},
      {"grey and alpha, 8 bits", {.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA, .depth = 8}, 8},
      {"RGB, 8 bits", {.colour_type = PNG_COLOR_TYPE_RGB, .depth = 8}, 24},
      {"RGB, 16 bits", {.colour_type = PNG_COLOR_TYPE_RGB, .depth = 16}, 24},
      {"RGBA, 8 bits", {.colour_type = PNG_COLOR_TYPE_RGB_ALPHA, .depth = 8}, 24},
  };
  // clang-format on
  std::vector<uint8_t> file_palette = DistinctPalette();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Write("DEEP.PNG", MakePng(c.kind, Pattern(9, 3, c.levels)));
    Picture picture;
    ASSERT_EQ(drivers_test::Decode(kPngDriver, path, &picture), kTsyeTooManyColours);
    EXPECT_EQ(picture.bits_per_pixel, c.bits);
    EXPECT_EQ(picture.width, 9);
    EXPECT_EQ(picture.height, 3);
    for (int i = 0; c.kind.colour_type == PNG_COLOR_TYPE_PALETTE && i < c.kind.palette_entries; ++i)
      ASSERT_EQ(picture.palette[3 * i + 2], file_palette[3 * (i % 16) + 2]) << i;
    std::vector<uint8_t> info(kTsyeInfoRecordSize, 0);
    std::string dos_path = drivers_test::DosPath(path);
    EXPECT_EQ(kPngDriver.read(
                  info.data(), dos_path.c_str(),
                  [](const uint8_t*, uint16_t) {
                    ADD_FAILURE() << "a row of a refused file";
                    return 1;
                  },
                  0x200),
              kTsyeTooManyColours);
  }
}

// Unpacked size: the program's planar picture, or libpng's rows for a deeper image.
TEST_F(Png, UnpackedSize) {
  struct Case {
    Kind kind;
    uint32_t size;
  };
  // clang-format off
  const Case cases[] = {{{.depth = 2, .palette_entries = 4}, 2 * 3 * 7},
                        {{}, 4 * 3 * 7},
                        {{.colour_type = PNG_COLOR_TYPE_RGB, .depth = 8}, 3 * 17 * 7}};
  // clang-format on
  for (const Case& c : cases) {
    Picture picture;
    uint32_t size = 0;
    std::string path = Write("SIZE.PNG", MakePng(c.kind, Pattern(17, 7, 2)));
    ASSERT_EQ(drivers_test::Information(kPngDriver, path, &picture, &size), kTsyeOk);
    EXPECT_EQ(size, c.size);
  }
}

TEST_F(Png, EscFromTheSinkCancels) {
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
    Rows rows;
    rows.stop_after = 2;
    EXPECT_EQ(drivers_test::ReadRows(
                  kPngDriver,
                  Write("ESC.PNG", MakePng({.interlaced = interlaced}, Pattern(5, 6, 16))), &rows),
              kTsyeCancelled);
    EXPECT_EQ(rows.numbers, std::vector<int>({0, 1}));
  }
}

// The chunk starting at `at` (its length field) of a PNG file, with its CRC made right again.
void FixCrc(std::vector<uint8_t>& file, size_t at) {
  uint32_t length = GetBig32(&file[at]);
  uint32_t crc = static_cast<uint32_t>(crc32(0, file.data() + at + 4, length + 4));
  for (int i = 0; i < 4; ++i) file[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

// Where the first chunk of a type starts, or 0.
size_t FindChunk(const std::vector<uint8_t>& file, const char* type) {
  for (size_t at = 8; at + 8 <= file.size();) {
    if (std::memcmp(&file[at + 4], type, 4) == 0) return at;
    uint32_t length = GetBig32(&file[at]);
    at += 12 + length;
  }
  return 0;
}

// The 2-bit rows' turn between packed pixels and planes, against the pixel-by-pixel rule, at
// widths that end inside a byte: planes to pixels and back give the same pixels, and the bits
// past the last pixel come out clear whatever the packed row holds there.
TEST_F(Png, TwoBitRowsTurnIntoPlanesAndBack) {
  std::mt19937 random(3);
  for (uint32_t width : {1u, 5u, 8u, 13u, 40u}) {
    SCOPED_TRACE(width);
    const uint32_t plane_bytes = (width + 7) / 8;
    std::vector<uint8_t> packed(2 * plane_bytes);
    for (uint8_t& byte : packed) byte = static_cast<uint8_t>(random());
    std::vector<uint8_t> planar(2 * plane_bytes, 0xAA), expected(2 * plane_bytes, 0);
    for (uint32_t x = 0; x < width; ++x) {
      const int index = packed[x / 4] >> (6 - 2 * (x % 4)) & 3;
      for (int k = 0; k < 2; ++k)
        if ((index >> k) & 1)
          expected[k * plane_bytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    driver_rows::PackedToPlanar(packed.data(), width, 2, planar.data());
    EXPECT_EQ(planar, expected);
    std::vector<uint8_t> back(2 * plane_bytes);
    driver_rows::PlanarToPairs(planar.data(), width, back.data());
    for (uint32_t x = 0; x < width; ++x)
      EXPECT_EQ(back[x / 4] >> (6 - 2 * (x % 4)) & 3, packed[x / 4] >> (6 - 2 * (x % 4)) & 3)
          << "pixel " << x;
  }
}

// Lying and broken files: each gives its result code from both entries, and never a crash, a
// hang or an overread (the sanitizer build and the fuzz target watch for those).
TEST_F(Png, LyingFilesGiveAResultCode) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    uint16_t information;
    uint16_t read;
  };
  const std::vector<uint8_t> good = MakePng({}, Pattern(40, 30, 16));
  size_t idat = FindChunk(good, "IDAT");
  auto changed = [&](size_t at, uint8_t value, bool fix_ihdr_crc) {
    std::vector<uint8_t> file = good;
    file[at] = value;
    if (fix_ihdr_crc) FixCrc(file, 8);
    return file;
  };
  // IHDR's fields start at 16: width, height, depth at 24, colour type at 25; its CRC at 29.
  auto dimension = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> file = good;
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    FixCrc(file, 8);
    return file;
  };
  auto cut = [&](size_t length) {
    return std::vector<uint8_t>(good.begin(), good.begin() + length);
  };
  // clang-format off
  const Case cases[] = {
      {"width beyond 32760", MakePng({}, Pattern(4, 2, 16), 32761), kTsyeOk, kTsyeImageTooLarge},
      {"width beyond 32760, the data of 40", dimension(16, 32808), kTsyeOk, kTsyeImageTooLarge},
      {"height beyond 32760, the data of 30", dimension(20, 40000), kTsyeOk, kTsyeImageTooLarge},
      {"width beyond what the record holds", dimension(16, 70000), kTsyeBadData, kTsyeBadData},
      {"height 0", dimension(20, 0), kTsyeBadData, kTsyeBadData},
      {"depth 3", changed(24, 3, true), kTsyeBadData, kTsyeBadData},
      {"colour type 1", changed(25, 1, true), kTsyeBadData, kTsyeBadData},
      {"IHDR CRC wrong", changed(29, good[29] ^ 1, false), kTsyeBadData, kTsyeBadData},
      {"IDAT CRC wrong", changed(idat + 8 + 2, good[idat + 10] ^ 0x55, false), kTsyeOk,
       kTsyeBadData},
      {"not a PNG signature", changed(1, 'Q', false), kTsyeBadData, kTsyeBadData},
      {"signature only", cut(8), kTsyeErrorReading, kTsyeErrorReading},
      {"cut inside IHDR", cut(20), kTsyeErrorReading, kTsyeErrorReading},
      {"cut inside the image data", cut(idat + 30), kTsyeOk, kTsyeErrorReading},
      {"cut before the image data", cut(idat), kTsyeErrorReading, kTsyeErrorReading},
      {"empty file", {}, kTsyeErrorReading, kTsyeErrorReading},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Write("LYING.PNG", c.file);
    std::vector<uint8_t> info(kTsyeInfoRecordSize, 0);
    std::string dos_path = drivers_test::DosPath(path);
    EXPECT_EQ(kPngDriver.information(info.data(), dos_path.c_str()), c.information);
    Rows rows;
    EXPECT_EQ(drivers_test::ReadRows(kPngDriver, path, &rows), c.read);
  }
}

// The image data is all that counts: a file cut right after it still opens.
TEST_F(Png, FileWithoutItsEndOpens) {
  std::vector<uint8_t> file = MakePng({}, Pattern(40, 30, 16));
  size_t iend = FindChunk(file, "IEND");
  ASSERT_NE(iend, 0u);
  file.resize(iend);
  Picture picture;
  ASSERT_EQ(drivers_test::Decode(kPngDriver, Write("NOEND.PNG", file), &picture), kTsyeOk);
  EXPECT_EQ(IndexRows(picture), Pattern(40, 30, 16));
}

TEST_F(Png, MissingFileCannotBeOpened) {
  Picture picture;
  EXPECT_EQ(drivers_test::Information(kPngDriver, dir_.File("NONE.PNG"), &picture),
            kTsyeErrorOpening);
  Rows rows;
  EXPECT_EQ(drivers_test::ReadRows(kPngDriver, dir_.File("NONE.PNG"), &rows), kTsyeErrorOpening);
}

// libpng's memory is the host's: every allocation it or the driver makes can fail, and each
// failure gives "no memory" with everything released, through libpng's error exit too.
TEST_F(Png, FailedAllocationsWhileReadingGiveNoMemory) {
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
    std::string path = Write("MEM.PNG", MakePng({.interlaced = interlaced}, Pattern(300, 20, 16)));
    std::string dos_path = drivers_test::DosPath(path);
    std::vector<uint8_t> info(kTsyeInfoRecordSize, 0);
    ledger.allocations = 0;
    ASSERT_EQ(kPngDriver.information(info.data(), dos_path.c_str()), kTsyeOk);
    int for_information = ledger.allocations;
    ASSERT_GT(for_information, 2);
    Rows rows;
    ledger.allocations = 0;
    ASSERT_EQ(drivers_test::ReadRows(kPngDriver, path, &rows), kTsyeOk);
    int for_both = ledger.allocations;
    ASSERT_GT(for_both, for_information + 2);
    for (int allowed = 0; allowed < for_both; ++allowed) {
      SCOPED_TRACE(allowed);
      ledger.allocations_before_failure = allowed;
      if (allowed < for_information) {
        EXPECT_EQ(kPngDriver.information(info.data(), dos_path.c_str()), kTsyeNoMemory);
      } else {
        // Entry 0 succeeds, entry 1 fails.
        EXPECT_EQ(drivers_test::ReadRows(kPngDriver, path, &rows), kTsyeNoMemory);
      }
      ASSERT_EQ(ledger.blocks, 0);
      ASSERT_EQ(ledger.open_files, 0);
    }
    ledger.allocations_before_failure = -1;
  }
}

// --- The corpus -------------------------------------------------------------------------------

TEST_F(Png, CorpusFilesBehaveAsTheManifestSays) {
  std::vector<drivers_test::CorpusFile> files = drivers_test::Corpus("png");
  if (files.empty()) TSYE_CORPUS_MISSING() << "no sample corpus at " << drivers_test::CorpusDir();
  for (const drivers_test::CorpusFile& file : files) {
    SCOPED_TRACE(file.path);
    drivers_test::ExpectAsListed(kPngDriver, file);
    EXPECT_EQ(ledger.open_files, 0);
    EXPECT_EQ(ledger.blocks, 0);
  }
}

// --- Writing ----------------------------------------------------------------------------------

struct Size {
  int planes, width, height;
};
// clang-format off
const Size kSizes[] = {{1, 1, 1},  {1, 123, 7}, {1, 32, 2},  {2, 16, 5},  {2, 201, 3},
                       {2, 3, 2},  {3, 17, 9},  {3, 64, 64}, {4, 9, 30},  {4, 640, 3},
                       {4, 7, 1},  {4, 1000, 2}};
// clang-format on

// Save, then open: the same pixels and the same palette; 3 planes come back as 4 bits.
TEST_F(Png, RoundTripsKeepPixelsAndPalette) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(testing::Message()
                 << size.planes << " planes, " << size.width << "x" << size.height);
    Picture saved = HalfNoisePicture(size.width, size.height, size.planes, 7);
    Picture opened;
    drivers_test::ExpectRoundTrip(kPngDriver, saved, size.planes, 0x200, dir_.File("ROUND.PNG"),
                                  size.planes == 3 ? 4 : size.planes, &opened);
  }
}

// A palette image of 1, 2 or 4 bits, not interlaced, with 2^planes palette entries and the
// creator text the host put in the record as its "Software".
TEST_F(Png, WrittenFilesArePaletteImages) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(testing::Message()
                 << size.planes << " planes, " << size.width << "x" << size.height);
    Picture saved = HalfNoisePicture(size.width, size.height, size.planes, 3);
    std::string path = dir_.File("HEAD.PNG");
    ASSERT_EQ(drivers_test::Encode(kPngDriver, saved, size.planes, 0x200, path), kTsyeOk);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(e2e::ReadFile(path, &bytes));
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(GetBig32(bytes.data() + 16), static_cast<uint32_t>(size.width));
    EXPECT_EQ(GetBig32(bytes.data() + 20), static_cast<uint32_t>(size.height));
    EXPECT_EQ(bytes[24], size.planes == 3 ? 4 : size.planes);  // depth
    EXPECT_EQ(bytes[25], PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(bytes[28], PNG_INTERLACE_NONE);
    size_t plte = FindChunk(bytes, "PLTE");
    ASSERT_NE(plte, 0u);
    EXPECT_EQ(GetBig32(bytes.data() + plte), 3u << size.planes);
    size_t text = FindChunk(bytes, "tEXt");
    ASSERT_NE(text, 0u);
    const char expected[] = "Software\0Tessary 16 1.0e";
    EXPECT_EQ(GetBig32(bytes.data() + text), sizeof expected - 1);
    EXPECT_EQ(std::memcmp(&bytes[text + 8], expected, sizeof expected - 1), 0);
    EXPECT_NE(FindChunk(bytes, "IEND"), 0u);
  }
}

// The filter bytes of a written file's rows and its zlib header's level field (0 for the
// run-length strategy, 1 below level 6, 2 at 6, 3 above).
struct Coding {
  std::set<int> filters;
  int level_field = -1;
};
Coding CodingOf(const std::vector<uint8_t>& file, size_t row_bytes, int height) {
  std::vector<uint8_t> data;
  for (size_t at = 8; at + 12 <= file.size(); at += 12 + GetBig32(&file[at]))
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
      data.insert(data.end(), file.begin() + static_cast<long>(at) + 8,
                  file.begin() + static_cast<long>(at + 8 + GetBig32(&file[at])));
  Coding coding;
  std::vector<uint8_t> rows((row_bytes + 1) * static_cast<size_t>(height));
  uLongf size = rows.size();
  if (data.size() < 2 || uncompress(rows.data(), &size, data.data(), data.size()) != Z_OK ||
      size != rows.size())
    return coding;
  coding.level_field = data[1] >> 6;
  for (int y = 0; y < height; ++y) coding.filters.insert(rows[y * (row_bytes + 1)]);
  return coding;
}

// Pictures of the kinds the driver codes differently (flat areas, an ordered dither, noise, rows
// drawn from a few, rows repeated; small and beyond 1M pixels) come back with their pixels, in
// the driver and in pngtopam, and between them they take each of the filters none, sub and up,
// and the run-length strategy and levels 5, 6 and 9.
TEST_F(Png, EveryCodingReadsBack) {
  using Fill = int (*)(int x, int y, int side, std::mt19937& random, std::vector<int>& state);
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const std::pair<const char*, Fill> kinds[] = {
      {"flat", [](int x, int y, int side, std::mt19937&,
                  std::vector<int>&) { return x * 4 / side + y * 4 / side * 4; }},
      {"dithered",
       [](int x, int y, int side, std::mt19937&, std::vector<int>&) {
         int level = x * 240 / side;
         return level / 16 + (kBayer[y & 3][x & 3] < level % 16 ? 1 : 0);
       }},
      {"noise",
       [](int x, int y, int, std::mt19937& random, std::vector<int>&) {
         return random() % 10 == 0 ? static_cast<int>(random() % 16) : (x / 32 + y / 64) % 16;
       }},
      {"rows of a few",
       [](int x, int, int, std::mt19937& random, std::vector<int>& choice) {
         // Each row one of 64 rows of random pixels, as a fill pattern or text repeats.
         if (x == 0) choice[0] = static_cast<int>(random() % 64);
         return static_cast<int>((static_cast<uint32_t>(x * 64 + choice[0]) * 2654435761u) >> 28);
       }},
      {"rows repeated",
       [](int x, int y, int, std::mt19937&, std::vector<int>&) {
         return static_cast<int>((x * 2654435761u >> 7) + y / 4 * 3) % 16;
       }},
  };
  std::set<int> filters, level_fields;
  for (int side : {301, 1032})
    for (const auto& [name, fill] : kinds) {
      SCOPED_TRACE(testing::Message() << name << ", " << side << " square");
      Picture saved = HalfNoisePicture(side, side, 4, 1);
      std::mt19937 random(static_cast<unsigned>(side));
      std::vector<int> state(1, 0);
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
          saved.indices[static_cast<size_t>(y) * side + x] =
              static_cast<uint8_t>(fill(x, y, side, random, state) & 15);
      Picture opened;
      std::string path = dir_.File("KIND.PNG");
      drivers_test::ExpectRoundTrip(kPngDriver, saved, 4, 0x200, path, 4, &opened);
      Coding coding = CodingOf(drivers_test::ReadBytes(path), (side + 1) / 2, side);
      EXPECT_EQ(coding.filters.size(), 1u);
      filters.insert(coding.filters.begin(), coding.filters.end());
      level_fields.insert(coding.level_field);
      if (drivers_test::HaveTool("pngtopam"))
        drivers_test::ExpectToolReadsSaved(kPngDriver, saved, 4, 0x200, "pngtopam", path,
                                           dir_.File("kind.ppm"));
    }
  EXPECT_EQ(filters, std::set<int>({0, 1, 2}));
  EXPECT_EQ(level_fields, std::set<int>({0, 1, 2, 3}));
}

TEST_F(Png, WriteFailuresGiveTheirCodes) {
  drivers_test::ExpectRecordsRefused(kPngDriver, dir_.File("FAIL.PNG"), kTsyeBadData);
  Picture picture = HalfNoisePicture(8, 2, 1, 3);
  EXPECT_EQ(drivers_test::Encode(kPngDriver, picture, 1, 0x200, dir_.File("NODIR/X.PNG")),
            kTsyeErrorCreating);
}

// A disk that fills up anywhere in the file gives "error writing"; every allocation can fail
// and gives "no memory"; libpng's error exit releases everything either way.
TEST_F(Png, FullDiskAndNoMemoryWhileWriting) {
  Picture picture = HalfNoisePicture(300, 40, 4, 9);
  std::string path = dir_.File("FULL.PNG");
  ASSERT_EQ(drivers_test::Encode(kPngDriver, picture, 4, 0x200, path), kTsyeOk);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(e2e::ReadFile(path, &bytes));
  const long size = static_cast<long>(bytes.size());
  for (long budget = 0; budget < size; budget += budget < 64 ? 1 : 97) {
    SCOPED_TRACE(budget);
    ledger.bytes_before_disk_full = budget;
    ASSERT_EQ(drivers_test::Encode(kPngDriver, picture, 4, 0x200, path), kTsyeErrorWriting);
  }
  ledger.bytes_before_disk_full = size;
  EXPECT_EQ(drivers_test::Encode(kPngDriver, picture, 4, 0x200, path), kTsyeOk);
  ledger.bytes_before_disk_full = -1;

  ledger.allocations = 0;
  ASSERT_EQ(drivers_test::Encode(kPngDriver, picture, 4, 0x200, path), kTsyeOk);
  int needed = ledger.allocations;
  ASSERT_GT(needed, 2);
  for (int allowed = 0; allowed < needed; ++allowed) {
    SCOPED_TRACE(allowed);
    ledger.allocations_before_failure = allowed;
    EXPECT_EQ(drivers_test::Encode(kPngDriver, picture, 4, 0x200, path), kTsyeNoMemory);
    ASSERT_EQ(ledger.blocks, 0);
    ASSERT_EQ(ledger.open_files, 0);
  }
  ledger.allocations_before_failure = -1;
}

// --- netpbm -----------------------------------------------------------------------------------

// A picture whose palette is grey levels 0, 85, 170, 255 (or black and white).
Picture GreyPicture(int width, int height, int planes) {
  Picture picture = HalfNoisePicture(width, height, planes, 13);
  int levels = (1 << planes) - 1;
  for (int i = 0; i <= levels; ++i)
    std::fill_n(picture.palette.begin() + 3 * i, 3, static_cast<uint8_t>(i * 255 / levels));
  return picture;
}

// A grey picture as a PGM file, which pnmtopng stores as a grey image of the fewest bits.
bool WritePgm(const std::string& path, const Picture& picture) {
  std::string bytes =
      "P5\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) bytes += static_cast<char>(picture.Rgb(x, y) & 0xFF);
  return e2e::WriteFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Files pnmtopng writes, palette or grey, interlaced or not, open with its pixels.
TEST_F(Png, OpensWhatPnmtopngWrites) {
  if (!drivers_test::HaveTool("pnmtopng")) GTEST_SKIP() << "pnmtopng (netpbm) is not installed";
  struct Case {
    const char* what;
    Picture picture;
    const char* options;
    bool grey = false;  // given to pnmtopng as PGM
  };
  // clang-format off
  const Case cases[] = {
      {"2 colours", HalfNoisePicture(45, 21, 1, 11), ""},
      {"4 colours", HalfNoisePicture(45, 21, 2, 11), ""},
      {"8 colours", HalfNoisePicture(45, 21, 3, 11), ""},
      {"16 colours", HalfNoisePicture(45, 21, 4, 11), ""},
      {"16 colours, interlaced", HalfNoisePicture(45, 21, 4, 11), "-interlace"},
      {"4 colours, interlaced", HalfNoisePicture(3, 9, 2, 11), "-interlace"},
      {"4 greys as colours", GreyPicture(30, 7, 2), ""},
      {"black and white", GreyPicture(30, 7, 1), "", true},
      {"4 greys", GreyPicture(30, 7, 2), "", true},
      {"4 greys, interlaced", GreyPicture(30, 7, 2), "-interlace", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string pnm = dir_.File("in.pnm"), png = dir_.File("THEIRS.PNG");
    ASSERT_TRUE(c.grey ? WritePgm(pnm, c.picture) : drivers_test::WritePpm(pnm, c.picture));
    ASSERT_TRUE(drivers_test::RunTool(std::string("pnmtopng ") + c.options, pnm, png));
    Picture opened;
    ASSERT_EQ(drivers_test::Decode(kPngDriver, png, &opened), kTsyeOk);
    EXPECT_LE(opened.bits_per_pixel, 4);
    drivers_test::ExpectSameColours(opened, drivers_test::Colours(c.picture));
  }
}

// Files the driver writes decode in pngtopam to the same pixels.
TEST_F(Png, PngtopamReadsWhatTheDriverWrites) {
  if (!drivers_test::HaveTool("pngtopam")) GTEST_SKIP() << "pngtopam (netpbm) is not installed";
  for (const Size& size : kSizes) {
    SCOPED_TRACE(testing::Message()
                 << size.planes << " planes, " << size.width << "x" << size.height);
    Picture saved = HalfNoisePicture(size.width, size.height, size.planes, 5);
    drivers_test::ExpectToolReadsSaved(kPngDriver, saved, size.planes, 0x200, "pngtopam",
                                       dir_.File("OURS.PNG"), dir_.File("out.ppm"));
  }
}

}  // namespace
