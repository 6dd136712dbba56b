/*
 * Counts what a driver takes from the emulated DOS and far heap, and builds the drivers' checks on
 * that. Pictures made by formula or from a seed pass through the harness or netpbm's tools and are
 * compared pixel by pixel with what comes back. The driver's callbacks have no context argument,
 * so the ledger and the read in progress are globals, and reads that collect rows cannot be
 * nested. Binding comes first, since it resets the ledger; a test sets its limits on space or
 * memory after it.
 */
#include "tests/support/driver_checks.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "drivers/common/bytes.h"
#include "platform/dos_files.h"
#include "platform/farheap.h"

namespace drivers_test {

HostLedger ledger;

namespace {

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
// Answers 0 when dos::Close succeeds and -1 when it fails. A close that fails leaves the count as
// it was, so TearDown still sees the file as open.
int CountedClose(int handle) {
  if (!dos::Close(handle)) return -1;
  --ledger.open_files;
  return 0;
}
uint16_t CountedRead(int handle, void* buffer, uint16_t count) {
  return dos::Read(handle, buffer, count);
}
// With 10 bytes of room, a write of 6 goes out whole and leaves 4; a second write of 6 puts out 4;
// after that a write of one byte or more returns 0. A write that fits exactly leaves 0, not a
// negative number, which would mean no limit.
uint16_t CountedWrite(int handle, const void* buffer, uint16_t count) {
  if (ledger.bytes_before_disk_full >= 0) {
    if (ledger.bytes_before_disk_full < count) {
      count = static_cast<uint16_t>(ledger.bytes_before_disk_full);
      ledger.bytes_before_disk_full = 0;
      return count ? dos::Write(handle, buffer, count) : 0;
    }
    ledger.bytes_before_disk_full -= count;
  }
  return dos::Write(handle, buffer, count);
}
int32_t CountedSeek(int handle, int32_t offset, uint8_t origin) {
  return dos::Seek(handle, offset, origin);
}
// With the limit at 2, two calls go to the far heap and the third gets null. A call that the heap
// itself turns down uses up the limit too, while blocks and allocations grow only on success.
void* CountedAllocate(uint32_t bytes) {
  // Zero has to be caught before the decrement: it must stay 0 so that later calls fail as well,
  // and not become -1, which lifts the limit.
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
// The entries match the fields of TsyeHostServices by position, so they must follow its order.
// Static storage keeps the table valid for as long as a driver may hold its address.
const TsyeHostServices kCounted = {CountedOpen,  CountedCreate, CountedClose,    CountedRead,
                                   CountedWrite, CountedSeek,   CountedAllocate, CountedRelease};

// The read in progress, for the collecting sink.
Rows* rows_in_progress = nullptr;
size_t row_length = 0;  // the planes of one row, as entry 0 reported them

// Copies row_length bytes, so ReadRows must have set that and rows_in_progress first. The row is
// stored before the limit is tested: with stop_after at 3 the third row is kept and answered with
// 0.
int CollectRow(const uint8_t* row, uint16_t row_number) {
  Rows& rows = *rows_in_progress;
  rows.numbers.push_back(row_number);
  rows.bytes.emplace_back(row, row + row_length);
  return rows.stop_after < 0 || static_cast<int>(rows.numbers.size()) < rows.stop_after;
}

const std::vector<uint8_t> kRecordRow(64, 0x5A);
const uint8_t* RecordRow(uint16_t) { return kRecordRow.data(); }
const uint8_t* NoRow(uint16_t) { return nullptr; }

// The fields of a record for entry 2; the rest of the record is zero.
struct RecordFields {
  int width, height, bytes_per_row, planes;
};

// Entry 2 with option word 200h, its source handing out rows of 5Ah bytes, or no row at all
// (null) unless `has_rows`.
uint16_t WriteRecord(const TsyeFormatDriver& driver, const RecordFields& fields, bool has_rows,
                     const std::string& host_path) {
  std::vector<uint8_t> info(kTsyeInfoRecordSize, 0);
  Put16(&info[kTsyeInfoWidth], fields.width);
  Put16(&info[kTsyeInfoHeight], fields.height);
  Put16(&info[kTsyeInfoBytesPerRow], fields.bytes_per_row);
  Put16(&info[kTsyeInfoBitsPerPixel], fields.planes);
  std::string path = DosPath(host_path);
  return driver.write(info.data(), path.c_str(), has_rows ? RecordRow : NoRow, 0x200);
}

}  // namespace

// Bind runs first because it powers the machine on and binds the ordinary services, which the
// second bind then replaces. The fresh ledger has both limits at -1, so a failure asked for before
// this call would be lost.
void BindCounted(const TsyeFormatDriver& driver) {
  Bind(driver);
  ledger = HostLedger();
  driver.bind(&kCounted);
}

// --- A driver's tests ---------------------------------------------------------------------------

void DriverTest::SetUp() {
  if (counted_) {
    BindCounted(driver_);
  } else {
    Bind(driver_);
  }
}

// Without counting, the driver went through services that do not touch the ledger, so its numbers
// say nothing about this test. The check is for exactly 0, so a block released once too often
// shows as well as one forgotten.
void DriverTest::TearDown() {
  if (!counted_) return;
  EXPECT_EQ(ledger.open_files, 0) << "a file was left open";
  EXPECT_EQ(ledger.blocks, 0) << "a far-heap block was not released";
}

std::string DriverTest::Write(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = Path(name);
  EXPECT_TRUE(WriteBytes(path, bytes));
  return path;
}

Picture DriverTest::DecodeBytes(const std::vector<uint8_t>& bytes, uint16_t result) {
  Picture picture;
  int stray = 0;
  std::string name = std::string("CRAFTED.") + driver_.extension;
  EXPECT_EQ(Decode(driver_, Write(name, bytes), &picture, &stray), result);
  EXPECT_EQ(stray, 0);
  return picture;
}

uint16_t DriverTest::CleanDecode(const std::string& path, Picture* picture) {
  return drivers_test::CleanDecode(driver_, path, picture);
}

// --- Pictures -----------------------------------------------------------------------------------

const uint32_t kMixedColours[16] = {0x1F77B4, 0xFF7F0E, 0x2CA02C, 0xD62728, 0x9467BD, 0x8C564B,
                                    0xE377C2, 0x7F7F7F, 0xBCBD22, 0x17BECF, 0x000000, 0xFFFFFF,
                                    0x3B0A5C, 0xF0E442, 0x56B4E9, 0x009E73};

// Planes can be at most 4, as the palette comes from the 16 entries of kMixedColours. The standard
// fixes the output of std::mt19937, so the same arguments give the same picture on each run and
// platform.
Picture BandedPicture(int width, int height, int planes, uint32_t seed, int noise_percent) {
  Picture p;
  p.width = width;
  p.height = height;
  p.bits_per_pixel = planes;
  int colours = 1 << planes;
  std::mt19937 random(seed);
  p.indices.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // At x 20, y 12 with 16 colours the band is 20 / 7 + 12 / 5 = 2 + 2 = 4.
      int v = noise_percent < 0 ? 1 : (x / 7 + y / 5) % colours;
      // The draw lies in 0 to 99, so a noise_percent of 30 redraws about 30 pixels in 100 and a
      // negative one redraws none.
      if (static_cast<int>(random() % 100) < noise_percent)
        v = static_cast<int>(random() % colours);
      p.indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v);
    }
  // Overwrites the start of the picture in row order, running into the next row when the picture
  // is narrow. With fewer pixels than colours only the first colours fit: 3 x 2 pixels take 0 to
  // 5.
  for (int i = 0; i < colours && i < width * height; ++i) p.indices[i] = static_cast<uint8_t>(i);
  p.palette.assign(768, 0);
  for (int i = 0; i < colours; ++i) {
    p.palette[3 * i] = static_cast<uint8_t>(kMixedColours[i] >> 16);
    p.palette[3 * i + 1] = static_cast<uint8_t>(kMixedColours[i] >> 8);
    p.palette[3 * i + 2] = static_cast<uint8_t>(kMixedColours[i]);
  }
  return p;
}

Picture HalfNoisePicture(int width, int height, int planes, unsigned seed) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.bits_per_pixel = planes;
  int colours = 1 << planes;
  std::mt19937 random(seed);
  picture.indices.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // In a picture 7 wide the bands cover x 0 to 2 and noise the rest. Random numbers are drawn
      // for the noise half only.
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

std::vector<uint8_t> DistinctPalette() {
  std::vector<uint8_t> palette;
  for (int i = 0; i < 16; ++i) {
    palette.push_back(static_cast<uint8_t>(i * 16 + 3));
    palette.push_back(static_cast<uint8_t>(250 - i * 15));
    palette.push_back(static_cast<uint8_t>(i * 7 + 60));
  }
  return palette;
}

std::vector<std::vector<uint8_t>> Pattern(int width, int height, int levels) {
  std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(width));
  // For example, x 4, y 2 with 16 levels gives (12 + 10) % 16 = 6. Levels must lie in 1 to 256 for
  // the value to fit a byte.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) rows[y][x] = static_cast<uint8_t>((3 * x + 5 * y) % levels);
  return rows;
}

std::vector<std::vector<uint8_t>> IndexRows(const Picture& picture) {
  std::vector<std::vector<uint8_t>> rows(picture.height);
  for (int y = 0; y < picture.height; ++y)
    rows[y].assign(picture.indices.begin() + static_cast<size_t>(y) * picture.width,
                   picture.indices.begin() + static_cast<size_t>(y + 1) * picture.width);
  return rows;
}

Rgb Colours(const Picture& picture) {
  Rgb rgb;
  rgb.width = picture.width;
  rgb.height = picture.height;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) rgb.pixels.push_back(picture.Rgb(x, y));
  return rgb;
}

// --- Comparisons --------------------------------------------------------------------------------

void ExpectSamePixels(const Picture& expected, const Picture& actual) {
  // A failed ASSERT leaves this function only, and the caller goes on. Sizes come first so that At
  // is not asked for a pixel one of the pictures lacks; after that the first difference ends the
  // comparison.
  ASSERT_EQ(expected.width, actual.width);
  ASSERT_EQ(expected.height, actual.height);
  ASSERT_EQ(expected.indices.size(), actual.indices.size());
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      ASSERT_EQ(expected.At(x, y), actual.At(x, y)) << "pixel " << x << "," << y;
}

void ExpectSameColours(const Picture& picture, const Rgb& rgb) {
  ASSERT_EQ(picture.width, rgb.width);
  ASSERT_EQ(picture.height, rgb.height);
  int wrong = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      uint32_t expected = rgb.pixels[static_cast<size_t>(y) * rgb.width + x];
      // The counter moves only on a difference, because && skips its right side otherwise. Three
      // are named, and the check after the loops reports the total.
      if (picture.Rgb(x, y) != expected && ++wrong <= 3)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << picture.Rgb(x, y)
                      << " against " << expected;
    }
  EXPECT_EQ(wrong, 0);
}

uint16_t CleanDecode(const TsyeFormatDriver& driver, const std::string& host_path,
                     Picture* picture) {
  // Taken before the decode and compared after it, so blocks already in use do not count against
  // the driver.
  uint32_t in_use = farheap::BytesInUse();
  int stray = 0;
  uint16_t result = Decode(driver, host_path, picture, &stray);
  EXPECT_EQ(farheap::BytesInUse(), in_use) << "memory left allocated";
  EXPECT_EQ(stray, 0);
  return result;
}

void ExpectRoundTrip(const TsyeFormatDriver& driver, const Picture& saved, int planes,
                     uint16_t options, const std::string& host_path, int bits_back,
                     Picture* opened) {
  ASSERT_EQ(Encode(driver, saved, planes, options, host_path), kTsyeOk);
  ASSERT_EQ(CleanDecode(driver, host_path, opened), kTsyeOk);
  EXPECT_EQ(opened->bits_per_pixel, bits_back);
  ExpectSamePixels(saved, *opened);
  // 2^planes colours of 3 bytes: 4 planes give 48. The saved palette must hold at least that many
  // bytes; the opened one has 768 from ReadRecord.
  size_t used = 3u << planes;
  EXPECT_EQ(std::vector<uint8_t>(opened->palette.begin(), opened->palette.begin() + used),
            std::vector<uint8_t>(saved.palette.begin(), saved.palette.begin() + used));
}

// --- Files --------------------------------------------------------------------------------------

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// --- The entries called directly ----------------------------------------------------------------

uint16_t ReadRows(const TsyeFormatDriver& driver, const std::string& host_path, Rows* rows) {
  std::vector<uint8_t> info(kTsyeInfoRecordSize, 0);
  std::string path = DosPath(host_path);
  rows->information = driver.information(info.data(), path.c_str());
  // A planar row never has more than 4 planes, whatever a deeper file reported.
  int planes = std::min<int>(Get16(info.data() + kTsyeInfoBitsPerPixel), 4);
  // Each plane is padded to whole bytes: 20 pixels take 3 bytes, so 4 planes make 12.
  row_length = static_cast<size_t>(planes) * ((Get16(info.data() + kTsyeInfoWidth) + 7) / 8);
  rows_in_progress = rows;
  uint16_t result = driver.read(info.data(), path.c_str(), CollectRow, 0x200);
  rows_in_progress = nullptr;
  return result;
}

uint16_t ReadUntilEsc(const TsyeFormatDriver& driver, const std::string& host_path,
                      int rows_before_esc) {
  Rows rows;
  // CollectRow counts the row it refuses, hence the one more: with 2 rows before Esc, the third
  // gets the answer 0.
  rows.stop_after = rows_before_esc + 1;
  uint16_t result = ReadRows(driver, host_path, &rows);
  return rows.information != kTsyeOk ? rows.information : result;
}

void ExpectRecordsRefused(const TsyeFormatDriver& driver, const std::string& host_path,
                          uint16_t without_rows) {
  struct Case {
    const char* what;
    RecordFields fields;
    bool has_rows;
    uint16_t expected;
  };
  // Each record after the first differs in one field from a usable one of 16 x 4 pixels, so a
  // failure points to that field. Four planes of 16 pixels need 4 * 2 = 8 bytes, which is why 7 is
  // too short.
  const Case cases[] = {
      {"no rows from the source", {16, 4, 16, 4}, false, without_rows},
      {"zero planes", {16, 4, 16, 0}, true, kTsyeBadData},
      {"five planes", {16, 4, 16, 5}, true, kTsyeBadData},
      {"zero width", {0, 4, 16, 4}, true, kTsyeBadData},
      {"zero height", {16, 0, 16, 4}, true, kTsyeBadData},
      {"rows shorter than the planes", {16, 4, 7, 4}, true, kTsyeBadData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WriteRecord(driver, c.fields, c.has_rows, host_path), c.expected);
  }
}

// --- The sample corpus --------------------------------------------------------------------------

// netpbm's decoder for a file of the corpus, by its extension.
std::string NetpbmDecoderFor(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::pair<const char*, const char*> decoders[] = {
      {".PCX", "pcxtoppm"},  {".GIF", "giftopnm"}, {".LBM", "ilbmtoppm"},
      {".TIF", "tifftopnm"}, {".BMP", "bmptopnm"}, {".PNG", "pngtopnm"}};
  for (auto [known, decoder] : decoders)
    if (extension == known) return decoder;
  // The shell's false fails by design, so an extension without a decoder makes ToolDecode answer
  // false.
  return "false";
}

void ExpectAsListed(const TsyeFormatDriver& driver, const CorpusFile& file) {
  Picture picture;
  uint16_t result = CleanDecode(driver, file.path, &picture);
  if (file.kind == "valid") {
    ASSERT_EQ(result, kTsyeOk);
    EXPECT_EQ(picture.width, file.width);
    EXPECT_EQ(picture.height, file.height);
    EXPECT_EQ(picture.bits_per_pixel, file.bits_per_pixel);
    Rgb reference;
    ASSERT_TRUE(ReadReference(file.reference, &reference));
    ExpectSameColours(picture, reference);
  } else if (file.kind == "deep") {
    // Decode fills in size and depth before it refuses a picture for its depth, so they can be
    // checked in both branches.
    EXPECT_EQ(picture.width, file.width);
    EXPECT_EQ(picture.height, file.height);
    if (picture.bits_per_pixel >= 1 && picture.bits_per_pixel <= 4) {
      // A file of up to 8 bits a pixel that uses few enough colours: it opens, with the colours
      // netpbm's decoder gives it.
      ASSERT_EQ(result, kTsyeOk);
      EXPECT_LE(file.bits_per_pixel, 8);
      e2e::TempDir dir;
      Rgb reference;
      ASSERT_TRUE(
          ToolDecode(NetpbmDecoderFor(file.path), file.path, dir.File("REF.PNM"), &reference));
      ExpectSameColours(picture, reference);
    } else {
      EXPECT_EQ(result, kTsyeTooManyColours);
      EXPECT_EQ(picture.bits_per_pixel, file.bits_per_pixel);
    }
  } else {
    EXPECT_NE(result, kTsyeOk);
  }
}

std::string CorpusName(const ::testing::TestParamInfo<CorpusFile>& info) {
  std::string name = std::filesystem::path(info.param.path).stem().string();
  // GoogleTest takes only letters, digits and underscores in these names, and they must differ
  // within a suite: a-b and a.b would both become a_b.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// --- netpbm -------------------------------------------------------------------------------------

bool RunTool(const std::string& command, const std::string& input, const std::string& output) {
  return Run(command + " '" + input + "' > '" + output + "' 2>/dev/null") == 0;
}

bool ToolDecode(const std::string& command, const std::string& file, const std::string& pnm,
                Rgb* rgb) {
  return RunTool(command, file, pnm) && ReadPnm(pnm, rgb);
}

void ExpectOpensToolFile(const TsyeFormatDriver& driver, const std::string& command,
                         const Picture& picture, const std::string& ppm, const std::string& file,
                         Picture* opened) {
  ASSERT_TRUE(WritePpm(ppm, picture));
  ASSERT_TRUE(RunTool(command, ppm, file)) << command;
  ASSERT_EQ(Decode(driver, file, opened), kTsyeOk);
  // Compared by colour and not by index, because the tool is free to number the palette in its own
  // way.
  ExpectSameColours(*opened, Colours(picture));
}

void ExpectToolReadsSaved(const TsyeFormatDriver& driver, const Picture& picture, int planes,
                          uint16_t options, const std::string& command, const std::string& file,
                          const std::string& pnm) {
  ASSERT_EQ(Encode(driver, picture, planes, options, file), kTsyeOk);
  Rgb theirs;
  ASSERT_TRUE(ToolDecode(command, file, pnm, &theirs)) << command;
  ExpectSameColours(picture, theirs);
}

}  // namespace drivers_test
