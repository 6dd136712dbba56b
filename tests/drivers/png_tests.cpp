// The PNG driver: the sample corpus, every colour type and depth, interlacing, lying files,
// round trips, netpbm both ways, and what the driver holds (files, far-heap blocks) on every way
// out, including libpng's error exits.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "drivers/png/png_driver.h"
#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "tests/support/driver_harness.h"
#include "tests/support/program_runner.h"

namespace {

using drivers_test::Picture;

// --- Host services that keep count -----------------------------------------------------------

// The harness's services, counting the files and blocks the driver holds, and able to fail an
// allocation or the writes after a number of bytes.
struct Ledger {
  int open_files = 0;
  int blocks = 0;
  int allocations = 0;
  int allocations_before_failure = -1;  // -1: never fail
  long bytes_before_write_failure = -1;
};
Ledger ledger;

int CountedOpen(const char* path, uint8_t mode) {
  int handle = dos::Open(path, mode);
  if (handle >= 0) ++ledger.open_files;
  return handle;
}
int CountedCreate(const char* path) {
  int handle = dos::Create(path, 0);
  if (handle >= 0) ++ledger.open_files;
  return handle;
}
int CountedClose(int handle) {
  if (!dos::Close(handle)) return -1;
  --ledger.open_files;
  return 0;
}
uint16_t CountedRead(int handle, void* buffer, uint16_t count) {
  return dos::Read(handle, buffer, count);
}
uint16_t CountedWrite(int handle, const void* buffer, uint16_t count) {
  if (ledger.bytes_before_write_failure >= 0) {
    if (ledger.bytes_before_write_failure < count) {
      count = static_cast<uint16_t>(ledger.bytes_before_write_failure);
      ledger.bytes_before_write_failure = 0;
      return count ? dos::Write(handle, buffer, count) : 0;
    }
    ledger.bytes_before_write_failure -= count;
  }
  return dos::Write(handle, buffer, count);
}
int32_t CountedSeek(int handle, int32_t offset, uint8_t origin) {
  return dos::Seek(handle, offset, origin);
}
void* CountedAllocate(uint32_t bytes) {
  if (ledger.allocations_before_failure == 0) return nullptr;
  if (ledger.allocations_before_failure > 0) --ledger.allocations_before_failure;
  void* block = farheap::Allocate(bytes);
  if (block) {
    ++ledger.blocks;
    ++ledger.allocations;
  }
  return block;
}
void CountedRelease(void* block) {
  if (!block) return;
  --ledger.blocks;
  farheap::Free(block);
}
const TsyeHostServices kCounted = {CountedOpen,  CountedCreate, CountedClose,    CountedRead,
                                   CountedWrite, CountedSeek,   CountedAllocate, CountedRelease};

class Png : public ::testing::Test {
 protected:
  void SetUp() override {
    drivers_test::Bind(kPngDriver);
    ledger = Ledger();
    kPngDriver.bind(&kCounted);
  }
  // Whatever a test did, the driver holds nothing afterwards.
  void TearDown() override {
    EXPECT_EQ(ledger.open_files, 0) << "a file was left open";
    EXPECT_EQ(ledger.blocks, 0) << "a far-heap block was not released";
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir_.File(name);
    EXPECT_TRUE(e2e::WriteFile(path, bytes));
    return path;
  }
  e2e::TempDir dir_;
};

// --- Crafted files ---------------------------------------------------------------------------

// Sixteen distinct colours.
std::vector<uint8_t> TestPalette() {
  std::vector<uint8_t> palette;
  for (int i = 0; i < 16; ++i) {
    palette.push_back(static_cast<uint8_t>(i * 16 + 3));
    palette.push_back(static_cast<uint8_t>(250 - i * 15));
    palette.push_back(static_cast<uint8_t>(i * 7 + 60));
  }
  return palette;
}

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
    std::vector<uint8_t> palette = TestPalette();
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

// A pattern of `width` x `height` values below `levels`.
std::vector<std::vector<uint8_t>> Pattern(int width, int height, int levels) {
  std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(width));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) rows[y][x] = static_cast<uint8_t>((3 * x + 5 * y) % levels);
  return rows;
}

std::vector<std::vector<uint8_t>> Indices(const Picture& picture) {
  std::vector<std::vector<uint8_t>> rows(picture.height);
  for (int y = 0; y < picture.height; ++y)
    rows[y].assign(picture.indices.begin() + static_cast<size_t>(y) * picture.width,
                   picture.indices.begin() + static_cast<size_t>(y + 1) * picture.width);
  return rows;
}

// Palette and grey images of every depth the program opens, interlaced or not.
TEST_F(Png, OpenableKindsOpen) {
  struct Case {
    const char* what;
    Kind kind;
    std::vector<uint8_t> palette;  // the first 2^depth entries the record must hold
  };
  std::vector<uint8_t> file_palette = TestPalette();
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
        EXPECT_EQ(Indices(picture), rows);
        EXPECT_EQ(std::vector<uint8_t>(picture.palette.begin(), picture.palette.begin() + 48),
                  c.palette);
      }
    }
  }
}

// Deeper images report a depth above 4 and are refused by both the host and entry 1.
TEST_F(Png, DeepKindsAreRefused) {
  struct Case {
    const char* what;
    Kind kind;
    int bits;
  };
  // clang-format off
  const Case cases[] = {
      {"palette, 8 bits", {.depth = 8, .palette_entries = 200}, 8},
      {"grey, 8 bits", {.colour_type = PNG_COLOR_TYPE_GRAY, .depth = 8}, 8},
      {"grey, 16 bits", {.colour_type = PNG_COLOR_TYPE_GRAY, .depth = 16}, 16},
      {"grey and alpha, 8 bits", {.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA, .depth = 8}, 8},
      {"RGB, 8 bits", {.colour_type = PNG_COLOR_TYPE_RGB, .depth = 8}, 24},
      {"RGB, 16 bits", {.colour_type = PNG_COLOR_TYPE_RGB, .depth = 16}, 24},
      {"RGBA, 8 bits", {.colour_type = PNG_COLOR_TYPE_RGB_ALPHA, .depth = 8}, 24},
  };
  // clang-format on
  std::vector<uint8_t> file_palette = TestPalette();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Write("DEEP.PNG", MakePng(c.kind, Pattern(9, 3, 2)));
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

// Calls entry 1 directly: the row numbers it sends, and an answer of 0 (Esc) after some rows.
struct Rows {
  std::vector<int> numbers;
  int stop_after = -1;
};
Rows* rows_in_progress = nullptr;

int CollectRow(const uint8_t*, uint16_t row_number) {
  Rows& rows = *rows_in_progress;
  rows.numbers.push_back(row_number);
  return rows.stop_after < 0 || static_cast<int>(rows.numbers.size()) < rows.stop_after;
}

uint16_t ReadRows(const std::string& host_path, Rows* rows) {
  std::vector<uint8_t> info(kTsyeInfoRecordSize, 0);
  std::string path = drivers_test::DosPath(host_path);
  kPngDriver.information(info.data(), path.c_str());
  rows_in_progress = rows;
  uint16_t result = kPngDriver.read(info.data(), path.c_str(), CollectRow, 0x200);
  rows_in_progress = nullptr;
  return result;
}

TEST_F(Png, EscFromTheSinkCancels) {
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
    Rows rows;
    rows.stop_after = 2;
    EXPECT_EQ(
        ReadRows(Write("ESC.PNG", MakePng({.interlaced = interlaced}, Pattern(5, 6, 16))), &rows),
        kTsyeCancelled);
    EXPECT_EQ(rows.numbers, std::vector<int>({0, 1}));
  }
}

// The chunk starting at `at` (its length field) of a PNG file, with its CRC made right again.
void FixCrc(std::vector<uint8_t>& file, size_t at) {
  uint32_t length = file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
  uint32_t crc = static_cast<uint32_t>(crc32(0, file.data() + at + 4, length + 4));
  for (int i = 0; i < 4; ++i) file[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

// Where the first chunk of a type starts, or 0.
size_t FindChunk(const std::vector<uint8_t>& file, const char* type) {
  for (size_t at = 8; at + 8 <= file.size();) {
    if (std::memcmp(&file[at + 4], type, 4) == 0) return at;
    uint32_t length = file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
    at += 12 + length;
  }
  return 0;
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
    EXPECT_EQ(ReadRows(path, &rows), c.read);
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
  EXPECT_EQ(Indices(picture), Pattern(40, 30, 16));
}

TEST_F(Png, MissingFileCannotBeOpened) {
  Picture picture;
  EXPECT_EQ(drivers_test::Information(kPngDriver, dir_.File("NONE.PNG"), &picture),
            kTsyeErrorOpening);
  Rows rows;
  EXPECT_EQ(ReadRows(dir_.File("NONE.PNG"), &rows), kTsyeErrorOpening);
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
    ASSERT_EQ(ReadRows(path, &rows), kTsyeOk);
    int for_both = ledger.allocations;
    ASSERT_GT(for_both, for_information + 2);
    for (int allowed = 0; allowed < for_both; ++allowed) {
      SCOPED_TRACE(allowed);
      ledger.allocations_before_failure = allowed;
      if (allowed < for_information) {
        EXPECT_EQ(kPngDriver.information(info.data(), dos_path.c_str()), kTsyeNoMemory);
      } else {
        EXPECT_EQ(ReadRows(path, &rows), kTsyeNoMemory);  // entry 0 succeeds, entry 1 fails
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
  if (files.empty()) GTEST_SKIP() << "no sample corpus at " << drivers_test::CorpusDir();
  for (const drivers_test::CorpusFile& file : files) {
    SCOPED_TRACE(file.path);
    Picture picture;
    int stray = 0;
    uint16_t result = drivers_test::Decode(kPngDriver, file.path, &picture, &stray);
    EXPECT_EQ(ledger.open_files, 0);
    EXPECT_EQ(ledger.blocks, 0);
    if (file.kind == "malformed") {
      EXPECT_NE(result, kTsyeOk);
      continue;
    }
    EXPECT_EQ(picture.width, file.width);
    EXPECT_EQ(picture.height, file.height);
    EXPECT_EQ(picture.bits_per_pixel, file.bits_per_pixel);
    if (file.kind == "deep") {
      EXPECT_EQ(result, kTsyeTooManyColours);
      continue;
    }
    ASSERT_EQ(result, kTsyeOk);
    EXPECT_EQ(stray, 0);
    drivers_test::Rgb reference;
    ASSERT_TRUE(drivers_test::ReadReference(file.reference, &reference));
    ASSERT_EQ(reference.width, picture.width);
    ASSERT_EQ(reference.height, picture.height);
    int differing = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x)
        differing += picture.Rgb(x, y) != reference.pixels[y * reference.width + x];
    EXPECT_EQ(differing, 0);
  }
}

// --- Writing ----------------------------------------------------------------------------------

// A picture using every one of its 2^planes colours: bands and noise.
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
      int index = x < width / 2 ? (x / 3 + y) % colours : static_cast<int>(random() % colours);
      picture.indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(index);
    }
  picture.palette.assign(768, 0);
  for (int i = 0; i < colours; ++i) {
    picture.palette[3 * i] = static_cast<uint8_t>(255 - i * 17);
    picture.palette[3 * i + 1] = static_cast<uint8_t>(i * 40 % 256);
    picture.palette[3 * i + 2] = static_cast<uint8_t>(i * 16 + 1);
  }
  return picture;
}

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
    Picture saved = TestPicture(size.width, size.height, size.planes, 7);
    std::string path = dir_.File("ROUND.PNG");
    ASSERT_EQ(drivers_test::Encode(kPngDriver, saved, size.planes, 0x200, path), kTsyeOk);
    Picture opened;
    ASSERT_EQ(drivers_test::Decode(kPngDriver, path, &opened), kTsyeOk);
    EXPECT_EQ(opened.width, saved.width);
    EXPECT_EQ(opened.height, saved.height);
    EXPECT_EQ(opened.bits_per_pixel, size.planes == 3 ? 4 : size.planes);
    EXPECT_EQ(opened.indices, saved.indices);
    size_t used = 3u << size.planes;
    EXPECT_EQ(std::vector<uint8_t>(opened.palette.begin(), opened.palette.begin() + used),
              std::vector<uint8_t>(saved.palette.begin(), saved.palette.begin() + used));
  }
}

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
         bytes[at + 3];
}

// A palette image of 1, 2 or 4 bits, not interlaced, with 2^planes palette entries and the
// creator text the host put in the record as its "Software".
TEST_F(Png, WrittenFilesArePaletteImages) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(testing::Message()
                 << size.planes << " planes, " << size.width << "x" << size.height);
    Picture saved = TestPicture(size.width, size.height, size.planes, 3);
    std::string path = dir_.File("HEAD.PNG");
    ASSERT_EQ(drivers_test::Encode(kPngDriver, saved, size.planes, 0x200, path), kTsyeOk);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(e2e::ReadFile(path, &bytes));
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(Get32(bytes, 16), static_cast<uint32_t>(size.width));
    EXPECT_EQ(Get32(bytes, 20), static_cast<uint32_t>(size.height));
    EXPECT_EQ(bytes[24], size.planes == 3 ? 4 : size.planes);  // depth
    EXPECT_EQ(bytes[25], PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(bytes[28], PNG_INTERLACE_NONE);
    size_t plte = FindChunk(bytes, "PLTE");
    ASSERT_NE(plte, 0u);
    EXPECT_EQ(Get32(bytes, plte), 3u << size.planes);
    size_t text = FindChunk(bytes, "tEXt");
    ASSERT_NE(text, 0u);
    const char expected[] = "Software\0Tessary 16 1.0e";
    EXPECT_EQ(Get32(bytes, text), sizeof expected - 1);
    EXPECT_EQ(std::memcmp(&bytes[text + 8], expected, sizeof expected - 1), 0);
    EXPECT_NE(FindChunk(bytes, "IEND"), 0u);
  }
}

const uint8_t* NoRow(uint16_t) { return nullptr; }

void Put16(std::vector<uint8_t>& v, size_t at, int x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}

TEST_F(Png, WriteFailuresGiveTheirCodes) {
  struct Case {
    const char* what;
    int width, height, bytes_per_row, planes;
    bool has_rows;
    uint16_t expected;
  };
  // clang-format off
  const Case cases[] = {
      {"no rows from the source", 16, 4, 16, 4, false, kTsyeBadData},
      {"zero planes", 16, 4, 16, 0, true, kTsyeBadData},
      {"five planes", 16, 4, 16, 5, true, kTsyeBadData},
      {"zero width", 0, 4, 16, 4, true, kTsyeBadData},
      {"zero height", 16, 0, 16, 4, true, kTsyeBadData},
      {"rows shorter than the planes", 16, 4, 7, 4, true, kTsyeBadData},
  };
  // clang-format on
  static std::vector<uint8_t> row(64, 0x5A);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> info(kTsyeInfoRecordSize, 0);
    Put16(info, kTsyeInfoWidth, c.width);
    Put16(info, kTsyeInfoHeight, c.height);
    Put16(info, kTsyeInfoBytesPerRow, c.bytes_per_row);
    Put16(info, kTsyeInfoBitsPerPixel, c.planes);
    std::string path = drivers_test::DosPath(dir_.File("FAIL.PNG"));
    TsyeRowSource source = c.has_rows ? [](uint16_t) -> const uint8_t* { return row.data(); }
                                      : NoRow;
    EXPECT_EQ(kPngDriver.write(info.data(), path.c_str(), source, 0x200), c.expected);
  }
  Picture picture = TestPicture(8, 2, 1, 3);
  EXPECT_EQ(drivers_test::Encode(kPngDriver, picture, 1, 0x200, dir_.File("NODIR/X.PNG")),
            kTsyeErrorCreating);
}

// A disk that fills up anywhere in the file gives "error writing"; every allocation can fail
// and gives "no memory"; libpng's error exit releases everything either way.
TEST_F(Png, FullDiskAndNoMemoryWhileWriting) {
  Picture picture = TestPicture(300, 40, 4, 9);
  std::string path = dir_.File("FULL.PNG");
  ASSERT_EQ(drivers_test::Encode(kPngDriver, picture, 4, 0x200, path), kTsyeOk);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(e2e::ReadFile(path, &bytes));
  const long size = static_cast<long>(bytes.size());
  for (long budget = 0; budget < size; budget += budget < 64 ? 1 : 97) {
    SCOPED_TRACE(budget);
    ledger.bytes_before_write_failure = budget;
    ASSERT_EQ(drivers_test::Encode(kPngDriver, picture, 4, 0x200, path), kTsyeErrorWriting);
  }
  ledger.bytes_before_write_failure = size;
  EXPECT_EQ(drivers_test::Encode(kPngDriver, picture, 4, 0x200, path), kTsyeOk);
  ledger.bytes_before_write_failure = -1;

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

bool SamePixels(const Picture& picture, const drivers_test::Rgb& rgb) {
  if (picture.width != rgb.width || picture.height != rgb.height) return false;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if (picture.Rgb(x, y) != rgb.pixels[y * rgb.width + x]) return false;
  return true;
}

// A picture whose palette is grey levels 0, 85, 170, 255 (or black and white).
Picture GreyPicture(int width, int height, int planes) {
  Picture picture = TestPicture(width, height, planes, 13);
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
      {"2 colours", TestPicture(45, 21, 1, 11), ""},
      {"4 colours", TestPicture(45, 21, 2, 11), ""},
      {"8 colours", TestPicture(45, 21, 3, 11), ""},
      {"16 colours", TestPicture(45, 21, 4, 11), ""},
      {"16 colours, interlaced", TestPicture(45, 21, 4, 11), "-interlace"},
      {"4 colours, interlaced", TestPicture(3, 9, 2, 11), "-interlace"},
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
    ASSERT_EQ(drivers_test::Run(std::string("pnmtopng ") + c.options + " '" + pnm + "' > '" + png +
                                "' 2>/dev/null"),
              0);
    Picture opened;
    ASSERT_EQ(drivers_test::Decode(kPngDriver, png, &opened), kTsyeOk);
    EXPECT_LE(opened.bits_per_pixel, 4);
    drivers_test::Rgb expected;
    ASSERT_TRUE(drivers_test::ReadPnm(pnm, &expected));
    EXPECT_TRUE(SamePixels(opened, expected));
  }
}

// Files the driver writes decode in pngtopam to the same pixels.
TEST_F(Png, PngtopamReadsWhatTheDriverWrites) {
  if (!drivers_test::HaveTool("pngtopam")) GTEST_SKIP() << "pngtopam (netpbm) is not installed";
  for (const Size& size : kSizes) {
    SCOPED_TRACE(testing::Message()
                 << size.planes << " planes, " << size.width << "x" << size.height);
    Picture saved = TestPicture(size.width, size.height, size.planes, 5);
    std::string png = dir_.File("OURS.PNG"), ppm = dir_.File("out.ppm");
    ASSERT_EQ(drivers_test::Encode(kPngDriver, saved, size.planes, 0x200, png), kTsyeOk);
    ASSERT_EQ(drivers_test::Run("pngtopam '" + png + "' > '" + ppm + "' 2>/dev/null"), 0);
    drivers_test::Rgb theirs;
    ASSERT_TRUE(drivers_test::ReadPnm(ppm, &theirs));
    EXPECT_TRUE(SamePixels(saved, theirs));
  }
}

}  // namespace
