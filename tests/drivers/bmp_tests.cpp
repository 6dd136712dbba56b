// The BMP driver: the sample corpus, every header kind, RLE4 streams, lying files, round trips,
// netpbm both ways, and what the driver holds (files, far-heap blocks) on every way out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/bmp/bmp_driver.h"
#include "drivers/common/bytes.h"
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
class Bmp : public drivers_test::DriverTest {
 protected:
  Bmp() : DriverTest(kBmpDriver, true) {}
};

// --- Crafted files ---------------------------------------------------------------------------

struct Fields {
  // Also sets how many bytes `File` reserves between the file header and the palette, so a refused
  // size such as 11 or 200 still yields a file whose parts follow one another.
  uint32_t header_size = 40;  // 12: the OS/2 core header
  // Stored without any check, so zero, negative and oversized values reach the reader exactly as a
  // test gives them.
  int width = 4, height = 2;  // a negative height is a top-down file
  int planes = 1, bits = 4;
  uint32_t compression = 0;
  // Independent of `palette_entries`, so a header can claim more or fewer colours than the file
  // carries. With 0 here and 16 entries written, the 4-bit cases expect all 16 colours.
  uint32_t colours_used = 0;
  int palette_entries = 16;    // written to the file
  int32_t raster_offset = -1;  // -1: just after the palette
};

// A BMP file with the given headers, palette entries from DistinctPalette and raster bytes.
std::vector<uint8_t> File(const Fields& f, const std::vector<uint8_t>& raster) {
  bool core = f.header_size == 12;
  // A core header is followed by 3-byte palette entries, the other headers by 4-byte ones whose
  // last byte stays 0.
  size_t entry_size = core ? 3 : 4;
  // Holds the headers and palette only, zero-filled, so any field not set below reads as 0. With
  // the defaults that is 14 + 40 + 4 * 16 = 118 bytes.
  std::vector<uint8_t> file(14 + f.header_size + entry_size * f.palette_entries, 0);
  file[0] = 'B';
  file[1] = 'M';
  // The size field counts the raster too, although the raster is appended only at the end.
  Put32(file.data() + 2, static_cast<uint32_t>(file.size() + raster.size()));
  // `file.size()` is still the end of the palette here, which is where the raster will start.
  // Appending the raster before this line would make the default offset point at the end of the
  // file.
  Put32(file.data() + 10,
        f.raster_offset >= 0 ? f.raster_offset : static_cast<uint32_t>(file.size()));
  Put32(file.data() + 14, f.header_size);
  // The core header has 16-bit dimensions, which puts its planes and bits at 22 and 24 instead of
  // 26 and 28. A negative height can't be expressed in it.
  if (core) {
    Put16(file.data() + 18, static_cast<uint32_t>(f.width));
    Put16(file.data() + 20, static_cast<uint32_t>(f.height));
    Put16(file.data() + 22, static_cast<uint32_t>(f.planes));
    Put16(file.data() + 24, static_cast<uint32_t>(f.bits));
  } else {
    // The cast keeps the two's complement bits, so a height of -4 is stored as 0xFFFFFFFC and
    // reads back as a signed -4.
    Put32(file.data() + 18, static_cast<uint32_t>(f.width));
    Put32(file.data() + 22, static_cast<uint32_t>(f.height));
    Put16(file.data() + 26, static_cast<uint32_t>(f.planes));
    Put16(file.data() + 28, static_cast<uint32_t>(f.bits));
    // Each optional field is written only if the header reaches its end: compression takes header
    // bytes 16 to 19, colours used 32 to 35. A 16-byte header stops at file byte 30, right after
    // the bits field, and the palette begins there.
    if (f.header_size >= 20) Put32(file.data() + 30, f.compression);
    if (f.header_size >= 36) Put32(file.data() + 46, f.colours_used);
  }
  std::vector<uint8_t> palette = DistinctPalette();
  // The source has 16 colours and the index wraps, so entry 16 would repeat entry 0 and longer
  // tables need no other source.
  for (int i = 0; i < f.palette_entries; ++i) {
    uint8_t* entry = &file[14 + f.header_size + entry_size * i];
    // BMP stores blue, green, red, while the source palette is red first, so the three bytes go in
    // reversed.
    entry[0] = palette[3 * (i % 16) + 2];
    entry[1] = palette[3 * (i % 16) + 1];
    entry[2] = palette[3 * (i % 16)];
  }
  file.insert(file.end(), raster.begin(), raster.end());
  return file;
}

// Rows of colour indices, top row first, as the bottom-up raster of a `bits` file.
std::vector<uint8_t> Raster(const std::vector<std::vector<uint8_t>>& rows, int bits,
                            bool top_down = false) {
  // Row order and the sign of the height have to agree: pass `top_down` only together with a
  // negative `Fields::height`, or the picture comes out upside down.
  std::vector<uint8_t> raster;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::vector<uint8_t>& row = rows[top_down ? i : rows.size() - 1 - i];
    // Rounds the row up to whole 32-bit words. 17 pixels of 4 bits are 68 bits: (68 + 31) / 32 = 3
    // words, so 12 bytes.
    size_t row_bytes = (row.size() * bits + 31) / 32 * 4;
    std::vector<uint8_t> packed(row_bytes, 0);
    for (size_t x = 0; x < row.size(); ++x) {
      size_t bit = x * bits;
      // The leftmost pixel takes the highest bits. At 4 bits, pixel 0 is shifted by 4 and pixel 1
      // by 0; at 1 bit, pixel 9 goes into byte 1 shifted by 6. An index must be below 2^bits, or
      // it would spill into its neighbour, and `bits` must divide 8 so that no pixel straddles two
      // bytes.
      packed[bit / 8] |= static_cast<uint8_t>(row[x] << (8 - bits - bit % 8));
    }
    raster.insert(raster.end(), packed.begin(), packed.end());
  }
  return raster;
}

// Rows written as hex digits, top row first: {"0F3", "120"}.
std::vector<std::vector<uint8_t>> Hex(const std::vector<std::string>& text) {
  std::vector<std::vector<uint8_t>> rows;
  for (const std::string& line : text) {
    std::vector<uint8_t> row;
    // One digit is one pixel, which covers the 16 colours of a 4-bit picture. `std::stoi` throws
    // on a character that is not a hex digit, so a typing error in a table ends the test.
    for (char c : line)
      row.push_back(static_cast<uint8_t>(std::stoi(std::string(1, c), nullptr, 16)));
    rows.push_back(row);
  }
  return rows;
}

// Where netpbm reads a crafted file at all, its decode agrees with ours.
void ExpectNetpbmAgrees(const std::string& bmp, const std::string& ppm, const Picture& picture) {
  drivers_test::Rgb theirs;
  // A missing tool or a file that bmptoppm refuses is not a failure; the comparison is an extra
  // check on top of the expected indices. The tool is looked for first, so it is never run when
  // absent.
  if (!drivers_test::HaveTool("bmptoppm") ||
      !drivers_test::ToolDecode("bmptoppm", bmp, ppm, &theirs))
    return;
  SCOPED_TRACE("bmptoppm decodes it otherwise");
  drivers_test::ExpectSameColours(picture, theirs);
}

// Every header the reader knows, every depth it opens, palettes shorter than 2^bits.
TEST_F(Bmp, HeaderKindsOpen) {
  struct Case {
    const char* what;
    Fields fields;
    // `colours` is how many palette entries must come back from the file. It can be lower than the
    // number written: a 1-bit file with 9 entries still has 2 colours, and its raster starts at 14
    // + 40 + 36 = 90, past the surplus.
    int width, height, colours;
  };
  // clang-format off
  const Case cases[] = {
      {"OS/2 core header, 1 bit", {.header_size = 12, .bits = 1, .palette_entries = 2}, 13, 3, 2},
      {"OS/2 core header, 4 bits", {.header_size = 12, .palette_entries = 16}, 9, 4, 16},
      {"OS/2 core header, palette short of 2^bits", {.header_size = 12, .palette_entries = 5},
       9, 4, 5},
      {"Windows header, 1 bit", {.bits = 1, .palette_entries = 2}, 33, 2, 2},
      {"Windows header, 2 bits", {.bits = 2, .palette_entries = 4}, 7, 3, 4},
      {"Windows header, 4 bits", {}, 17, 5, 16},
      {"biClrUsed below 2^bits", {.colours_used = 6, .palette_entries = 6}, 10, 3, 6},
      {"biClrUsed above 2^bits", {.bits = 1, .colours_used = 9, .palette_entries = 9}, 10, 3, 2},
      {"version 4 header", {.header_size = 108}, 11, 2, 16},
      {"version 5 header", {.header_size = 124, .bits = 1, .palette_entries = 2}, 40, 2, 2},
      {"OS/2 2.x header", {.header_size = 64}, 5, 5, 16},
      {"OS/2 2.x header of 16 bytes", {.header_size = 16, .bits = 1, .palette_entries = 2}, 8,
       1, 2},
  };
  // clang-format on
  std::vector<uint8_t> palette = DistinctPalette();
  // The core header has no colour count, so in the case with 5 entries the gap before the raster
  // is what gives the palette length: the raster starts at 41, and (41 - 26) / 3 = 5.
  for (const Case& c : cases) {
    for (bool top_down : {false, true}) {
      if (top_down && c.fields.header_size == 12) continue;  // 16-bit unsigned heights
      SCOPED_TRACE(testing::Message() << c.what << (top_down ? ", top-down" : ""));
      Fields fields = c.fields;
      fields.width = c.width;
      // The height sign and the `top_down` flag given to `Raster` change together, so both files
      // describe the same picture.
      fields.height = top_down ? -c.height : c.height;
      std::vector<std::vector<uint8_t>> rows = Pattern(c.width, c.height, c.colours);
      std::string path = Write("KIND.BMP", File(fields, Raster(rows, fields.bits, top_down)));
      Picture picture;
      int stray = 0;
      ASSERT_EQ(drivers_test::Decode(kBmpDriver, path, &picture, &stray), kTsyeOk);
      EXPECT_EQ(stray, 0);
      EXPECT_EQ(picture.bits_per_pixel, fields.bits);
      // `rows` is top row first for both orientations, so this also checks that the reader puts a
      // bottom-up file the right way round.
      EXPECT_EQ(IndexRows(picture), rows);
      // Covers the whole table of 2^bits entries: those the file lacks must be black. With 5
      // colours at 4 bits, entries 5 to 15 have to be zero.
      for (int i = 0; i < (1 << fields.bits); ++i)
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(picture.palette[3 * i + k], i < c.colours ? palette[3 * i + k] : 0) << i;
      ExpectNetpbmAgrees(path, dir_.File("k.ppm"), picture);
    }
  }
}

// A file whose raster follows the header straight away has no palette: a grey ramp stands in,
// black and white for one bit.
TEST_F(Bmp, NoPaletteGivesAGreyRamp) {
  for (int bits : {1, 2, 4}) {
    for (uint32_t header_size : {12u, 40u}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, header " << header_size);
      // The header claims two colours, yet the raster offset is 14 + `header_size`, which leaves
      // no room for them. The offset has to win over the count. For the core header the count is
      // not written at all.
      Fields fields{.header_size = header_size,
                    .width = 5,
                    .height = 2,
                    .bits = bits,
                    .colours_used = 2,
                    .palette_entries = 0};
      std::vector<std::vector<uint8_t>> rows = Pattern(5, 2, 1 << bits);
      Picture picture;
      ASSERT_EQ(drivers_test::Decode(kBmpDriver,
                                     Write("GREY.BMP", File(fields, Raster(rows, bits))), &picture),
                kTsyeOk);
      EXPECT_EQ(IndexRows(picture), rows);
      // The ramp runs from 0 to 255 in equal steps: 0 and 255 for 1 bit, 0, 85, 170, 255 for 2
      // bits, and steps of 17 for 4 bits.
      int levels = (1 << bits) - 1;
      for (int i = 0; i <= levels; ++i)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(picture.palette[3 * i + k], i * 255 / levels) << i;
    }
  }
}

// RLE4 streams: runs, literal pixels, moves, early ends, and streams that break the rules.
TEST_F(Bmp, Rle4Streams) {
  struct Case {
    const char* what;
    int width, height;
    // A pair is a count and a byte holding two pixels that alternate, so 05 12 gives 1 2 1 2 1. A
    // zero first byte is an escape: 00 00 ends the row, 00 01 ends the picture, 00 02 moves right
    // and up by the next two bytes, and 00 with 3 or more introduces that many literal pixels,
    // padded to 16 bits. Five literals take three bytes plus one of padding.
    std::vector<uint8_t> stream;
    // Runs may enter the row's padding but not pass it: 3 pixels at 4 bits are stored in 4 bytes,
    // room for 8, so a run of 8 is accepted and one of 9 is bad data. Moves get no such allowance
    // and must stay within the picture. A stream that stops is an error only while rows are still
    // owed: 02 12 00 00 fills a 2x1 picture but fails on 2x2.
    uint16_t result;
    // The stream starts with the bottom row, so its first pixels appear in the last string. Pixels
    // skipped by a move or an early end are expected as colour 0. Empty for streams that must
    // fail.
    std::vector<std::string> rows;  // top row first
  };
  // clang-format off
  const Case cases[] = {
      {"runs alternate their two pixels; end of row, end of picture", 5, 2,
       {0x05, 0x12, 0x00, 0x00, 0x03, 0x34, 0x02, 0x56, 0x00, 0x01}, kTsyeOk,
       {"34356", "12121"}},
      {"literal pixels padded to 16 bits", 5, 1, {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x00, 0x01},
       kTsyeOk, {"12345"}},
      {"literal pixels without padding", 3, 2,
       {0x00, 0x03, 0xAB, 0xC0, 0x00, 0x00, 0x00, 0x03, 0xDE, 0xF0, 0x00, 0x01}, kTsyeOk,
       {"DEF", "ABC"}},
      {"a move leaves colour 0 behind", 4, 3,
       {0x01, 0xF0, 0x00, 0x02, 0x02, 0x01, 0x01, 0xE0, 0x00, 0x01}, kTsyeOk,
       {"0000", "000E", "F000"}},
      {"a move along the row", 6, 1, {0x01, 0x90, 0x00, 0x02, 0x03, 0x00, 0x02, 0x88, 0x00, 0x01},
       kTsyeOk, {"900088"}},
      {"an early end of row and of picture", 3, 3, {0x01, 0x70, 0x00, 0x00, 0x00, 0x01}, kTsyeOk,
       {"000", "000", "700"}},
      {"no end of picture after the last row", 2, 1, {0x02, 0x12, 0x00, 0x00}, kTsyeOk, {"12"}},
      {"a run into the row's padding, as some writers fill it", 3, 1, {0x08, 0x12, 0x00, 0x01},
       kTsyeOk, {"121"}},
      {"a run past the end of the padded row", 3, 1, {0x09, 0x11, 0x00, 0x01}, kTsyeBadData, {}},
      {"literal pixels past the end of the padded row", 3, 1,
       {0x00, 0x09, 0x12, 0x34, 0x56, 0x78, 0x90, 0x00, 0x00, 0x01}, kTsyeBadData, {}},
      {"a move past the end of the row", 3, 1, {0x01, 0x10, 0x00, 0x02, 0x03, 0x00}, kTsyeBadData,
       {}},
      {"a move out of the picture", 3, 2, {0x00, 0x02, 0x00, 0x03}, kTsyeBadData, {}},
      {"a move right from a run that filled the padding", 3, 1,
       {0x08, 0x12, 0x00, 0x02, 0x10, 0x00, 0x04, 0x33, 0x00, 0x01}, kTsyeBadData, {}},
      {"the stream ends inside the picture", 2, 2, {0x02, 0x12, 0x00, 0x00}, kTsyeErrorReading,
       {}},
      {"the stream ends inside a pair", 2, 1, {0x02}, kTsyeErrorReading, {}},
      {"the stream ends inside literal pixels", 4, 1, {0x00, 0x04, 0x12}, kTsyeErrorReading, {}},
      {"the stream ends inside a move", 4, 2, {0x00, 0x02, 0x01}, kTsyeErrorReading, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Compression 2 is RLE4. The stream is appended as it stands, so the file ends exactly where
    // the stream does and the truncated cases really hit the end of the file.
    Fields fields{.width = c.width, .height = c.height, .compression = 2};
    std::string path = Write("RLE.BMP", File(fields, c.stream));
    Picture picture;
    int stray = 0;
    ASSERT_EQ(drivers_test::Decode(kBmpDriver, path, &picture, &stray), c.result);
    EXPECT_EQ(stray, 0);
    // A refused stream has no picture to compare, and `picture` must not be judged after an error.
    if (c.result != kTsyeOk) continue;
    EXPECT_EQ(IndexRows(picture), Hex(c.rows));
    ExpectNetpbmAgrees(path, dir_.File("r.ppm"), picture);
  }
}

// Rows go out in file order, each under its picture row number, each exactly once.
TEST_F(Bmp, RowsGoOutInFileOrder) {
  for (bool top_down : {false, true}) {
    SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
    // Four rows are enough to tell the two orders apart; the same flag drives the height sign and
    // the raster layout.
    Fields fields{.width = 3, .height = top_down ? -4 : 4};
    Rows rows;
    ASSERT_EQ(drivers_test::ReadRows(
                  kBmpDriver,
                  Write("ORDER.BMP", File(fields, Raster(Pattern(3, 4, 16), 4, top_down))), &rows),
              kTsyeOk);
    // A bottom-up file starts with picture row 3, so the numbers count down. Comparing the whole
    // list catches rows that are missing, repeated or out of order.
    EXPECT_EQ(rows.numbers,
              top_down ? std::vector<int>({0, 1, 2, 3}) : std::vector<int>({3, 2, 1, 0}));
  }
}

// A sink that asks to stop must end the read with the cancel code, on both the uncompressed and
// the RLE4 path. Each picture has four rows and the sink stops at the second, so there is still
// work left to abandon.
TEST_F(Bmp, EscFromTheSinkCancels) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  // clang-format off
  const Case cases[] = {
      {"uncompressed", File({.width = 3, .height = 4}, Raster(Pattern(3, 4, 16), 4))},
      {"RLE4", File({.width = 2, .height = 4, .compression = 2},
                    {0x02, 0x11, 0x00, 0x00, 0x02, 0x22, 0x00, 0x00, 0x00, 0x01})},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rows rows;
    rows.stop_after = 2;
    // The code must be the cancel one and not success, although the two rows delivered were good.
    EXPECT_EQ(drivers_test::ReadRows(kBmpDriver, Write("ESC.BMP", c.file), &rows), kTsyeCancelled);
    // Exactly two: no further row may reach the sink once it has asked to stop.
    EXPECT_EQ(rows.numbers.size(), 2u);
  }
}

// Lying and broken files: each gives its result code from both entries, and never a crash, a
// hang or an overread (the sanitizer build and the fuzz target watch for those).
TEST_F(Bmp, LyingFilesGiveAResultCode) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    // `information` judges only the headers and palette, so a file whose fault lies in the raster
    // still gives `kTsyeOk` here.
    uint16_t information;
    // Reading applies stricter limits than `information`. A width of 32761 can be reported but not
    // opened, while 65536 is refused by both. Files of 16 bits and more are reported too, but
    // reading them gives `kTsyeTooManyColours`.
    uint16_t read;
  };
  // Two rows of 4 bytes each, so 8 bytes. Cases that change the size or depth keep this raster,
  // which is then too short or never reached.
  const std::vector<uint8_t> raster = Raster(Pattern(4, 2, 16), 4);
  std::vector<uint8_t> not_bm = File({}, raster);
  not_bm[1] = 'A';
  // 126 bytes: headers to 54, palette to 118, raster to the end. Cutting at 30 therefore falls
  // inside the information header, and cutting at 60 leaves 6 bytes of palette.
  std::vector<uint8_t> whole = File({}, raster);
  // clang-format off
  const Case cases[] = {
      {"width beyond 32760", File({.width = 32761}, raster), kTsyeOk, kTsyeImageTooLarge},
      {"height beyond 32760", File({.height = -40000}, raster), kTsyeOk, kTsyeImageTooLarge},
      {"width beyond what the record holds", File({.width = 65536}, raster), kTsyeImageTooLarge,
       kTsyeImageTooLarge},
      {"height beyond what the record holds", File({.height = 70000}, raster), kTsyeImageTooLarge,
       kTsyeImageTooLarge},
      {"the most negative height", File({.height = INT32_MIN}, raster), kTsyeImageTooLarge,
       kTsyeImageTooLarge},
      {"zero width", File({.width = 0}, raster), kTsyeBadData, kTsyeBadData},
      {"negative width", File({.width = -4}, raster), kTsyeBadData, kTsyeBadData},
      {"zero height", File({.height = 0}, raster), kTsyeBadData, kTsyeBadData},
      {"two planes", File({.planes = 2}, raster), kTsyeBadData, kTsyeBadData},
      {"3 bits", File({.bits = 3}, raster), kTsyeBadData, kTsyeBadData},
      {"0 bits", File({.bits = 0}, raster), kTsyeBadData, kTsyeBadData},
      {"RLE8 on 4 bits", File({.compression = 1}, raster), kTsyeBadData, kTsyeBadData},
      {"RLE4 on 1 bit", File({.bits = 1, .compression = 2, .palette_entries = 2}, raster),
       kTsyeBadData, kTsyeBadData},
      {"bit fields on 4 bits", File({.compression = 3}, raster), kTsyeBadData, kTsyeBadData},
      {"header size 11", File({.header_size = 11}, raster), kTsyeBadData, kTsyeBadData},
      {"header size 200", File({.header_size = 200}, raster), kTsyeBadData, kTsyeBadData},
      {"raster offset inside the headers", File({.raster_offset = 20}, raster), kTsyeBadData,
       kTsyeBadData},
      {"raster offset past the end", File({.raster_offset = 0x7FFFFFF0}, raster), kTsyeOk,
       kTsyeErrorReading},
      {"RLE raster offset past the end", File({.compression = 2, .raster_offset = 100000}, {}),
       kTsyeOk, kTsyeErrorReading},
      {"not BM", not_bm, kTsyeBadData, kTsyeBadData},
      {"file header cut short", {'B', 'M', 0, 0, 0}, kTsyeErrorReading, kTsyeErrorReading},
      {"information header cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 30),
       kTsyeErrorReading, kTsyeErrorReading},
      {"palette cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 60),
       kTsyeErrorReading, kTsyeErrorReading},
      {"raster cut short", std::vector<uint8_t>(whole.begin(), whole.end() - 1), kTsyeOk,
       kTsyeErrorReading},
      {"huge picture, no raster", File({.width = 32000, .height = 32000}, {}), kTsyeOk,
       kTsyeErrorReading},
      {"empty file", {}, kTsyeErrorReading, kTsyeErrorReading},
      {"8 bits, raster cut short", File({.width = 40, .bits = 8, .palette_entries = 16}, raster),
       kTsyeOk, kTsyeErrorReading},
      {"RLE8 run past the row", File({.bits = 8, .compression = 1, .palette_entries = 16},
                                     {21, 3, 0, 1}), kTsyeOk, kTsyeBadData},
      {"RLE8 index beyond the palette", File({.bits = 8, .compression = 1,
                                              .palette_entries = 16}, {3, 20, 0, 1}),
       kTsyeOk, kTsyeBadData},
      {"16 bits", File({.bits = 16, .palette_entries = 0}, raster), kTsyeOk, kTsyeTooManyColours},
      {"24 bits", File({.bits = 24, .palette_entries = 0}, raster), kTsyeOk, kTsyeTooManyColours},
      {"32 bits", File({.bits = 32, .palette_entries = 0}, raster), kTsyeOk, kTsyeTooManyColours},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Write("LYING.BMP", c.file);
    // A fresh record for each case, so nothing carries over from the file before.
    std::vector<uint8_t> info(kTsyeInfoRecordSize, 0);
    std::string dos_path = drivers_test::DosPath(path);
    // The driver's entry is called directly here, with the path in DOS form, and its code is
    // checked separately from that of the read below.
    EXPECT_EQ(kBmpDriver.information(info.data(), dos_path.c_str()), c.information);
    Rows rows;
    EXPECT_EQ(drivers_test::ReadRows(kBmpDriver, path, &rows), c.read);
    // Holds even when part of the raster is good. With only the last byte missing, the bottom
    // row's 4 bytes are complete, yet it must not be sent.
    EXPECT_TRUE(rows.numbers.empty()) << "rows sent before the error";
  }
}

// Both entries must tell a file that is not there from one that opens but is too short: the empty
// file in the test above gives `kTsyeErrorReading` instead.
TEST_F(Bmp, MissingFileCannotBeOpened) {
  Picture picture;
  EXPECT_EQ(drivers_test::Information(kBmpDriver, dir_.File("NONE.BMP"), &picture),
            kTsyeErrorOpening);
  Rows rows;
  EXPECT_EQ(drivers_test::ReadRows(kBmpDriver, dir_.File("NONE.BMP"), &rows), kTsyeErrorOpening);
}

// Deep files report their depth, their palette when they have one, and their own row size.
TEST_F(Bmp, DeepFilesReportDepthPaletteAndSize) {
  struct Case {
    int bits;
    int palette_entries;
    // Width times bytes per pixel, times 3 rows, without the file's row padding. At 24 bits a row
    // of 10 pixels counts as 30 bytes, though the file stores 32.
    uint32_t unpacked;
  };
  // clang-format off
  const Case cases[] = {{16, 0, 20 * 3}, {24, 0, 30 * 3}, {32, 0, 40 * 3}};
  // clang-format on
  std::vector<uint8_t> palette = DistinctPalette();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    Picture picture;
    uint32_t unpacked = 0;
    std::string path =
        Write("DEEP.BMP",
              File({.width = 10, .height = 3, .bits = c.bits, .palette_entries = c.palette_entries},
                   std::vector<uint8_t>(200, 0)));
    // Only the information entry is used, because reading pictures this deep is refused.
    ASSERT_EQ(drivers_test::Information(kBmpDriver, path, &picture, &unpacked), kTsyeOk);
    EXPECT_EQ(picture.bits_per_pixel, c.bits);
    EXPECT_EQ(unpacked, c.unpacked);
    for (int i = 0; i < c.palette_entries; ++i)
      ASSERT_EQ(picture.palette[3 * i + 1], palette[3 * (i % 16) + 1]) << i;
  }
}

// Unpacked size of an openable file: the program's planar rows.
TEST_F(Bmp, UnpackedSizeIsThePlanarPicture) {
  Picture picture;
  uint32_t unpacked = 0;
  std::string path =
      Write("SIZE.BMP", File({.width = 17, .height = 5}, Raster(Pattern(17, 5, 16), 4)));
  ASSERT_EQ(drivers_test::Information(kBmpDriver, path, &picture, &unpacked), kTsyeOk);
  // Four planes of 3 bytes, since 17 pixels at one bit each round up to 3 bytes, times 5 rows: 60
  // bytes.
  EXPECT_EQ(unpacked, 4u * 3 * 5);
}

// Every allocation the reader makes can fail: each failure gives "no memory", nothing held.
TEST_F(Bmp, FailedAllocationsGiveNoMemory) {
  if (drivers_test::Corpus("bmp").empty()) TSYE_CORPUS_MISSING() << "no sample corpus";
  // Run on two samples, so the allocations of more than one file are put through the same
  // failures.
  for (const char* name : {"B4PAL.BMP", "B4RLE.BMP"}) {
    SCOPED_TRACE(name);
    std::string path = drivers_test::CorpusDir() + "/bmp/" + name;
    // Round 0 fails the first allocation, round 1 the second, and so on, until a round has enough
    // to succeed. The number of allocations in the reader need not be known here.
    for (int allowed = 0;; ++allowed) {
      ledger.allocations_before_failure = allowed;
      Picture picture;
      uint16_t result = drivers_test::Decode(kBmpDriver, path, &picture);
      // Checked before the result is looked at, so it covers the failed rounds and the final
      // successful one alike.
      EXPECT_EQ(ledger.blocks, 0);
      EXPECT_EQ(ledger.open_files, 0);
      if (result == kTsyeOk) break;
      ASSERT_EQ(result, kTsyeNoMemory) << allowed;
      // Stops the loop if the reader keeps reporting no memory however many allocations it is
      // granted.
      ASSERT_LT(allowed, 10);
    }
  }
  // `ledger` is shared, so the limit is lifted again once the loop is over.
  ledger.allocations_before_failure = -1;
}

// --- The corpus -------------------------------------------------------------------------------

TEST_F(Bmp, CorpusFilesBehaveAsTheManifestSays) {
  std::vector<drivers_test::CorpusFile> files = drivers_test::Corpus("bmp");
  if (files.empty()) TSYE_CORPUS_MISSING() << "no sample corpus at " << drivers_test::CorpusDir();
  for (const drivers_test::CorpusFile& file : files) {
    SCOPED_TRACE(file.path);
    drivers_test::ExpectAsListed(kBmpDriver, file);
    // Checked after each file and not just at the end of the test, so the trace names the file
    // that left something held.
    EXPECT_EQ(ledger.open_files, 0);
    EXPECT_EQ(ledger.blocks, 0);
  }
}

// --- Writing ----------------------------------------------------------------------------------

struct Size {
  // `planes` fixes the colour count at 2^planes and the depth in the file: 1 bit for one plane, 4
  // bits for the rest. The widths below include rows that fill their 32-bit words exactly, such as
  // 32 at 1 bit or 16 at 4 bits, and rows that need padding, such as 123 or 17.
  int planes, width, height;
};
// clang-format off
const Size kSizes[] = {{1, 1, 1},  {1, 123, 7}, {1, 32, 2},  {2, 16, 5},  {2, 201, 3},
                       {3, 17, 9}, {3, 64, 64}, {4, 9, 30},  {4, 640, 3}, {4, 7, 1},
                       {4, 1000, 2}};
// clang-format on

// Save, then open: the same pixels and the same palette; 2 and 3 planes come back as 4 bits.
TEST_F(Bmp, RoundTripsKeepPixelsAndPalette) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(testing::Message()
                 << size.planes << " planes, " << size.width << "x" << size.height);
    Picture saved = HalfNoisePicture(size.width, size.height, size.planes, 7);
    Picture opened;
    // A fatal failure inside the helper only leaves the helper; this macro ends the test as well,
    // so `opened` is not examined when it was never filled.
    ASSERT_NO_FATAL_FAILURE(drivers_test::ExpectRoundTrip(kBmpDriver, saved, size.planes, 0x200,
                                                          dir_.File("ROUND.BMP"),
                                                          size.planes == 1 ? 1 : 4, &opened));
    // The rest of a 4-bit file's table is black.
    size_t used = 3u << size.planes;
    // `used` is 3 bytes for each of 2^planes colours. Two planes use 12, so bytes 12 to 47 must be
    // zero; with four planes `used` is 48 and both sides are empty.
    if (size.planes > 1) {
      EXPECT_EQ(std::vector<uint8_t>(opened.palette.begin() + used, opened.palette.begin() + 48),
                std::vector<uint8_t>(48 - used, 0));
    }
  }
}

// The file is the plain kind every reader knows: BITMAPINFOHEADER, bottom-up, uncompressed,
// 1 or 4 bits, the full palette, rows padded to 4 bytes with the padding and the bits after
// the last pixel clear.
TEST_F(Bmp, WrittenFilesAreUncompressedBottomUp) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(testing::Message()
                 << size.planes << " planes, " << size.width << "x" << size.height);
    Picture saved = HalfNoisePicture(size.width, size.height, size.planes, 3);
    std::string path = dir_.File("HEAD.BMP");
    ASSERT_EQ(drivers_test::Encode(kBmpDriver, saved, size.planes, 0x200, path), kTsyeOk);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(e2e::ReadFile(path, &bytes));
    auto get32 = [&](size_t at) { return Get32(bytes.data() + at); };
    int bits = size.planes == 1 ? 1 : 4;
    // At 4 bits, 201 pixels are 804 bits: (804 + 31) / 32 = 26 words, so 104 bytes.
    uint32_t row_bytes = (size.width * bits + 31) / 32 * 4;
    // The table is always full, whatever number of colours the picture has: the raster starts at
    // 62 for 1 bit and at 118 for 4 bits.
    uint32_t offset = 14 + 40 + 4 * (1u << bits);
    // Fatal on a mismatch, because the checks below read at fixed places and would run past the
    // end of a shorter file.
    ASSERT_EQ(bytes.size(), offset + row_bytes * size.height);
    EXPECT_EQ(get32(2), bytes.size());
    EXPECT_EQ(get32(10), offset);
    EXPECT_EQ(get32(14), 40u);
    // Read as signed: a positive height is what marks the file as bottom-up.
    EXPECT_EQ(static_cast<int32_t>(get32(22)), size.height);
    EXPECT_EQ(bytes[28], bits);
    EXPECT_EQ(get32(30), 0u);
    // The bottom row first, nothing set past its last pixel.
    std::vector<uint8_t> last_row(bytes.begin() + offset, bytes.begin() + offset + row_bytes);
    // `indices` runs from the top row down, so its last `width` entries are the bottom row.
    // `Raster` leaves unused bits and padding at zero, so comparing whole rows also proves that
    // the driver cleared them.
    std::vector<uint8_t> expected =
        Raster({std::vector<uint8_t>(saved.indices.end() - size.width, saved.indices.end())}, bits);
    EXPECT_EQ(last_row, expected);
  }
}

// Saving has to tell a refused record from a file that can't be created. The directory `NODIR` is
// not made anywhere in this test, so creating a file in it fails.
TEST_F(Bmp, WriteFailuresGiveTheirCodes) {
  drivers_test::ExpectRecordsRefused(kBmpDriver, dir_.File("FAIL.BMP"), kTsyeBadData);
  Picture picture = HalfNoisePicture(8, 2, 1, 3);
  EXPECT_EQ(drivers_test::Encode(kBmpDriver, picture, 1, 0x200, dir_.File("NODIR/X.BMP")),
            kTsyeErrorCreating);
}

// A disk that fills up anywhere in the file, and a far heap with no room for the row buffer.
TEST_F(Bmp, FullDiskAndNoMemoryWhileWriting) {
  // 40 pixels at 4 bits are 20 bytes, already a multiple of 4, so the six rows have no padding and
  // the file is 118 + 120 = 238 bytes.
  Picture picture = HalfNoisePicture(40, 6, 4, 9);
  const long file_size = 14 + 40 + 64 + 20 * 6;
  // The limits fall at telling points: nothing written, inside the file header, one byte short of
  // the palette's end, just before the raster, inside the first row (118 to 137), and one byte
  // short of the whole file.
  for (long budget : {0L, 10L, 117L, 118L, 130L, file_size - 1}) {
    SCOPED_TRACE(budget);
    ledger.bytes_before_disk_full = budget;
    EXPECT_EQ(drivers_test::Encode(kBmpDriver, picture, 4, 0x200, dir_.File("FULL.BMP")),
              kTsyeErrorWriting);
  }
  // With room for exactly the whole file the save must succeed, so the driver may not try to write
  // a single byte more than 238.
  ledger.bytes_before_disk_full = file_size;
  EXPECT_EQ(drivers_test::Encode(kBmpDriver, picture, 4, 0x200, dir_.File("FULL.BMP")), kTsyeOk);
  // The disk limit goes first, so that the next failure can come only from the refused allocation.
  ledger.bytes_before_disk_full = -1;
  ledger.allocations_before_failure = 0;
  EXPECT_EQ(drivers_test::Encode(kBmpDriver, picture, 4, 0x200, dir_.File("MEM.BMP")),
            kTsyeNoMemory);
  ledger.allocations_before_failure = -1;
}

// --- netpbm -----------------------------------------------------------------------------------

// Files ppmtobmp writes, Windows and OS/2, 1 and 4 bits, open with its pixels.
TEST_F(Bmp, OpensWhatPpmtobmpWrites) {
  if (!drivers_test::HaveTool("ppmtobmp")) GTEST_SKIP() << "ppmtobmp (netpbm) is not installed";
  struct Case {
    int planes;
    const char* options;
    // The depth comes from the file and not from the number of colours, so 2 and 3 planes' worth
    // of colours stored at 4 bits per pixel report 4.
    int bits_reported;
  };
  // clang-format off
  const Case cases[] = {{1, "-windows -bpp=1", 1}, {1, "-os2 -bpp=1", 1},
                        {2, "-windows -bpp=4", 4}, {3, "-os2 -bpp=4", 4},
                        {4, "-windows -bpp=4", 4}, {4, "-os2 -bpp=4", 4}};
  // clang-format on
  for (const Case& c : cases) {
    // A width of 45 needs row padding at both depths (6 bytes become 8, 23 become 24), 64 needs
    // none, and 1 leaves nearly the whole row as padding.
    for (int width : {45, 64, 1}) {
      SCOPED_TRACE(testing::Message()
                   << c.planes << " planes' colours, " << c.options << ", " << width << " wide");
      Picture source = HalfNoisePicture(width, 21, c.planes, 11);
      Picture opened;
      drivers_test::ExpectOpensToolFile(kBmpDriver, std::string("ppmtobmp ") + c.options, source,
                                        dir_.File("in.ppm"), dir_.File("THEIRS.BMP"), &opened);
      EXPECT_EQ(opened.bits_per_pixel, c.bits_reported);
    }
  }
}

// Files the driver writes decode in bmptoppm to the same pixels.
TEST_F(Bmp, BmptoppmReadsWhatTheDriverWrites) {
  if (!drivers_test::HaveTool("bmptoppm")) GTEST_SKIP() << "bmptoppm (netpbm) is not installed";
  for (const Size& size : kSizes) {
    SCOPED_TRACE(testing::Message()
                 << size.planes << " planes, " << size.width << "x" << size.height);
    Picture saved = HalfNoisePicture(size.width, size.height, size.planes, 5);
    // An outside decoder judges the files here, so a mistake that the driver's reader and writer
    // share, which a round trip would not show, still comes out.
    drivers_test::ExpectToolReadsSaved(kBmpDriver, saved, size.planes, 0x200, "bmptoppm",
                                       dir_.File("OURS.BMP"), dir_.File("out.ppm"));
  }
}

}  // namespace
