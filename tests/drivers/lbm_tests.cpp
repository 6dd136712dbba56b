// The IFF/LBM driver: the sample corpus, round trips, netpbm both ways, chunk walks and BODY
// data built here, the write options, and the entries' clean-up on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "drivers/common/bytes.h"
#include "drivers/lbm/lbm_driver.h"
#include "tests/support/driver_checks.h"

namespace {

using drivers_test::BandedPicture;
using drivers_test::ExpectSamePixels;
using drivers_test::ledger;
using drivers_test::Picture;
using drivers_test::ReadBytes;

// --- Building IFF files here --------------------------------------------------------------

// Appends a big-endian number.
void AppendBig16(std::vector<uint8_t>* out, uint32_t v) {
  // The pointer is taken after the resize, since growing the vector may move its storage; the new
  // bytes are the last two.
  out->resize(out->size() + 2);
  PutBig16(out->data() + out->size() - 2, v);
}
void AppendBig32(std::vector<uint8_t>* out, uint32_t v) {
  out->resize(out->size() + 4);
  PutBig32(out->data() + out->size() - 4, v);
}

// Brace lists may leave out the last field, as in {"CMAP", data}; the length field then follows
// from the data.
struct Chunk {
  std::string id;
  std::vector<uint8_t> data;
  // Any value from 0 up is written in place of the real size, while the data still goes out in
  // full.
  long length = -1;  // the length field, when it is to lie
};

// The body is built first because the FORM length counts all that follows it, the type included,
// so it equals the file size less 8. It stays true even when a chunk's own length lies. The type
// and the ids should be four characters each; nothing checks this.
std::vector<uint8_t> Form(const std::string& type, const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> body(type.begin(), type.end());
  for (const Chunk& c : chunks) {
    body.insert(body.end(), c.id.begin(), c.id.end());
    AppendBig32(&body, c.length >= 0 ? static_cast<uint32_t>(c.length)
                                     : static_cast<uint32_t>(c.data.size()));
    body.insert(body.end(), c.data.begin(), c.data.end());
    // The pad byte is left out of the chunk's length: 3 data bytes take 8 + 3 + 1 = 12 bytes in
    // the file. It depends on the real data size, whatever the length field claims.
    if (c.data.size() & 1) body.push_back(0);
  }
  std::vector<uint8_t> out = {'F', 'O', 'R', 'M'};
  AppendBig32(&out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Gives the 20 bytes 2 + 2 + 4 + 8 + 2 + 2, which puts planes at offset 8, masking at 9 and
// compression at 10, the offsets the layout test reads back. Callers may pass a bool for
// compression, since true becomes 1.
Chunk Bmhd(int width, int height, int planes, int masking = 0, int compression = 0) {
  Chunk c{"BMHD", {}};
  AppendBig16(&c.data, static_cast<uint32_t>(width));
  AppendBig16(&c.data, static_cast<uint32_t>(height));
  AppendBig32(&c.data, 0);  // position
  c.data.insert(c.data.end(), {static_cast<uint8_t>(planes), static_cast<uint8_t>(masking),
                               static_cast<uint8_t>(compression), 0, 0, 0, 10, 11});
  AppendBig16(&c.data, static_cast<uint32_t>(width));
  AppendBig16(&c.data, static_cast<uint32_t>(height));
  return c;
}

// Takes the first 3 * entries palette bytes, so the palette must hold at least that many.
Chunk Cmap(const Picture& p, int entries) {
  return Chunk{"CMAP", std::vector<uint8_t>(p.palette.begin(), p.palette.begin() + 3 * entries)};
}

// A plain ByteRun1 packer, independent of the driver's: two or more equal bytes repeat.
std::vector<uint8_t> ByteRun1(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < data.size()) {
    // A run stops at 128 bytes, the longest one count byte can express; a longer stretch carries
    // on in the next round of the outer loop.
    size_t run = 1;
    while (i + run < data.size() && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 2) {
      // The count is 1 - run as a signed byte: 2 gives 255 (-1) and 128 gives 129 (-127). The
      // value 128, which stands for no operation, therefore cannot come out.
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(data[i]);
      i += run;
      continue;
    }
    size_t start = i;
    // A literal ends before a byte that equals its successor, so that the next round packs the
    // pair as a repeat: {1, 2, 2} becomes {0, 1, 0xFF, 2}. The size test comes first so that the
    // last byte is not compared with one past the end.
    while (i < data.size() && i - start < 128 && (i + 1 >= data.size() || data[i + 1] != data[i]))
      ++i;
    if (i == start) ++i;
    // Literals store their length less one, so 128 bytes give 127, the largest count that still
    // reads as non-negative.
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
    // Read as signed, 0 to 127 announces n + 1 literal bytes and -1 to -127 announces 1 - n copies
    // of the next byte. -128 matches neither branch and uses up just its own byte.
    int n = static_cast<int8_t>(packed[i++]);
    if (n >= 0) {
      // The whole literal must be present before it is copied. Callers see a cut-off run as an
      // empty vector, which cannot equal the scan lines of a picture that has pixels.
      if (i + n + 1 > packed.size()) return {};
      out.insert(out.end(), packed.begin() + static_cast<long>(i),
                 packed.begin() + static_cast<long>(i) + n + 1);
      i += n + 1;
    } else if (n != -128) {
      if (i >= packed.size()) return {};
      // For example 0xFD is -3 and yields four copies.
      out.insert(out.end(), 1 - n, packed[i++]);
    }
  }
  return out;
}

// The planar scan lines of `p`, each plane's row padded to a word, with a mask plane of noise
// when asked; packed per plane row with ByteRun1 when compressed.
std::vector<uint8_t> PlanarBody(const Picture& p, int planes, bool mask_plane, bool compressed) {
  // Rounds up to whole 16-bit words: 16 pixels need 2 bytes, 17 need 4.
  size_t row_bytes = (p.width + 15) / 16 * 2;
  // The fixed seed gives the same mask noise in every run, so a failure can be repeated.
  std::mt19937 random(99);
  std::vector<uint8_t> out;
  // Rows are the outer loop and planes the inner one, so all plane rows of a scan line lie
  // together, with the mask row after the colour planes.
  for (int y = 0; y < p.height; ++y)
    for (int plane = 0; plane < planes + (mask_plane ? 1 : 0); ++plane) {
      std::vector<uint8_t> row(row_bytes, 0);
      for (int x = 0; x < p.width; ++x) {
        // Colour planes take bit number `plane` of the pixel's index. A random number is drawn
        // just for the mask plane.
        bool set = plane < planes ? (p.At(x, y) >> plane & 1) : (random() & 1);
        // The leftmost pixel is the highest bit: x = 9 sets 0x40 in byte 1.
        if (set) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
      // Each plane row is packed by itself, so no run made here crosses into the next row.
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
    // The pad byte is added before packing and so becomes part of the packed data: a 21-pixel line
    // unpacks to 22 bytes.
    if (row.size() & 1) row.push_back(0);
    if (compressed) row = ByteRun1(row);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// Every test ends with every file closed and every far-heap block released.
class LbmTest : public drivers_test::DriverTest {
 protected:
  LbmTest() : DriverTest(kLbmDriver, true) {}
};

// --- The corpus ---------------------------------------------------------------------------

class LbmCorpusTest : public LbmTest,
                      public ::testing::WithParamInterface<drivers_test::CorpusFile> {};

TEST_P(LbmCorpusTest, BehavesAsListed) {
  const drivers_test::CorpusFile& file = GetParam();
  SCOPED_TRACE(file.path + " (" + file.notes + ")");
  drivers_test::ExpectAsListed(kLbmDriver, file);
}

// The corpus is listed when the tests are registered, and each listed file becomes a test of its
// own.
INSTANTIATE_TEST_SUITE_P(Corpus, LbmCorpusTest, ::testing::ValuesIn(drivers_test::Corpus("lbm")),
                         drivers_test::CorpusName);
// An empty corpus gives no test cases, which googletest would otherwise report as a failure of the
// suite.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LbmCorpusTest);

// --- Round trips and the write options ----------------------------------------------------

struct RoundTrip {
  int width, height, planes;
  // Bit 0 asks for an unpacked BODY, so 0x200 and 0x201 cover the packed and the plain form.
  uint16_t options;
  int noise_percent;
};

// googletest finds this by argument lookup and prints the case in readable form instead of as raw
// bytes. The stream goes back to decimal after the options, or the noise figure would come out in
// hex.
void PrintTo(const RoundTrip& c, std::ostream* os) {
  *os << c.width << " x " << c.height << ", " << c.planes << " planes, options " << std::hex
      << c.options << std::dec << ", noise " << c.noise_percent << "%";
}

class LbmRoundTripTest : public LbmTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(LbmRoundTripTest, SavedPictureOpensWithItsPixelsAndPalette) {
  const RoundTrip& c = GetParam();
  Picture original =
      BandedPicture(c.width, c.height, c.planes, 7u * c.width + c.planes, c.noise_percent);
  Picture back;
  drivers_test::ExpectRoundTrip(kLbmDriver, original, c.planes, c.options, Path("ROUND.LBM"),
                                c.planes, &back);
}

// Widths lie on both sides of the 16-pixel word: 16 fills one exactly, while 1, 9 and 17 leave
// padding bits. At 2000 pixels a plane row takes 250 bytes, more than a single run can hold.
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

// EXPECT macros record a failure and carry on, so each size check is repeated as a plain condition
// that stops before bytes beyond the file are read.
Layout ReadLayout(const std::vector<uint8_t>& f) {
  Layout l;
  EXPECT_GE(f.size(), 12u);
  if (f.size() < 12) return l;
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "FORM");
  EXPECT_EQ(GetBig32(&f[4]), f.size() - 8) << "the FORM length is the file's";
  l.form_type.assign(f.begin() + 8, f.begin() + 12);
  size_t at = 12;
  // A further chunk is read as long as a full 8-byte header remains; a shorter tail is caught by
  // the final size check.
  while (at + 8 <= f.size()) {
    std::string id(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at) + 4);
    uint32_t length = GetBig32(&f[at + 4]);
    EXPECT_LE(at + 8 + length, f.size());
    if (at + 8 + length > f.size()) break;
    l.chunks.push_back({id, std::vector<uint8_t>(f.begin() + static_cast<long>(at) + 8,
                                                 f.begin() + static_cast<long>(at + 8 + length))});
    // Steps over the pad byte that an odd length brings: 9 data bytes advance by 8 + 9 + 1 = 18.
    at += 8 + length + (length & 1);
  }
  // Stray bytes at the end leave `at` short of the size, and a missing pad byte after an odd last
  // chunk puts it one past.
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
  // Options 0x000 and 0x001 expect the same results as 0x200 and 0x201, so bit 0 alone decides the
  // packing. Width 64 fills its words exactly; the others leave padding bits.
  const Case cases[] = {{0x200, 1, 17, true},  {0x201, 1, 17, false}, {0x200, 2, 40, true},
                        {0x201, 3, 33, false}, {0x200, 4, 64, true},  {0x201, 4, 17, false},
                        {0x000, 4, 9, true},   {0x001, 2, 9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("options " + std::to_string(c.options) + ", planes " + std::to_string(c.planes) +
                 ", width " + std::to_string(c.width));
    const int height = 6;
    Picture picture = BandedPicture(c.width, height, c.planes, 3, 0);
    ASSERT_EQ(drivers_test::Encode(kLbmDriver, picture, c.planes, c.options, Path("OPT.LBM")),
              kTsyeOk);
    Layout layout = ReadLayout(ReadBytes(Path("OPT.LBM")));
    EXPECT_EQ(layout.form_type, "ILBM");
    // The count must hold before the chunks are indexed, hence ASSERT; the same goes for the BMHD
    // size below.
    ASSERT_EQ(layout.chunks.size(), 3u);
    EXPECT_EQ(layout.chunks[0].first, "BMHD");
    EXPECT_EQ(layout.chunks[1].first, "CMAP");
    EXPECT_EQ(layout.chunks[2].first, "BODY");
    const std::vector<uint8_t>& bmhd = layout.chunks[0].second;
    ASSERT_EQ(bmhd.size(), 20u);
    EXPECT_EQ(GetBig16(bmhd.data()), c.width);
    EXPECT_EQ(GetBig16(bmhd.data() + 2), height);
    EXPECT_EQ(bmhd[8], c.planes);
    EXPECT_EQ(bmhd[9], 0) << "masking";
    EXPECT_EQ(bmhd[10], c.packed ? 1 : 0) << "compression";
    // 3 << planes is three bytes for each of 2^planes colours, so 4 planes give 48 bytes.
    EXPECT_EQ(
        layout.chunks[1].second,
        std::vector<uint8_t>(picture.palette.begin(), picture.palette.begin() + (3 << c.planes)));
    // Each plane's row padded with zero bits to a 16-bit word, packed or as it is.
    std::vector<uint8_t> raw = PlanarBody(picture, c.planes, false, false);
    const std::vector<uint8_t>& body = layout.chunks[2].second;
    // Unpack treats the BODY as a single stream, so this comparison checks the resulting bytes and
    // leaves the driver free in how it splits its runs.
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
  // A machine without netpbm skips these cases instead of failing them.
  if (!drivers_test::HaveTool("ppmtoilbm")) GTEST_SKIP() << "ppmtoilbm (netpbm) is not installed";
  const ToolCase& c = GetParam();
  Picture picture = BandedPicture(c.width, c.height, c.planes, 11u + c.height, 60);
  Picture decoded;
  drivers_test::ExpectOpensToolFile(kLbmDriver, "ppmtoilbm " + std::string(c.options), picture,
                                    Path("in.ppm"), Path("NETPBM.LBM"), &decoded);
  // This holds when the tool picks as many planes as the picture was made with and the driver
  // reports that depth.
  EXPECT_EQ(decoded.bits_per_pixel, c.planes);
}

TEST_P(LbmNetpbmTest, FilesWrittenHereDecodeInIlbmtoppm) {
  if (!drivers_test::HaveTool("ilbmtoppm")) GTEST_SKIP() << "ilbmtoppm (netpbm) is not installed";
  const ToolCase& c = GetParam();
  Picture picture = BandedPicture(c.width, c.height, c.planes, 13u + c.width, 60);
  // Covers packed and unpacked files; the second save reuses the path of the first.
  for (uint16_t options : {0x200, 0x201}) {
    SCOPED_TRACE(options);
    drivers_test::ExpectToolReadsSaved(kLbmDriver, picture, c.planes, options, "ilbmtoppm",
                                       Path("OURS.LBM"), Path("out.ppm"));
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
  Picture picture = BandedPicture(37, 11, 3, 31);
  for (bool compressed : {false, true})
    for (int masking : {0, 1, 2, 3}) {
      SCOPED_TRACE("masking " + std::to_string(masking) + (compressed ? ", packed" : ""));
      // Masking 1 is the one value that adds a fourth plane row to each scan line, here 24 bytes
      // instead of 18. A reader that did not step over it would take noise for the next line's
      // pixels. The other values change just the header byte.
      std::vector<uint8_t> file =
          Form("ILBM", {Bmhd(37, 11, 3, masking, compressed),
                        Cmap(picture, 8),
                        {"BODY", PlanarBody(picture, 3, masking == 1, compressed)}});
      ExpectSamePixels(picture, DecodeBytes(file));
    }
}

TEST_F(LbmTest, UnknownAndOddLengthChunksAreSkipped) {
  Picture picture = BandedPicture(20, 6, 4, 32);
  // Unknown chunks stand before BMHD, between the known ones and after BODY. Those of 3 and 1
  // bytes carry a pad byte, and a reader that missed it would look for the next header one byte
  // early. EMPT is a bare header with no data.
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
  // 48 bytes are the 16 colours of 4 planes.
  EXPECT_TRUE(
      std::equal(picture.palette.begin(), picture.palette.begin() + 48, decoded.palette.begin()));
}

TEST_F(LbmTest, ColoursTheCmapDoesNotGive) {
  Picture picture = BandedPicture(8, 4, 2, 33);
  // No CMAP: a grey ramp from black to white.
  Picture grey =
      DecodeBytes(Form("ILBM", {Bmhd(8, 4, 2), {"BODY", PlanarBody(picture, 2, false, false)}}));
  ExpectSamePixels(picture, grey);
  // Each of the four entries must have equal components and be brighter than the one before; the
  // checks after the loop pin the ends to 0 and 255.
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
  // Three entries are 9 bytes, so bytes 9 to 11 hold the missing fourth colour.
  EXPECT_TRUE(
      std::equal(picture.palette.begin(), picture.palette.begin() + 9, short_map.palette.begin()));
  // The OR is zero just when all three components are zero.
  EXPECT_EQ(short_map.palette[9] | short_map.palette[10] | short_map.palette[11], 0);
}

TEST_F(LbmTest, ChunkyPbmPicturesOfUpToFourPlanes) {
  for (int planes = 1; planes <= 4; ++planes)
    for (bool compressed : {false, true}) {
      SCOPED_TRACE(std::to_string(planes) + " planes" + (compressed ? ", packed" : ""));
      Picture picture = BandedPicture(21, 7, planes, 34u + planes);
      // The odd width of 21 makes every line carry a pad byte, which must not turn up as a pixel
      // or shift the next line.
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
  // Bytes 0 and 1 are the row of plane 0, bytes 2 and 3 that of plane 1.
  std::vector<uint8_t> planes;  // the 4 bytes of the scan line, when the result is kTsyeOk
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class LbmBodyTest : public LbmTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(LbmBodyTest, DecodesOrRefuses) {
  const BodyCase& c = GetParam();
  // Just the palette of this picture is used, to fill the four CMAP entries.
  Picture palette = BandedPicture(1, 1, 2, 0);
  Picture decoded = DecodeBytes(
      Form("ILBM", {Bmhd(16, 1, 2, 0, 1), Cmap(palette, 4), {"BODY", c.body}}), c.result);
  if (c.result != kTsyeOk) return;
  for (int x = 0; x < 16; ++x) {
    int bit = 7 - x % 8;
    // Joins one bit from each plane, plane 0 lowest. With planes {0x11, 0x22, 0x22, 0x22}, pixel 3
    // looks at bit 4 and gets 1, while pixel 2 looks at bit 5 and gets 2.
    int expected = (c.planes[x / 8] >> bit & 1) | (c.planes[2 + x / 8] >> bit & 1) << 1;
    EXPECT_EQ(decoded.At(x, 0), expected) << "pixel " << x;
  }
}

// The scan line holds 4 bytes. In run_across_planes one literal and three copies (0xFE is -2) fill
// it exactly; in repeat_past_the_scan_line one literal and four copies would make 5, so it is
// refused.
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
  Picture picture = BandedPicture(16, 4, 2, 35);
  std::vector<uint8_t> body = PlanarBody(picture, 2, false, true);
  std::vector<uint8_t> raw_body = PlanarBody(picture, 2, false, false);
  // Varies the BMHD, and if wanted the BODY, around a fixed CMAP. Empty data selects the packed
  // body, so this helper cannot build a file with an empty BODY.
  auto file = [&](Chunk bmhd, std::vector<uint8_t> data = {}) {
    return Form("ILBM", {bmhd, Cmap(picture, 4), {"BODY", data.empty() ? body : data}});
  };
  const std::vector<uint8_t> valid = file(Bmhd(16, 4, 2, 0, 1));
  // Shows that the unbroken file decodes, so that a refusal below can be put down to the damage
  // done to it.
  ASSERT_EQ(DecodeBytes(valid).indices, picture.indices);
  std::vector<uint8_t> not_form = valid, other_form = valid;
  not_form[0] = 'C';
  // The FORM type sits at offset 8, after the FORM id and its length.
  std::memcpy(&other_form[8], "ACBM", 4);
  Chunk short_bmhd = Bmhd(16, 4, 2, 0, 1);
  // Form writes 19 as the length and adds a pad byte, so the chunks behind it stay in step.
  short_bmhd.data.resize(19);
  Chunk long_cmap = Cmap(picture, 4);
  // The field claims 1000 bytes where 12 follow.
  long_cmap.length = 1000;
  Chunk lying_body{"BODY", body, 100000};
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  // The cases with too few rows announce 5 rows over data for 4. In the PBM case the pixel value 4
  // needs a third bit, while two planes reach no higher than 3.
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
  // BMHD fills bytes 12 to 39 and CMAP 40 to 59. The cuts thus fall after the FORM id, inside the
  // type, after the BMHD header, after BMHD, after CMAP and within the BODY chunk.
  for (size_t cut : std::vector<size_t>{4, 11, 20, 40, 60, valid.size() - 3})
    cases.push_back({"cut after " + std::to_string(cut) + " bytes",
                     std::vector<uint8_t>(valid.begin(), valid.begin() + static_cast<long>(cut))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture decoded;
    // Any error code will do, since the damage may be noticed at different points.
    EXPECT_NE(drivers_test::Decode(kLbmDriver, Write("BAD.LBM", c.bytes), &decoded), kTsyeOk);
  }
}

// --- The entries themselves ---------------------------------------------------------------

// Calls entries 0 and 1 directly, with a sink that stops after `rows_before_esc` rows.
uint16_t ReadDirectly(const std::string& path, int rows_before_esc) {
  return drivers_test::ReadUntilEsc(kLbmDriver, path, rows_before_esc);
}

TEST_F(LbmTest, EscInTheSinkCancels) {
  Picture picture = BandedPicture(40, 30, 4, 36);
  ASSERT_EQ(drivers_test::Encode(kLbmDriver, picture, 4, 0x200, Path("ESC.LBM")), kTsyeOk);
  // The sink stops after 3 of the 30 rows, so the cancel comes in mid-picture.
  EXPECT_EQ(ReadDirectly(Path("ESC.LBM"), 3), kTsyeCancelled);
}

TEST_F(LbmTest, TheReadEntryRefusesWhatTheHostWould) {
  // Five planes of 17 colours (of the grey ramp a file without CMAP gets): pixels 0 to 15 take
  // colours 0 to 15, and the fifth plane gives pixel 16 another.
  Picture picture = BandedPicture(17, 1, 4, 37);
  std::vector<uint8_t> row = PlanarBody(picture, 4, false, false);
  std::vector<uint8_t> five = row;
  // Pixel 16 is the top bit of byte 2 in its plane row, so 0x80 there lifts its index to 16 or
  // more and adds a seventeenth colour.
  five.insert(five.end(), {0, 0, 0x80, 0});
  EXPECT_EQ(ReadDirectly(Write("DEEP.LBM", Form("ILBM", {Bmhd(17, 1, 5), {"BODY", five}})), 9),
            kTsyeTooManyColours);
  // Comes to 16384 bytes. Widths 32760 and 32761 both need 4096 for their single row, so a short
  // BODY cannot explain the refusal; the one pixel more does. The 9 passed as row limit exceeds
  // the rows in these pictures, so the sink does not cancel.
  std::vector<uint8_t> wide(32762 / 8 * 4 + 4, 0);
  EXPECT_EQ(ReadDirectly(Write("WIDE.LBM", Form("ILBM", {Bmhd(32761, 1, 1), {"BODY", wide}})), 9),
            kTsyeImageTooLarge);
  EXPECT_EQ(ReadDirectly(Write("WIDEST.LBM", Form("ILBM", {Bmhd(32760, 1, 1), {"BODY", wide}})), 9),
            kTsyeOk);
}

TEST_F(LbmTest, FailuresOfTheHostAreReported) {
  Picture picture = BandedPicture(200, 100, 4, 38);
  ASSERT_EQ(drivers_test::Encode(kLbmDriver, picture, 4, 0x200, Path("HOST.LBM")), kTsyeOk);
  Picture decoded;
  EXPECT_EQ(drivers_test::Decode(kLbmDriver, Path("NOSUCH.LBM"), &decoded), kTsyeErrorOpening);
  EXPECT_EQ(drivers_test::Encode(kLbmDriver, picture, 4, 0x200, Path("NODIR/X.LBM")),
            kTsyeErrorCreating);
  // With 0 the very first allocation fails. The ledger is shared state, so it goes back to -1
  // before the disk tests, which would otherwise report kTsyeNoMemory.
  ledger.allocations_before_failure = 0;
  EXPECT_EQ(drivers_test::Decode(kLbmDriver, Path("HOST.LBM"), &decoded), kTsyeNoMemory);
  EXPECT_EQ(drivers_test::Encode(kLbmDriver, picture, 4, 0x200, Path("NOMEM.LBM")), kTsyeNoMemory);
  ledger.allocations_before_failure = -1;
  // Unpacked, the file has a known size: 104 bytes up to the BODY data plus 100 rows of 4 * 26
  // bytes, 10504 in all. The budgets therefore run out at the first byte, inside the 12-byte FORM
  // header and inside the BODY.
  for (long budget : {0L, 10L, 9000L}) {
    ledger.bytes_before_disk_full = budget;
    EXPECT_EQ(drivers_test::Encode(kLbmDriver, picture, 4, 0x201, Path("FULL.LBM")),
              kTsyeErrorWriting)
        << "disk full after " << budget << " bytes";
  }
  ledger.bytes_before_disk_full = -1;
}

TEST_F(LbmTest, RecordsTheWriteEntryCannotHonourAreRefused) {
  Picture picture = BandedPicture(16, 4, 4, 39);
  // The values lie just outside the 1 to 4 planes that the other tests write successfully.
  for (int planes : {0, 5}) {
    EXPECT_NE(drivers_test::Encode(kLbmDriver, picture, planes, 0x200, Path("REC.LBM")), kTsyeOk)
        << planes << " planes";
  }
}

}  // namespace
