// The IFF/LBM driver: the sample corpus, round trips, netpbm both ways, chunk walks and BODY
// data built here, the write options, and the entries' clean-up on every path.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "drivers/lbm/lbm_driver.h"
#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "tests/support/driver_harness.h"

namespace {

using drivers_test::Picture;
namespace fs = std::filesystem;

// Host services over the emulated DOS that count open files and live blocks, and can be told to
// fail allocations or writes, to see that the entries give everything back on every path.
struct Counts {
  int open_files = 0;
  int blocks = 0;
  bool fail_allocation = false;
  long write_budget = -1;  // bytes the next writes may still put out; -1 for no limit
} counts;

int CountingOpen(const char* path, uint8_t mode) {
  int handle = dos::Open(path, mode);
  if (handle >= 0) ++counts.open_files;
  return handle;
}
int CountingCreate(const char* path) {
  int handle = dos::Create(path, 0);
  if (handle >= 0) ++counts.open_files;
  return handle;
}
int CountingClose(int handle) {
  if (!dos::Close(handle)) return -1;
  --counts.open_files;
  return 0;
}
uint16_t CountingRead(int handle, void* buffer, uint16_t count) {
  return dos::Read(handle, buffer, count);
}
uint16_t CountingWrite(int handle, const void* buffer, uint16_t count) {
  if (counts.write_budget >= 0) {
    if (counts.write_budget < count) count = static_cast<uint16_t>(counts.write_budget);
    counts.write_budget -= count;
  }
  return dos::Write(handle, buffer, count);
}
int32_t CountingSeek(int handle, int32_t offset, uint8_t origin) {
  return dos::Seek(handle, offset, origin);
}
void* CountingAllocate(uint32_t bytes) {
  if (counts.fail_allocation) return nullptr;
  void* block = farheap::Allocate(bytes);
  if (block) ++counts.blocks;
  return block;
}
void CountingRelease(void* block) {
  if (block) --counts.blocks;
  farheap::Free(block);
}
const TsyeHostServices kCountingServices = {CountingOpen,     CountingCreate, CountingClose,
                                            CountingRead,     CountingWrite,  CountingSeek,
                                            CountingAllocate, CountingRelease};

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Sixteen colours that are neither a grey ramp nor in brightness order, so a palette mix-up
// shows.
const uint32_t kColours[16] = {0x1F77B4, 0xFF7F0E, 0x2CA02C, 0xD62728, 0x9467BD, 0x8C564B,
                               0xE377C2, 0x7F7F7F, 0xBCBD22, 0x17BECF, 0x000000, 0xFFFFFF,
                               0x3B0A5C, 0xF0E442, 0x56B4E9, 0x009E73};

// A picture of 2^planes colours: diagonal bands with noise in them, every colour used; a
// negative noise_percent gives one colour all over after the first pixels.
Picture MakePicture(int width, int height, int planes, uint32_t seed, int noise_percent = 30) {
  Picture p;
  p.width = width;
  p.height = height;
  p.bits_per_pixel = planes;
  int colours = 1 << planes;
  std::mt19937 random(seed);
  p.indices.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int v = noise_percent < 0 ? 1 : (x / 7 + y / 5) % colours;
      if (static_cast<int>(random() % 100) < noise_percent)
        v = static_cast<int>(random() % colours);
      p.indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v);
    }
  for (int i = 0; i < colours && i < width * height; ++i) p.indices[i] = static_cast<uint8_t>(i);
  p.palette.assign(768, 0);
  for (int i = 0; i < colours; ++i) {
    p.palette[3 * i] = static_cast<uint8_t>(kColours[i] >> 16);
    p.palette[3 * i + 1] = static_cast<uint8_t>(kColours[i] >> 8);
    p.palette[3 * i + 2] = static_cast<uint8_t>(kColours[i]);
  }
  return p;
}

void ExpectSamePixels(const Picture& expected, const Picture& actual) {
  ASSERT_EQ(expected.width, actual.width);
  ASSERT_EQ(expected.height, actual.height);
  ASSERT_EQ(expected.indices.size(), actual.indices.size());
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      ASSERT_EQ(expected.At(x, y), actual.At(x, y)) << "pixel " << x << "," << y;
}

void ExpectSameColours(const Picture& expected, const drivers_test::Rgb& actual) {
  ASSERT_EQ(expected.width, actual.width);
  ASSERT_EQ(expected.height, actual.height);
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      ASSERT_EQ(expected.Rgb(x, y), actual.pixels[static_cast<size_t>(y) * actual.width + x])
          << "pixel " << x << "," << y;
}

drivers_test::Rgb Colours(const Picture& p) {
  drivers_test::Rgb rgb;
  rgb.width = p.width;
  rgb.height = p.height;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) rgb.pixels.push_back(p.Rgb(x, y));
  return rgb;
}

// --- Building IFF files here --------------------------------------------------------------

void PutBig16(std::vector<uint8_t>* out, uint32_t v) {
  out->insert(out->end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
}
void PutBig32(std::vector<uint8_t>* out, uint32_t v) {
  PutBig16(out, v >> 16);
  PutBig16(out, v);
}
uint32_t GetBig32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

struct Chunk {
  std::string id;
  std::vector<uint8_t> data;
  long length = -1;  // the length field, when it is to lie
};

std::vector<uint8_t> Form(const std::string& type, const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> body(type.begin(), type.end());
  for (const Chunk& c : chunks) {
    body.insert(body.end(), c.id.begin(), c.id.end());
    PutBig32(&body, c.length >= 0 ? static_cast<uint32_t>(c.length)
                                  : static_cast<uint32_t>(c.data.size()));
    body.insert(body.end(), c.data.begin(), c.data.end());
    if (c.data.size() & 1) body.push_back(0);
  }
  std::vector<uint8_t> out = {'F', 'O', 'R', 'M'};
  PutBig32(&out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Chunk Bmhd(int width, int height, int planes, int masking = 0, int compression = 0) {
  Chunk c{"BMHD", {}};
  PutBig16(&c.data, static_cast<uint32_t>(width));
  PutBig16(&c.data, static_cast<uint32_t>(height));
  PutBig32(&c.data, 0);  // position
  c.data.insert(c.data.end(), {static_cast<uint8_t>(planes), static_cast<uint8_t>(masking),
                               static_cast<uint8_t>(compression), 0, 0, 0, 10, 11});
  PutBig16(&c.data, static_cast<uint32_t>(width));
  PutBig16(&c.data, static_cast<uint32_t>(height));
  return c;
}

Chunk Cmap(const Picture& p, int entries) {
  return Chunk{"CMAP", std::vector<uint8_t>(p.palette.begin(), p.palette.begin() + 3 * entries)};
}

// A plain ByteRun1 packer, independent of the driver's: two or more equal bytes repeat.
std::vector<uint8_t> ByteRun1(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < data.size()) {
    size_t run = 1;
    while (i + run < data.size() && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(data[i]);
      i += run;
      continue;
    }
    size_t start = i;
    while (i < data.size() && i - start < 128 && (i + 1 >= data.size() || data[i + 1] != data[i]))
      ++i;
    if (i == start) ++i;
    out.push_back(static_cast<uint8_t>(i - start - 1));
    out.insert(out.end(), data.begin() + static_cast<long>(start),
               data.begin() + static_cast<long>(i));
  }
  return out;
}

// BODY data unpacked as one stream of runs; an empty result for a run the data cuts short.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& packed) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < packed.size();) {
    int n = static_cast<int8_t>(packed[i++]);
    if (n >= 0) {
      if (i + n + 1 > packed.size()) return {};
      out.insert(out.end(), packed.begin() + static_cast<long>(i),
                 packed.begin() + static_cast<long>(i) + n + 1);
      i += n + 1;
    } else if (n != -128) {
      if (i >= packed.size()) return {};
      out.insert(out.end(), 1 - n, packed[i++]);
    }
  }
  return out;
}

// The planar scan lines of `p`, each plane's row padded to a word, with a mask plane of noise
// when asked; packed per plane row with ByteRun1 when compressed.
std::vector<uint8_t> PlanarBody(const Picture& p, int planes, bool mask_plane, bool compressed) {
  size_t row_bytes = (p.width + 15) / 16 * 2;
  std::mt19937 random(99);
  std::vector<uint8_t> out;
  for (int y = 0; y < p.height; ++y)
    for (int plane = 0; plane < planes + (mask_plane ? 1 : 0); ++plane) {
      std::vector<uint8_t> row(row_bytes, 0);
      for (int x = 0; x < p.width; ++x) {
        bool set = plane < planes ? (p.At(x, y) >> plane & 1) : (random() & 1);
        if (set) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
      if (compressed) row = ByteRun1(row);
      out.insert(out.end(), row.begin(), row.end());
    }
  return out;
}

// The chunky scan lines of a FORM PBM: a byte a pixel, each line padded to an even length.
std::vector<uint8_t> ChunkyBody(const Picture& p, bool compressed) {
  std::vector<uint8_t> out;
  for (int y = 0; y < p.height; ++y) {
    std::vector<uint8_t> row(p.indices.begin() + static_cast<long>(y) * p.width,
                             p.indices.begin() + static_cast<long>(y + 1) * p.width);
    if (row.size() & 1) row.push_back(0);
    if (compressed) row = ByteRun1(row);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

class LbmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drivers_test::Bind(kLbmDriver);
    kLbmDriver.bind(&kCountingServices);
    counts = Counts();
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    dir_ = fs::temp_directory_path() /
           ("tsye_lbm_" + name + "_" + std::to_string(std::random_device()()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    EXPECT_EQ(counts.open_files, 0) << "a file was left open";
    EXPECT_EQ(counts.blocks, 0) << "a block was not released";
    fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteBytes(Path(name), bytes);
    return Path(name);
  }
  // Decodes the picture a crafted file holds, expecting `result`.
  Picture DecodeBytes(const std::vector<uint8_t>& bytes, uint16_t result = kTsyeOk) {
    Picture picture;
    int stray = 0;
    EXPECT_EQ(drivers_test::Decode(kLbmDriver, Write("CRAFTED.LBM", bytes), &picture, &stray),
              result);
    EXPECT_EQ(stray, 0);
    return picture;
  }
  fs::path dir_;
};

// --- The corpus ---------------------------------------------------------------------------

class LbmCorpusTest : public LbmTest,
                      public ::testing::WithParamInterface<drivers_test::CorpusFile> {};

TEST_P(LbmCorpusTest, BehavesAsListed) {
  const drivers_test::CorpusFile& file = GetParam();
  SCOPED_TRACE(file.path + " (" + file.notes + ")");
  Picture picture;
  int stray = 0;
  uint16_t result = drivers_test::Decode(kLbmDriver, file.path, &picture, &stray);
  if (file.kind == "valid") {
    ASSERT_EQ(result, kTsyeOk);
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(picture.width, file.width);
    EXPECT_EQ(picture.height, file.height);
    EXPECT_EQ(picture.bits_per_pixel, file.bits_per_pixel);
    drivers_test::Rgb reference;
    ASSERT_TRUE(drivers_test::ReadReference(file.reference, &reference));
    ExpectSameColours(picture, reference);
  } else if (file.kind == "deep") {
    EXPECT_EQ(result, kTsyeTooManyColours);
    EXPECT_EQ(picture.bits_per_pixel, file.bits_per_pixel);
    EXPECT_EQ(picture.width, file.width);
    EXPECT_EQ(picture.height, file.height);
  } else {
    EXPECT_NE(result, kTsyeOk);
  }
}

std::string CorpusName(const ::testing::TestParamInfo<drivers_test::CorpusFile>& p) {
  std::string name = fs::path(p.param.path).stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, LbmCorpusTest, ::testing::ValuesIn(drivers_test::Corpus("lbm")),
                         CorpusName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LbmCorpusTest);

// --- Round trips and the write options ----------------------------------------------------

struct RoundTrip {
  int width, height, planes;
  uint16_t options;
  int noise_percent;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
  *os << c.width << " x " << c.height << ", " << c.planes << " planes, options " << std::hex
      << c.options << std::dec << ", noise " << c.noise_percent << "%";
}

class LbmRoundTripTest : public LbmTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(LbmRoundTripTest, SavedPictureOpensWithItsPixelsAndPalette) {
  const RoundTrip& c = GetParam();
  Picture original =
      MakePicture(c.width, c.height, c.planes, 7u * c.width + c.planes, c.noise_percent);
  ASSERT_EQ(drivers_test::Encode(kLbmDriver, original, c.planes, c.options, Path("ROUND.LBM")),
            kTsyeOk);
  Picture back;
  ASSERT_EQ(drivers_test::Decode(kLbmDriver, Path("ROUND.LBM"), &back), kTsyeOk);
  EXPECT_EQ(back.bits_per_pixel, c.planes);
  ExpectSamePixels(original, back);
  size_t palette_bytes = 3u << c.planes;
  EXPECT_TRUE(std::equal(original.palette.begin(), original.palette.begin() + palette_bytes,
                         back.palette.begin()));
}

INSTANTIATE_TEST_SUITE_P(
    Depths, LbmRoundTripTest,
    ::testing::Values(RoundTrip{1, 1, 1, 0x200, 30}, RoundTrip{17, 5, 1, 0x201, 30},
                      RoundTrip{123, 103, 1, 0x200, 30}, RoundTrip{2, 1, 2, 0x201, 30},
                      RoundTrip{123, 103, 2, 0x200, 30}, RoundTrip{9, 3, 3, 0x200, 30},
                      RoundTrip{123, 103, 3, 0x201, 30}, RoundTrip{1, 1, 4, 0x201, 30},
                      RoundTrip{16, 5, 4, 0x200, 30}, RoundTrip{17, 5, 4, 0x200, 30},
                      RoundTrip{640, 480, 4, 0x200, 30}, RoundTrip{640, 480, 4, 0x201, 30},
                      // Long runs and long literals: more than 128 bytes of each in a row.
                      RoundTrip{2000, 3, 4, 0x200, -1}, RoundTrip{2000, 3, 4, 0x200, 100}));

// The chunks of a file as (id, data), after checking that they fill the FORM exactly.
struct Layout {
  std::string form_type;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;
};

Layout ReadLayout(const std::vector<uint8_t>& f) {
  Layout l;
  EXPECT_GE(f.size(), 12u);
  if (f.size() < 12) return l;
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "FORM");
  EXPECT_EQ(GetBig32(&f[4]), f.size() - 8) << "the FORM length is the file's";
  l.form_type.assign(f.begin() + 8, f.begin() + 12);
  size_t at = 12;
  while (at + 8 <= f.size()) {
    std::string id(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at) + 4);
    uint32_t length = GetBig32(&f[at + 4]);
    EXPECT_LE(at + 8 + length, f.size());
    if (at + 8 + length > f.size()) break;
    l.chunks.push_back({id, std::vector<uint8_t>(f.begin() + static_cast<long>(at) + 8,
                                                 f.begin() + static_cast<long>(at + 8 + length))});
    at += 8 + length + (length & 1);
  }
  EXPECT_EQ(at, f.size()) << "chunks padded to even lengths fill the file";
  return l;
}

TEST_F(LbmTest, WritesBmhdCmapAndBodyPackedUnlessOptionBitZeroIsSet) {
  struct Case {
    uint16_t options;
    int planes;
    int width;
    bool packed;
  };
  const Case cases[] = {{0x200, 1, 17, true},  {0x201, 1, 17, false}, {0x200, 2, 40, true},
                        {0x201, 3, 33, false}, {0x200, 4, 64, true},  {0x201, 4, 17, false},
                        {0x000, 4, 9, true},   {0x001, 2, 9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("options " + std::to_string(c.options) + ", planes " + std::to_string(c.planes) +
                 ", width " + std::to_string(c.width));
    const int height = 6;
    Picture picture = MakePicture(c.width, height, c.planes, 3, 0);
    ASSERT_EQ(drivers_test::Encode(kLbmDriver, picture, c.planes, c.options, Path("OPT.LBM")),
              kTsyeOk);
    Layout layout = ReadLayout(ReadBytes(Path("OPT.LBM")));
    EXPECT_EQ(layout.form_type, "ILBM");
    ASSERT_EQ(layout.chunks.size(), 3u);
    EXPECT_EQ(layout.chunks[0].first, "BMHD");
    EXPECT_EQ(layout.chunks[1].first, "CMAP");
    EXPECT_EQ(layout.chunks[2].first, "BODY");
    const std::vector<uint8_t>& bmhd = layout.chunks[0].second;
    ASSERT_EQ(bmhd.size(), 20u);
    EXPECT_EQ(bmhd[0] << 8 | bmhd[1], c.width);
    EXPECT_EQ(bmhd[2] << 8 | bmhd[3], height);
    EXPECT_EQ(bmhd[8], c.planes);
    EXPECT_EQ(bmhd[9], 0) << "masking";
    EXPECT_EQ(bmhd[10], c.packed ? 1 : 0) << "compression";
    EXPECT_EQ(
        layout.chunks[1].second,
        std::vector<uint8_t>(picture.palette.begin(), picture.palette.begin() + (3 << c.planes)));
    // Each plane's row padded with zero bits to a 16-bit word, packed or as it is.
    std::vector<uint8_t> raw = PlanarBody(picture, c.planes, false, false);
    const std::vector<uint8_t>& body = layout.chunks[2].second;
    EXPECT_EQ(c.packed ? Unpack(body) : body, raw);
  }
}

// --- netpbm both ways ---------------------------------------------------------------------

struct ToolCase {
  int width, height, planes;
  const char* options;  // ppmtoilbm's
};

void PrintTo(const ToolCase& c, std::ostream* os) {
  *os << c.width << " x " << c.height << ", " << c.planes << " planes, ppmtoilbm " << c.options;
}

class LbmNetpbmTest : public LbmTest, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(LbmNetpbmTest, FilesOfPpmtoilbmOpenWithTheirColours) {
  if (!drivers_test::HaveTool("ppmtoilbm")) GTEST_SKIP() << "ppmtoilbm (netpbm) is not installed";
  const ToolCase& c = GetParam();
  Picture picture = MakePicture(c.width, c.height, c.planes, 11u + c.height, 60);
  ASSERT_TRUE(drivers_test::WritePpm(Path("in.ppm"), picture));
  ASSERT_EQ(drivers_test::Run("ppmtoilbm " + std::string(c.options) + " '" + Path("in.ppm") +
                              "' > '" + Path("NETPBM.LBM") + "' 2>/dev/null"),
            0);
  Picture decoded;
  ASSERT_EQ(drivers_test::Decode(kLbmDriver, Path("NETPBM.LBM"), &decoded), kTsyeOk);
  EXPECT_EQ(decoded.bits_per_pixel, c.planes);
  ExpectSameColours(picture, Colours(decoded));
}

TEST_P(LbmNetpbmTest, FilesWrittenHereDecodeInIlbmtoppm) {
  if (!drivers_test::HaveTool("ilbmtoppm")) GTEST_SKIP() << "ilbmtoppm (netpbm) is not installed";
  const ToolCase& c = GetParam();
  Picture picture = MakePicture(c.width, c.height, c.planes, 13u + c.width, 60);
  for (uint16_t options : {0x200, 0x201}) {
    SCOPED_TRACE(options);
    ASSERT_EQ(drivers_test::Encode(kLbmDriver, picture, c.planes, options, Path("OURS.LBM")),
              kTsyeOk);
    ASSERT_EQ(drivers_test::Run("ilbmtoppm '" + Path("OURS.LBM") + "' > '" + Path("out.ppm") + "'"),
              0);
    drivers_test::Rgb decoded;
    ASSERT_TRUE(drivers_test::ReadPnm(Path("out.ppm"), &decoded));
    ExpectSameColours(picture, decoded);
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, LbmNetpbmTest,
                         ::testing::Values(ToolCase{123, 103, 1, ""}, ToolCase{123, 103, 2, ""},
                                           ToolCase{123, 103, 3, ""}, ToolCase{123, 103, 4, ""},
                                           ToolCase{640, 480, 4, ""}, ToolCase{17, 5, 4, ""},
                                           ToolCase{1, 1, 1, ""},
                                           ToolCase{123, 103, 4, "-nocompress"},
                                           ToolCase{33, 7, 2, "-nocompress"},
                                           ToolCase{16, 16, 3, "-nocompress"}));

// --- Files built here ---------------------------------------------------------------------

TEST_F(LbmTest, MaskingIsIgnoredAndAMaskPlaneSkipped) {
  Picture picture = MakePicture(37, 11, 3, 31);
  for (bool compressed : {false, true})
    for (int masking : {0, 1, 2, 3}) {
      SCOPED_TRACE("masking " + std::to_string(masking) + (compressed ? ", packed" : ""));
      std::vector<uint8_t> file =
          Form("ILBM", {Bmhd(37, 11, 3, masking, compressed),
                        Cmap(picture, 8),
                        {"BODY", PlanarBody(picture, 3, masking == 1, compressed)}});
      ExpectSamePixels(picture, DecodeBytes(file));
    }
}

TEST_F(LbmTest, UnknownAndOddLengthChunksAreSkipped) {
  Picture picture = MakePicture(20, 6, 4, 32);
  std::vector<uint8_t> file = Form("ILBM", {{"ANNO", {'o', 'd', 'd'}},
                                            Bmhd(20, 6, 4, 0, 1),
                                            {"CAMG", {0, 0, 0x80, 0x04}},
                                            {"XTRA", {1}},
                                            Cmap(picture, 16),
                                            {"DPI ", {0, 72, 0, 72}},
                                            {"EMPT", {}},
                                            {"BODY", PlanarBody(picture, 4, false, true)},
                                            {"AFTR", {1, 2, 3}}});
  Picture decoded = DecodeBytes(file);
  ExpectSamePixels(picture, decoded);
  EXPECT_TRUE(
      std::equal(picture.palette.begin(), picture.palette.begin() + 48, decoded.palette.begin()));
}

TEST_F(LbmTest, ColoursTheCmapDoesNotGive) {
  Picture picture = MakePicture(8, 4, 2, 33);
  // No CMAP: a grey ramp from black to white.
  Picture grey =
      DecodeBytes(Form("ILBM", {Bmhd(8, 4, 2), {"BODY", PlanarBody(picture, 2, false, false)}}));
  ExpectSamePixels(picture, grey);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(grey.palette[3 * i], grey.palette[3 * i + 1]);
    EXPECT_EQ(grey.palette[3 * i], grey.palette[3 * i + 2]);
    if (i > 0) {
      EXPECT_GT(grey.palette[3 * i], grey.palette[3 * i - 3]);
    }
  }
  EXPECT_EQ(grey.palette[0], 0);
  EXPECT_EQ(grey.palette[9], 255);
  // A CMAP of 3 entries for 4 colours: the fourth is black.
  Picture short_map = DecodeBytes(Form(
      "ILBM", {Bmhd(8, 4, 2), Cmap(picture, 3), {"BODY", PlanarBody(picture, 2, false, false)}}));
  EXPECT_TRUE(
      std::equal(picture.palette.begin(), picture.palette.begin() + 9, short_map.palette.begin()));
  EXPECT_EQ(short_map.palette[9] | short_map.palette[10] | short_map.palette[11], 0);
}

TEST_F(LbmTest, ChunkyPbmPicturesOfUpToFourPlanes) {
  for (int planes = 1; planes <= 4; ++planes)
    for (bool compressed : {false, true}) {
      SCOPED_TRACE(std::to_string(planes) + " planes" + (compressed ? ", packed" : ""));
      Picture picture = MakePicture(21, 7, planes, 34u + planes);
      Picture decoded = DecodeBytes(Form("PBM ", {Bmhd(21, 7, planes, 0, compressed),
                                                  Cmap(picture, 1 << planes),
                                                  {"BODY", ChunkyBody(picture, compressed)}}));
      EXPECT_EQ(decoded.bits_per_pixel, planes);
      ExpectSamePixels(picture, decoded);
    }
}

// BODY data written byte by byte for a 16 x 1 picture of 2 planes (scan lines of 4 bytes).
struct BodyCase {
  const char* name;
  std::vector<uint8_t> body;
  uint16_t result;
  std::vector<uint8_t> planes;  // the 4 bytes of the scan line, when the result is kTsyeOk
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class LbmBodyTest : public LbmTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(LbmBodyTest, DecodesOrRefuses) {
  const BodyCase& c = GetParam();
  Picture palette = MakePicture(1, 1, 2, 0);
  Picture decoded = DecodeBytes(
      Form("ILBM", {Bmhd(16, 1, 2, 0, 1), Cmap(palette, 4), {"BODY", c.body}}), c.result);
  if (c.result != kTsyeOk) return;
  for (int x = 0; x < 16; ++x) {
    int bit = 7 - x % 8;
    int expected = (c.planes[x / 8] >> bit & 1) | (c.planes[2 + x / 8] >> bit & 1) << 1;
    EXPECT_EQ(decoded.At(x, 0), expected) << "pixel " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(
    ByteRun1, LbmBodyTest,
    ::testing::Values(
        BodyCase{"literals", {3, 0x81, 0x42, 0x24, 0x18}, kTsyeOk, {0x81, 0x42, 0x24, 0x18}},
        BodyCase{"repeats", {0xFF, 0xF0, 0xFF, 0x0F}, kTsyeOk, {0xF0, 0xF0, 0x0F, 0x0F}},
        BodyCase{"no_op_count_128",
                 {0x80, 0xFF, 0xAA, 0x80, 1, 1, 2, 0x80},
                 kTsyeOk,
                 {0xAA, 0xAA, 1, 2}},
        // Runs may cross from one plane's row into the next within a scan line.
        BodyCase{"run_across_planes", {0, 0x11, 0xFE, 0x22}, kTsyeOk, {0x11, 0x22, 0x22, 0x22}},
        BodyCase{"repeat_past_the_scan_line", {0, 1, 0xFD, 2}, kTsyeBadData, {}},
        BodyCase{"literal_past_the_scan_line", {4, 1, 2, 3, 4, 5}, kTsyeBadData, {}},
        BodyCase{"body_ends_in_a_literal", {3, 1, 2}, kTsyeBadData, {}},
        BodyCase{"body_ends_before_a_repeated_byte", {0xFD}, kTsyeBadData, {}},
        BodyCase{"empty_body", {}, kTsyeBadData, {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(LbmTest, BrokenFilesAreRefused) {
  Picture picture = MakePicture(16, 4, 2, 35);
  std::vector<uint8_t> body = PlanarBody(picture, 2, false, true);
  std::vector<uint8_t> raw_body = PlanarBody(picture, 2, false, false);
  auto file = [&](Chunk bmhd, std::vector<uint8_t> data = {}) {
    return Form("ILBM", {bmhd, Cmap(picture, 4), {"BODY", data.empty() ? body : data}});
  };
  const std::vector<uint8_t> valid = file(Bmhd(16, 4, 2, 0, 1));
  ASSERT_EQ(DecodeBytes(valid).indices, picture.indices);
  std::vector<uint8_t> not_form = valid, other_form = valid;
  not_form[0] = 'C';
  std::memcpy(&other_form[8], "ACBM", 4);
  Chunk short_bmhd = Bmhd(16, 4, 2, 0, 1);
  short_bmhd.data.resize(19);
  Chunk long_cmap = Cmap(picture, 4);
  long_cmap.length = 1000;
  Chunk lying_body{"BODY", body, 100000};
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"not a FORM", not_form},
      {"FORM of another type", other_form},
      {"no planes", file(Bmhd(16, 4, 0, 0, 1))},
      {"zero width", file(Bmhd(0, 4, 2, 0, 1))},
      {"zero height", file(Bmhd(16, 0, 2, 0, 1))},
      {"compression 2", file(Bmhd(16, 4, 2, 0, 2))},
      {"BMHD shorter than 20 bytes", file(short_bmhd)},
      {"no BMHD", Form("ILBM", {Cmap(picture, 4), {"BODY", body}})},
      {"BMHD after BODY", Form("ILBM", {{"BODY", body}, Bmhd(16, 4, 2, 0, 1)})},
      {"no BODY", Form("ILBM", {Bmhd(16, 4, 2, 0, 1), Cmap(picture, 4)})},
      {"CMAP longer than the file",
       Form("ILBM", {Bmhd(16, 4, 2, 0, 1), long_cmap, {"BODY", body}})},
      {"BODY longer than the file",
       Form("ILBM", {Bmhd(16, 4, 2, 0, 1), Cmap(picture, 4), lying_body})},
      {"packed BODY with too few rows", file(Bmhd(16, 5, 2, 0, 1))},
      {"unpacked BODY with too few rows", file(Bmhd(16, 5, 2, 0, 0), raw_body)},
      {"PBM value beyond its planes",
       Form("PBM ", {Bmhd(2, 1, 2), Cmap(picture, 4), {"BODY", {1, 4}}})},
  };
  for (size_t cut : std::vector<size_t>{4, 11, 20, 40, 60, valid.size() - 3})
    cases.push_back({"cut after " + std::to_string(cut) + " bytes",
                     std::vector<uint8_t>(valid.begin(), valid.begin() + static_cast<long>(cut))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture decoded;
    EXPECT_NE(drivers_test::Decode(kLbmDriver, Write("BAD.LBM", c.bytes), &decoded), kTsyeOk);
  }
}

// --- The entries themselves ---------------------------------------------------------------

int sink_rows_left = 0;
int StoppingSink(const uint8_t*, uint16_t) { return sink_rows_left-- > 0 ? 1 : 0; }

// Calls entries 0 and 1 directly, with a sink that stops after `rows_before_esc` rows.
uint16_t ReadDirectly(const std::string& path, int rows_before_esc) {
  std::vector<uint8_t> info(kTsyeInfoRecordSize, 0);
  std::string dos_path = drivers_test::DosPath(path);
  uint16_t result = kLbmDriver.information(info.data(), dos_path.c_str());
  if (result != kTsyeOk) return result;
  sink_rows_left = rows_before_esc;
  return kLbmDriver.read(info.data(), dos_path.c_str(), StoppingSink, 0x200);
}

TEST_F(LbmTest, EscInTheSinkCancels) {
  Picture picture = MakePicture(40, 30, 4, 36);
  ASSERT_EQ(drivers_test::Encode(kLbmDriver, picture, 4, 0x200, Path("ESC.LBM")), kTsyeOk);
  EXPECT_EQ(ReadDirectly(Path("ESC.LBM"), 3), kTsyeCancelled);
}

TEST_F(LbmTest, TheReadEntryRefusesWhatTheHostWould) {
  Picture picture = MakePicture(16, 1, 4, 37);
  std::vector<uint8_t> row = PlanarBody(picture, 4, false, false);
  std::vector<uint8_t> five = row;
  five.insert(five.end(), {0, 0});
  EXPECT_EQ(ReadDirectly(Write("DEEP.LBM", Form("ILBM", {Bmhd(16, 1, 5), {"BODY", five}})), 9),
            kTsyeTooManyColours);
  std::vector<uint8_t> wide(32762 / 8 * 4 + 4, 0);
  EXPECT_EQ(ReadDirectly(Write("WIDE.LBM", Form("ILBM", {Bmhd(32761, 1, 1), {"BODY", wide}})), 9),
            kTsyeImageTooLarge);
  EXPECT_EQ(ReadDirectly(Write("WIDEST.LBM", Form("ILBM", {Bmhd(32760, 1, 1), {"BODY", wide}})), 9),
            kTsyeOk);
}

TEST_F(LbmTest, FailuresOfTheHostAreReported) {
  Picture picture = MakePicture(200, 100, 4, 38);
  ASSERT_EQ(drivers_test::Encode(kLbmDriver, picture, 4, 0x200, Path("HOST.LBM")), kTsyeOk);
  Picture decoded;
  EXPECT_EQ(drivers_test::Decode(kLbmDriver, Path("NOSUCH.LBM"), &decoded), kTsyeErrorOpening);
  EXPECT_EQ(drivers_test::Encode(kLbmDriver, picture, 4, 0x200, Path("NODIR/X.LBM")),
            kTsyeErrorCreating);
  counts.fail_allocation = true;
  EXPECT_EQ(drivers_test::Decode(kLbmDriver, Path("HOST.LBM"), &decoded), kTsyeNoMemory);
  EXPECT_EQ(drivers_test::Encode(kLbmDriver, picture, 4, 0x200, Path("NOMEM.LBM")), kTsyeNoMemory);
  counts.fail_allocation = false;
  for (long budget : {0L, 10L, 9000L}) {
    counts.write_budget = budget;
    EXPECT_EQ(drivers_test::Encode(kLbmDriver, picture, 4, 0x201, Path("FULL.LBM")),
              kTsyeErrorWriting)
        << "disk full after " << budget << " bytes";
  }
  counts.write_budget = -1;
}

TEST_F(LbmTest, RecordsTheWriteEntryCannotHonourAreRefused) {
  Picture picture = MakePicture(16, 4, 4, 39);
  for (int planes : {0, 5}) {
    EXPECT_NE(drivers_test::Encode(kLbmDriver, picture, planes, 0x200, Path("REC.LBM")), kTsyeOk)
        << planes << " planes";
  }
}

}  // namespace
