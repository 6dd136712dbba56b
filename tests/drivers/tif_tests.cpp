// The TIFF driver: the sample corpus, round trips at every depth, the write option, files
// netpbm writes and reads, and files whose fields lie.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drivers/tif/tif_driver.h"
#include "platform/farheap.h"
#include "tests/support/corpus.h"
#include "tests/support/driver_checks.h"

namespace {

using namespace drivers_test;
namespace fs = std::filesystem;

// Entries are 0xRRGGBB, and their place in the list is their palette index. Every channel here is
// 00, 55, AA or FF. The three-plane cases take this list too: their pixels use only indices 0 to
// 7, though MakePicture still stores all sixteen colours in the palette.
const std::vector<uint32_t> kEga16 = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// Colours the VGA DAC cannot hold exactly, so the 8 -> 16 -> 8 bit colour map trip shows.
const std::vector<uint32_t> kOdd16 = {0x123456, 0xFEDCBA, 0x010203, 0x7F8081, 0xC0FFEE, 0x0BADF0,
                                      0x31415A, 0x271828, 0x161803, 0xABCDEF, 0x999999, 0x000001,
                                      0xFFFFFE, 0x808080, 0x3C3C3C, 0xEFEFEF};
const std::vector<uint32_t> kFour = {0x000000, 0x00AAAA, 0xAA00AA, 0xFFFFFF};
// The order of a two-colour list matters. WritesTheFormItsOptionAndPaletteAskFor expects black
// first to be saved as photometric 1, white first as photometric 0, and any other pair, such as
// kRedYellow, as a palette picture with a colour map.
const std::vector<uint32_t> kBlackWhite = {0x000000, 0xFFFFFF};
const std::vector<uint32_t> kWhiteBlack = {0xFFFFFF, 0x000000};
const std::vector<uint32_t> kRedYellow = {0xAA0000, 0xFFFF55};

// Evenly spaced greys from black to white. `levels` must be at least 2, since the step divides by
// levels - 1. With 4 levels the channel values are 0, 85, 170 and 255; with 2, 4 or 16 levels the
// division is exact, with 8 it rounds down.
std::vector<uint32_t> Greys(int levels) {
  std::vector<uint32_t> greys;
  // Multiplying by 0x010101 copies the one-byte level into red, green and blue: 85 (0x55) becomes
  // 0x555555.
  for (int i = 0; i < levels; ++i) greys.push_back((i * 255 / (levels - 1)) * 0x010101u);
  return greys;
}

// A picture with runs (every fifth row, and the left edge) and busy stretches, every colour
// of `colours` used.
Picture MakePicture(int width, int height, int planes, const std::vector<uint32_t>& colours) {
  Picture p;
  p.width = width;
  p.height = height;
  p.bits_per_pixel = planes;
  int n = 1 << planes;
  p.indices.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The condition covers both tests, so rows 0, 5, 10 and so on, and the first nine pixels of
      // every row, take the first formula, which changes only every 17 pixels. With n = 16, pixel
      // x = 20 gets (1 + 5) % 16 = 6 in row 5, but (6 + 5 + 6) % 16 = 1 in row 1, where neighbours
      // differ often. Compressed saves thus meet both repeats and literal stretches.
      int index = y % 5 == 0 || x < 9 ? (x / 17 + y) % n : (x / 3 + y * 5 + x * y % 7) % n;
      p.indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(index);
    }
  // The palette has room for 256 entries whatever the depth, and the ones `colours` does not reach
  // stay black. A list longer than 2^planes is stored whole.
  p.palette.assign(3 * 256, 0);
  for (size_t i = 0; i < colours.size(); ++i) {
    p.palette[3 * i] = static_cast<uint8_t>(colours[i] >> 16);
    p.palette[3 * i + 1] = static_cast<uint8_t>(colours[i] >> 8);
    p.palette[3 * i + 2] = static_cast<uint8_t>(colours[i]);
  }
  return p;
}

// Goes from the last byte down to the first, so the first byte ends up lowest: 0x20 0x03 reads as
// 0x0320. `size` is at most 4, or the high bytes would be shifted out. at() throws when a damaged
// offset leads outside the file, which fails the test instead of reading stray memory.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int size) {
  uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | b.at(at + i);
  return v;
}

// Overwrites in place and never grows the file, so every other offset in it stays valid. Only the
// low `size` bytes of `v` are stored; a value wider than 16 bits loses its top half when written
// with size 2.
void SetLe(std::vector<uint8_t>* b, size_t at, int size, uint32_t v) {
  for (int i = 0; i < size; ++i) b->at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// Where the entry of `tag` lies in a little-endian file's first directory (0 when absent).
size_t EntryAt(const std::vector<uint8_t>& file, uint16_t tag) {
  // The header holds the directory's offset at byte 4. The directory is a 2-byte count followed by
  // the entries, so an entry can never start at 0, which leaves 0 free to mean absent.
  size_t directory = Le(file, 4, 4);
  uint32_t count = Le(file, directory, 2);
  for (uint32_t i = 0; i < count; ++i) {
    // An entry is 12 bytes: tag (2), type (2), count (4), then the value or its offset (4). That
    // is why callers find the type at + 2 and the value at + 8. In a directory at 8, entry 3
    // starts at 8 + 2 + 36 = 46.
    size_t at = directory + 2 + 12 * i;
    if (Le(file, at, 2) == tag) return at;
  }
  return 0;
}

// The first value of a SHORT or LONG entry stored in the entry itself.
uint32_t EntryValue(const std::vector<uint8_t>& file, uint16_t tag) {
  size_t at = EntryAt(file, tag);
  // No value expected by these tests equals this one, so a missing entry fails the comparison
  // instead of passing as a plausible 0.
  if (at == 0) return 0xFFFFFFFFu;
  // Type 3 is SHORT, which fills only the first two bytes of the value field; a LONG takes all
  // four.
  return Le(file, at + 8, Le(file, at + 2, 2) == 3 ? 2 : 4);
}

// Test files get upper-case 8.3 names, as the driver's DOS creates them.
class TifTest : public DriverTest {
 protected:
  TifTest() : DriverTest(kTifDriver, false) {}
};

TEST_F(TifTest, CorpusFilesBehaveAsListed) {
  std::vector<CorpusFile> files = Corpus("tif");
  if (files.empty()) TSYE_CORPUS_MISSING() << "no sample corpus at " << CorpusDir();
  for (const CorpusFile& file : files) {
    SCOPED_TRACE(file.path + " (" + file.kind + ")");
    ExpectAsListed(kTifDriver, file);
  }
}

// One picture to save, with the option word given to the driver. Bit 0x10 of `options` asks for
// uncompressed rows; without it the rows are packed with PackBits, as the table in
// WritesTheFormItsOptionAndPaletteAskFor shows. `colours` points at one of the constant lists
// above.
struct RoundTrip {
  int planes, width, height;
  const std::vector<uint32_t>* colours;
  uint16_t options;
};

// Three planes go out as a 4-bit palette picture (no baseline reader knows 3 bits), so they
// come back as four planes with the same indices and the eight colours first.
TEST_F(TifTest, RoundTripsKeepPixelsAndPalette) {
  // The sizes aim at edges: a single pixel, widths that end inside a byte, a picture of 3000 short
  // rows, and one whose rows are long (20001 pixels at 4 bits take 10001 bytes).
  const RoundTrip cases[] = {
      {1, 1, 1, &kBlackWhite, 0x200}, {1, 37, 11, &kWhiteBlack, 0x200},
      {1, 64, 9, &kRedYellow, 0x210}, {1, 9, 3000, &kBlackWhite, 0x210},
      {2, 13, 5, &kFour, 0x200},      {2, 123, 103, &kFour, 0x210},
      {3, 9, 9, &kEga16, 0x200},      {3, 77, 40, &kOdd16, 0x210},
      {4, 1, 1, &kEga16, 0x200},      {4, 123, 103, &kOdd16, 0x200},
      {4, 400, 300, &kEga16, 0x210},  {4, 20001, 3, &kEga16, 0x200},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(std::to_string(c.planes) + " planes, " + std::to_string(c.width) + "x" +
                 std::to_string(c.height) + ", options " + std::to_string(c.options));
    Picture original = MakePicture(c.width, c.height, c.planes, *c.colours);
    Picture back;
    ExpectRoundTrip(kTifDriver, original, c.planes, c.options, Path("ROUND.TIF"),
                    c.planes == 3 ? 4 : c.planes, &back);
  }
}

// The last three fields are the raw tag values expected in the file. Compression is 1 for none and
// 32773 for PackBits; photometric is 0 for white is zero, 1 for black is zero and 3 for a palette.
struct WrittenForm {
  int planes;
  const std::vector<uint32_t>* colours;
  uint16_t options;
  uint32_t bits, compression, photometric;
};

TEST_F(TifTest, WritesTheFormItsOptionAndPaletteAskFor) {
  // The last two rows drop bit 0x200 and expect the same forms as with it: bit 0x10 alone decides
  // the compression.
  const WrittenForm cases[] = {
      {1, &kBlackWhite, 0x200, 1, 32773, 1}, {1, &kWhiteBlack, 0x210, 1, 1, 0},
      {1, &kRedYellow, 0x200, 1, 32773, 3},  {2, &kFour, 0x210, 2, 1, 3},
      {3, &kEga16, 0x200, 4, 32773, 3},      {4, &kEga16, 0x210, 4, 1, 3},
      {4, &kEga16, 0x010, 4, 1, 3},          {4, &kEga16, 0x000, 4, 32773, 3},
  };
  for (const WrittenForm& c : cases) {
    SCOPED_TRACE(std::to_string(c.planes) + " planes, options " + std::to_string(c.options));
    Picture picture = MakePicture(50, 20, c.planes, *c.colours);
    std::string path = Path("FORM.TIF");
    ASSERT_EQ(Encode(kTifDriver, picture, c.planes, c.options, path), kTsyeOk);
    std::vector<uint8_t> file = ReadBytes(path);
    ASSERT_GE(file.size(), 8u);
    // The length is passed because the signature ends in a zero byte, which would otherwise end
    // the string after three characters. "II" marks little-endian order, which Le and EntryAt rely
    // on.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), std::string("II*\0", 4));
    EXPECT_EQ(EntryValue(file, 258), c.bits);
    EXPECT_EQ(EntryValue(file, 259), c.compression);
    EXPECT_EQ(EntryValue(file, 262), c.photometric);
    EXPECT_EQ(EntryAt(file, 320) != 0, c.photometric == 3);
    if (c.compression == 1) {  // one strip here: its byte count is the unpacked rows
      // Rows are padded to whole bytes: 50 pixels at 4 bits take (200 + 7) / 8 = 25 bytes, so 20
      // rows take 500; at 1 bit they take 7 bytes each, so 140. A PackBits strip's size depends on
      // the pixels, so it is not checked.
      EXPECT_EQ(EntryValue(file, 279), (50 * c.bits + 7) / 8 * 20);
    }
  }
}

// One netpbm command line and the picture it is fed. The pipeline runs inside the test's folder
// and must leave its TIFF on standard output, because the test appends the redirection to
// NETPBM.TIF.
struct NetpbmWrite {
  const char* what;
  int planes;
  const std::vector<uint32_t>* colours;  // null: greys
  const char* pipeline;                  // reads IN.PPM
  bool keeps_pixels;
};

// Every file must decode as tifftopnm decodes it. With -lsb2msb pamtotiff stores its rows in
// an order that tifftopnm itself reads back with the pixels of each byte mirrored, so those
// files are held to tifftopnm's reading only.
TEST_F(TifTest, OpensWhatPamtotiffWrites) {
  if (!HaveTool("pamtotiff") || !HaveTool("tifftopnm") || !HaveTool("ppmtopgm") ||
      !HaveTool("pamdepth") || !HaveTool("pamditherbw"))
    GTEST_SKIP() << "netpbm's pamtotiff, tifftopnm, ppmtopgm, pamdepth or pamditherbw is missing";
  const NetpbmWrite cases[] = {
      {"palette 4 bits, none", 4, &kEga16, "pamtotiff -indexbits=1,2,4 -none IN.PPM", true},
      {"palette 4 bits, PackBits", 4, &kOdd16, "pamtotiff -indexbits=1,2,4 -packbits IN.PPM", true},
      {"palette 4 bits, LZW", 4, &kEga16, "pamtotiff -indexbits=1,2,4 -lzw IN.PPM", true},
      {"palette 4 bits, LZW, 7 rows a strip", 4, &kEga16,
       "pamtotiff -indexbits=1,2,4 -lzw -rowsperstrip=7 IN.PPM", true},
      {"palette 4 bits, LZW, predictor 1", 4, &kEga16,
       "pamtotiff -indexbits=1,2,4 -lzw -predictor=1 IN.PPM", true},
      {"palette 4 bits for 8 colours", 3, &kEga16, "pamtotiff -indexbits=1,2,4 -lzw IN.PPM", true},
      {"palette 2 bits", 2, &kFour, "pamtotiff -indexbits=1,2,4 -packbits IN.PPM", true},
      {"palette 1 bit", 1, &kRedYellow, "pamtotiff -indexbits=1,2,4 -none IN.PPM", true},
      {"grey 4 bits, black is zero", 4, nullptr,
       "ppmtopgm IN.PPM | pamdepth 15 | pamtotiff -minisblack -lzw", true},
      {"grey 4 bits, white is zero", 4, nullptr,
       "ppmtopgm IN.PPM | pamdepth 15 | pamtotiff -miniswhite -packbits", true},
      {"grey 2 bits", 2, nullptr, "ppmtopgm IN.PPM | pamdepth 3 | pamtotiff -minisblack -none",
       true},
      {"bilevel, white is zero", 1, nullptr,
       "ppmtopgm IN.PPM | pamditherbw -threshold | pamtotiff -miniswhite -packbits", true},
      {"bilevel, black is zero", 1, nullptr,
       "ppmtopgm IN.PPM | pamditherbw -threshold | pamtotiff -minisblack -lzw", true},
      {"palette 4 bits, fill order 2", 4, &kEga16,
       "pamtotiff -indexbits=1,2,4 -packbits -lsb2msb IN.PPM", false},
      {"palette 2 bits, fill order 2", 2, &kFour, "pamtotiff -indexbits=1,2,4 -lzw -lsb2msb IN.PPM",
       false},
      {"bilevel, fill order 2", 1, nullptr,
       "ppmtopgm IN.PPM | pamditherbw -threshold | pamtotiff -minisblack -lsb2msb -none", false},
  };
  for (const NetpbmWrite& c : cases) {
    SCOPED_TRACE(c.what);
    // These levels survive the pipelines unchanged, so the grey cases can still be held to the
    // original pixels: 16 levels are multiples of 17 and map exactly to pamdepth 15, 4 levels are
    // multiples of 85 for pamdepth 3, and the 2 levels are already black and white.
    std::vector<uint32_t> greys = Greys(1 << c.planes);
    // 131 pixels end inside a byte at 1, 2 and 4 bits, and 67 rows at 7 a strip give nine full
    // strips and a last one of 4 rows, so padding and a short last strip are both met.
    Picture picture = MakePicture(131, 67, c.planes, c.colours ? *c.colours : greys);
    ASSERT_TRUE(WritePpm(Path("IN.PPM"), picture));
    // A pipeline's exit status is that of its last command, here pamtotiff, so tifftopnm runs only
    // if the TIFF was written, and a failure of either shows as a nonzero result.
    ASSERT_EQ(drivers_test::Run("cd '" + dir_.path + "' && " + c.pipeline +
                                " > NETPBM.TIF 2>/dev/null && tifftopnm NETPBM.TIF > NETPBM.PNM"
                                " 2>/dev/null"),
              0);
    Picture decoded;
    ASSERT_EQ(CleanDecode(Path("NETPBM.TIF"), &decoded), kTsyeOk);
    Rgb netpbm;
    ASSERT_TRUE(ReadPnm(Path("NETPBM.PNM"), &netpbm));
    ExpectSameColours(decoded, netpbm);
    if (c.keeps_pixels) ExpectSameColours(decoded, Colours(picture));
  }
}

TEST_F(TifTest, WhatItWritesTifftopnmReads) {
  if (!HaveTool("tifftopnm")) GTEST_SKIP() << "netpbm's tifftopnm is not installed";
  const RoundTrip cases[] = {
      {1, 77, 31, &kBlackWhite, 0x200}, {1, 77, 31, &kWhiteBlack, 0x210},
      {1, 77, 31, &kRedYellow, 0x200},  {2, 101, 40, &kFour, 0x200},
      {2, 101, 40, &kFour, 0x210},      {3, 90, 33, &kEga16, 0x200},
      {4, 123, 103, &kOdd16, 0x200},    {4, 640, 480, &kEga16, 0x210},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(std::to_string(c.planes) + " planes, options " + std::to_string(c.options));
    Picture picture = MakePicture(c.width, c.height, c.planes, *c.colours);
    ExpectToolReadsSaved(kTifDriver, picture, c.planes, c.options, "tifftopnm", Path("OURS.TIF"),
                         Path("OURS.PNM"));
  }
}

// The length is known only once the driver has written the file, so the table holds this marker
// and the loop puts the real length in its place. No lie can therefore use 0xFFFFFFFF as a literal
// value.
constexpr uint32_t kFileSize = 0xFFFFFFFFu;  // a value standing for the file's length

// A saved picture and the tiffcp switches applied to it: -B or -L picks the byte order, -f the
// fill order, -c the codec and -r the rows per strip. 45 rows with -r 2 make 23 strips, the last
// holding one row.
struct Rewrite {
  int planes;
  const std::vector<uint32_t>* colours;
  const char* options;
};

// libtiff's copier turns the driver's files into the other byte order, fill order, codecs and
// strip sizes; every form must open with the picture's own pixels.
TEST_F(TifTest, OpensWhatTiffcpMakesOfItsFiles) {
  if (!HaveTool("tiffcp")) GTEST_SKIP() << "libtiff's tiffcp is not installed";
  const Rewrite cases[] = {
      {4, &kEga16, "-B -c lzw"},           {4, &kOdd16, "-B -c none -r 5"},
      {4, &kEga16, "-L -c packbits -r 1"}, {4, &kEga16, "-B -f lsb2msb -c lzw"},
      {2, &kFour, "-B -c lzw -r 3"},       {2, &kFour, "-f lsb2msb -c none"},
      {1, &kBlackWhite, "-B -c lzw"},      {1, &kWhiteBlack, "-f lsb2msb -c packbits"},
      {1, &kRedYellow, "-B -c none"},      {3, &kEga16, "-B -c packbits -r 2"},
  };
  for (const Rewrite& c : cases) {
    SCOPED_TRACE(std::to_string(c.planes) + " planes, tiffcp " + c.options);
    Picture picture = MakePicture(97, 45, c.planes, *c.colours);
    ASSERT_EQ(Encode(kTifDriver, picture, c.planes, 0x200, Path("OURS.TIF")), kTsyeOk);
    ASSERT_EQ(drivers_test::Run("tiffcp " + std::string(c.options) + " '" + Path("OURS.TIF") +
                                "' '" + Path("COPY.TIF") + "' 2>/dev/null"),
              0);
    Picture decoded;
    ASSERT_EQ(CleanDecode(Path("COPY.TIF"), &decoded), kTsyeOk);
    ExpectSameColours(decoded, Colours(picture));
  }
}

// A file the driver wrote, with one field changed.
struct Lie {
  const char* what;
  uint16_t tag;                // the entry to change
  uint16_t new_tag;            // its tag afterwards
  uint32_t new_value;          // its value afterwards
  uint16_t information, read;  // the results expected
};

TEST_F(TifTest, FieldsThatLieGiveResultCodes) {
  // The two result columns show where each field is judged. A bad width, height, depth or colour
  // map already fails the information entry, while strip, compression, predictor and sample fields
  // pass there and are refused when the rows are asked for. A width of 40000 still fits the
  // record, so only reading refuses it.
  const Lie lies[] = {
      {"strip offset past the end", 273, 273, 0x7FFFFF00, kTsyeOk, kTsyeBadData},
      {"strip running past the end", 279, 279, 0x10000, kTsyeOk, kTsyeBadData},
      {"strip offset at the end", 273, 273, kFileSize, kTsyeOk, kTsyeBadData},
      {"zero rows a strip", 278, 278, 0, kTsyeOk, kTsyeBadData},
      {"zero-length strip", 279, 279, 0, kTsyeOk, kTsyeBadData},
      {"no strip offsets", 273, 999, 0, kTsyeOk, kTsyeBadData},
      {"predictor 2", 254, 317, 2, kTsyeOk, kTsyeBadData},
      {"fax compression", 259, 259, 4, kTsyeOk, kTsyeBadData},
      {"two samples a pixel", 277, 277, 2, kTsyeOk, kTsyeBadData},
      {"3 bits a sample", 258, 258, 3, kTsyeBadData, kTsyeBadData},  // no colour map for it
      {"true colour photometric", 262, 262, 2, kTsyeOk, kTsyeBadData},
      {"no colour map", 320, 999, 0, kTsyeBadData, kTsyeBadData},
      {"no width", 256, 999, 0, kTsyeBadData, kTsyeBadData},
      {"zero height", 257, 257, 0, kTsyeBadData, kTsyeBadData},
      {"width above 32760", 256, 256, 40000, kTsyeOk, kTsyeImageTooLarge},
      {"colour map beyond the file", 320, 320, 0xFFFFFFF0, kTsyeBadData, kTsyeBadData},
  };
  Picture picture = MakePicture(40, 30, 4, kEga16);
  std::string path = Path("LIE.TIF");
  ASSERT_EQ(Encode(kTifDriver, picture, 4, 0x200, path), kTsyeOk);
  const std::vector<uint8_t> good = ReadBytes(path);
  for (const Lie& lie : lies) {
    SCOPED_TRACE(lie.what);
    // Each lie starts from a fresh copy, so only one field is wrong at a time and the result can
    // be put down to it.
    std::vector<uint8_t> file = good;
    size_t at = EntryAt(file, lie.tag);
    // Without this stop, an absent tag would make the writes below overwrite the file's header at
    // offset 0.
    ASSERT_NE(at, 0u);
    SetLe(&file, at, 2, lie.new_tag);
    uint32_t value =
        lie.new_value == kFileSize ? static_cast<uint32_t>(file.size()) : lie.new_value;
    // The value is written at the width of the entry's own type, so a SHORT keeps its upper two
    // bytes as they were.
    SetLe(&file, at + 8, Le(file, at + 2, 2) == 3 ? 2 : 4, value);
    WriteBytes(path, file);

    // Taken before the read and compared after it: a refused file must leave the far heap as full
    // as it was.
    uint32_t in_use = farheap::BytesInUse();
    Rows rows;
    EXPECT_EQ(ReadRows(kTifDriver, path, &rows), lie.read);
    EXPECT_EQ(rows.information, lie.information);
    EXPECT_TRUE(rows.numbers.empty()) << "the lie was found only after reading began";
    EXPECT_EQ(farheap::BytesInUse(), in_use);
  }
}

TEST_F(TifTest, AnUncompressedStripMustHoldAllItsRows) {
  Picture picture = MakePicture(40, 30, 4, kEga16);
  std::string path = Path("SHORT.TIF");
  ASSERT_EQ(Encode(kTifDriver, picture, 4, 0x210, path), kTsyeOk);
  std::vector<uint8_t> file = ReadBytes(path);
  // 40 pixels at 4 bits are 20 bytes a row, and the count covers all 30 rows, which also proves
  // that there is a single strip.
  ASSERT_EQ(EntryValue(file, 279), 20u * 30);
  // 599 bytes are one short of the last row. The 29 whole rows before it must not be delivered
  // either: an uncompressed strip's size can be checked before any row is read.
  SetLe(&file, EntryAt(file, 279) + 8, 4, 20 * 30 - 1);
  WriteBytes(path, file);
  Rows rows;
  EXPECT_EQ(ReadRows(kTifDriver, path, &rows), kTsyeBadData);
  ASSERT_EQ(rows.information, kTsyeOk);
  EXPECT_TRUE(rows.numbers.empty());
}

TEST_F(TifTest, MissingRowsPerStripMeansOneStrip) {
  Picture picture = MakePicture(40, 30, 4, kEga16);
  std::string path = Path("ONESTRIP.TIF");
  ASSERT_EQ(Encode(kTifDriver, picture, 4, 0x200, path), kTsyeOk);
  std::vector<uint8_t> file = ReadBytes(path);
  ASSERT_EQ(EntryValue(file, 278), 30u);  // one strip already: the tag says nothing new
  // Renaming the tag hides the field without moving anything, so the strip's offset and byte count
  // still hold.
  SetLe(&file, EntryAt(file, 278), 2, 999);
  WriteBytes(path, file);
  Picture back;
  ASSERT_EQ(CleanDecode(path, &back), kTsyeOk);
  EXPECT_EQ(back.indices, picture.indices);
}

// Only the last four bytes (the link to a next directory, which is never followed) may go.
TEST_F(TifTest, EveryCutOfAFileFailsCleanly) {
  Picture picture = MakePicture(33, 21, 3, kEga16);
  std::string path = Path("CUT.TIF");
  ASSERT_EQ(Encode(kTifDriver, picture, 3, 0x200, path), kTsyeOk);
  const std::vector<uint8_t> whole = ReadBytes(path);
  // Adding 4 to `length` instead of subtracting it from the size avoids unsigned wraparound if the
  // file were shorter than 4 bytes. For a 100-byte file the cuts run from 0 to 95 bytes; 96 would
  // lose just the link and still open. The result code may differ from cut to cut, so only success
  // is ruled out.
  for (size_t length = 0; length + 4 < whole.size(); ++length) {
    SCOPED_TRACE("first " + std::to_string(length) + " bytes");
    WriteBytes(path, std::vector<uint8_t>(whole.begin(), whole.begin() + length));
    Picture back;
    EXPECT_NE(CleanDecode(path, &back), kTsyeOk);
  }
}

TEST_F(TifTest, EscapeStopsTheReadAndGivesEverythingBack) {
  Picture picture = MakePicture(60, 40, 4, kEga16);
  std::string path = Path("ESC.TIF");
  ASSERT_EQ(Encode(kTifDriver, picture, 4, 0x200, path), kTsyeOk);
  uint32_t in_use = farheap::BytesInUse();
  Rows rows;
  // The row sink asks to stop at its third row, so exactly three rows arrive and the driver has to
  // leave in the middle of the picture with its buffers and file still held.
  rows.stop_after = 3;
  EXPECT_EQ(ReadRows(kTifDriver, path, &rows), kTsyeCancelled);
  ASSERT_EQ(rows.information, kTsyeOk);
  EXPECT_EQ(rows.numbers.size(), 3u);
  EXPECT_EQ(farheap::BytesInUse(), in_use);
  // The file was closed: writing it again works.
  EXPECT_EQ(Encode(kTifDriver, picture, 4, 0x200, path), kTsyeOk);
}

TEST_F(TifTest, HostFailuresGiveTheirCodes) {
  Picture picture = MakePicture(60, 40, 4, kEga16);
  EXPECT_EQ(Encode(kTifDriver, picture, 4, 0x200, "/nonexistent-folder/X/OUT.TIF"),
            kTsyeErrorCreating);
  Picture missing;
  EXPECT_EQ(Information(kTifDriver, Path("NOFILE.TIF"), &missing), kTsyeErrorOpening);

  std::string path = Path("MEM.TIF");
  ASSERT_EQ(Encode(kTifDriver, picture, 4, 0x200, path), kTsyeOk);
  // Leaves between 1 and 2 KB free: with 5000 bytes in use the limit becomes 4 + 2 = 6 KB, or 1144
  // bytes more. MEM.TIF has to be saved before this line, and any further check that needs memory
  // belongs above it too, as the limit is not raised again here.
  farheap::SetCapacityKb(farheap::BytesInUse() / 1024 + 2);
  EXPECT_EQ(Information(kTifDriver, path, &missing), kTsyeNoMemory);
  EXPECT_EQ(Encode(kTifDriver, picture, 4, 0x200, Path("MEM2.TIF")), kTsyeNoMemory);
  // A save refused for lack of memory must not leave a file behind.
  EXPECT_FALSE(fs::exists(Path("MEM2.TIF")));
}

}  // namespace

namespace {

// A little-endian bilevel TIFF, white is zero, of one strip holding `data` in `compression`.
std::vector<uint8_t> BilevelFile(int width, int height, uint16_t compression,
                                 const std::vector<uint8_t>& data, uint32_t t4_options = 0) {
  // Byte order mark, the number 42, and the offset of the directory, which follows the header
  // directly at 8.
  std::vector<uint8_t> file = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // In ascending tag order, as TIFF requires. The 0 for tag 273, the strip's offset, only holds
  // its place until the loop fills it in.
  const std::vector<std::pair<uint16_t, uint32_t>> entries = {
      {256, static_cast<uint32_t>(width)},
      {257, static_cast<uint32_t>(height)},
      {258, 1},
      {259, compression},
      {262, 0},
      {273, 0},
      {278, static_cast<uint32_t>(height)},
      {279, static_cast<uint32_t>(data.size())},
      {292, t4_options}};
  // Makes room for the count, the nine entries and a zero link that says no directory follows: 8 +
  // 2 + 108 + 4 = 122 bytes. This has to come before the loop, which takes the file's size at that
  // moment as the place where the strip will start.
  file.resize(8 + 2 + 12 * entries.size() + 4, 0);
  SetLe(&file, 8, 2, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t at = 10 + 12 * i;
    uint32_t value =
        entries[i].first == 273 ? static_cast<uint32_t>(file.size()) : entries[i].second;
    SetLe(&file, at, 2, entries[i].first);
    SetLe(&file, at + 2, 2, 4);  // LONG
    SetLe(&file, at + 4, 4, 1);
    SetLe(&file, at + 8, 4, value);
  }
  // Appended last, so the data lands exactly at the offset stored under tag 273.
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

}  // namespace

// CCITT data that is damaged or ends early gives a result code after the rows before the damage;
// nothing runs past a row or the data, and everything is given back.
TEST_F(TifTest, DamagedCcittDataGivesResultCodes) {
  struct Case {
    const char* what;
    uint16_t compression;
    uint32_t t4_options;
    std::vector<uint8_t> data;
    uint16_t result;
    size_t rows;  // rows delivered before the result
  };
  // No CCITT code consists of zeros only, so `zeros` never yields a row however long it is. In
  // Group 4 a single 1 bit is V0, so the 16 bits of `ones` are 16 codes, one for each white row.
  const std::vector<uint8_t> zeros(64, 0), ones(2, 0xFF);
  // 0x3B is 001 11011: horizontal mode, then the white makeup code for 64. The lone 0xFF holds
  // eight V0 codes, hence eight rows before the data runs out. Group 3 options are bit flags: 1
  // asks for 2-D coding, 2 for uncompressed mode, which is refused before any row.
  const Case cases[] = {
      {"Group 4, no code at all", 4, 0, zeros, kTsyeBadData, 0},
      {"Group 3, no EOL and no code", 3, 0, zeros, kTsyeBadData, 0},
      {"Group 3 2-D, zeros only", 3, 1, zeros, kTsyeBadData, 0},
      {"modified Huffman, no code", 2, 0, zeros, kTsyeBadData, 0},
      // V0 against the white row above ends a white row at once: 16 white rows in 2 bytes.
      {"Group 4, sixteen white rows", 4, 0, ones, kTsyeOk, 16},
      // Horizontal mode, then a white makeup run of 64 in a row of 16 pixels.
      {"Group 4, a run past the row", 4, 0, {0x3B, 0x00}, kTsyeBadData, 0},
      {"Group 4, the data ends after eight rows", 4, 0, {0xFF}, kTsyeBadData, 8},
      {"Group 3, uncompressed mode", 3, 2, ones, kTsyeBadData, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Path("FAX.TIF");
    WriteBytes(path, BilevelFile(16, 16, c.compression, c.data, c.t4_options));
    uint32_t in_use = farheap::BytesInUse();
    Rows rows;
    EXPECT_EQ(ReadRows(kTifDriver, path, &rows), c.result);
    // The directory is sound in every case and only the strip is damaged, so the information entry
    // has nothing to object to.
    EXPECT_EQ(rows.information, kTsyeOk);
    EXPECT_EQ(rows.numbers.size(), c.rows);
    // All rows these cases can deliver are white, which is index 0 here: 16 pixels in one plane
    // are two zero bytes. Any set bit would mean that damaged data had leaked into a delivered
    // row.
    for (const auto& row : rows.bytes) EXPECT_EQ(row, std::vector<uint8_t>(2, 0));
    EXPECT_EQ(farheap::BytesInUse(), in_use);
  }
}
