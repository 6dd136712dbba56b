// The MacPaint driver: the sample corpus, round trips onto the page, the MacBinary option,
// files netpbm writes and reads, and files that lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "drivers/common/bytes.h"
#include "drivers/mac/mac_driver.h"
#include "tests/support/corpus.h"
#include "tests/support/driver_checks.h"

namespace {

using namespace drivers_test;
namespace fs = std::filesystem;

// The page is 72 bytes by 720 rows at one bit a pixel. HandPackedFile relies on this width: its
// good rows unpack to 71 + 1 = 72 bytes.
constexpr int kPageWidth = 576;
constexpr int kPageHeight = 720;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

// A one-plane picture: a diagonal band, a frame and a checked patch, so that rows have runs
// as well as literal stretches.
Picture MakePicture(int width, int height, uint32_t colour0, uint32_t colour1) {
  Picture p;
  p.width = width;
  p.height = height;
  p.bits_per_pixel = 1;
  p.indices.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The band is 30 pixels wide, repeats every 97 and moves two pixels left with each row: row
      // 0 has ink at x 0 to 29, row 1 at 0 to 27. Ink is index 1, so colour1 is the ink colour
      // even when it is the lighter of the two.
      bool ink = (x + 2 * y) % 97 < 30 || x == 0 || y == 0 || x == width - 1 ||
                 (x > width / 2 && y > height / 2 && (x ^ y) % 3 == 0);
      p.indices[static_cast<size_t>(y) * width + x] = ink ? 1 : 0;
    }
  // Room for 256 RGB entries; those after the first two stay black.
  p.palette.assign(3 * 256, 0);
  for (int c = 0; c < 3; ++c) {
    // The shift runs 16, 8, 0, so 0xAA0000 is stored as the bytes AAh, 0, 0.
    p.palette[c] = static_cast<uint8_t>(colour0 >> (16 - 8 * c));
    p.palette[3 + c] = static_cast<uint8_t>(colour1 >> (16 - 8 * c));
  }
  return p;
}

// Weighs a 0xRRGGBB colour in whole percents, cutting each term down to an integer. 0xAA0000 gives
// 51 and 0xFFFF55 gives 76 + 150 + 9 = 235, so the red counts as the darker.
uint32_t Brightness(uint32_t rgb) {
  return (rgb >> 16 & 0xFF) * 30 / 100 + (rgb >> 8 & 0xFF) * 59 / 100 + (rgb & 0xFF) * 11 / 100;
}

// What a picture should look like on the MacPaint page: its darker colour black, the other
// white, at the top left, the rest of the page white.
Rgb OnThePage(const Picture& picture) {
  uint32_t c0 = picture.palette[0] << 16 | picture.palette[1] << 8 | picture.palette[2];
  uint32_t c1 = picture.palette[3] << 16 | picture.palette[4] << 8 | picture.palette[5];
  // On equal brightness index 0 is taken as the dark one.
  int dark = Brightness(c0) <= Brightness(c1) ? 0 : 1;
  Rgb page;
  page.width = kPageWidth;
  page.height = kPageHeight;
  page.pixels.assign(static_cast<size_t>(kPageWidth) * kPageHeight, kWhite);
  // The smaller of picture and page bounds each loop: a larger picture loses its right and bottom
  // parts, and a smaller one leaves the white fill around it.
  for (int y = 0; y < std::min(picture.height, kPageHeight); ++y)
    for (int x = 0; x < std::min(picture.width, kPageWidth); ++x)
      page.pixels[static_cast<size_t>(y) * kPageWidth + x] =
          picture.At(x, y) == dark ? kBlack : kWhite;
  return page;
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) { return GetBig32(b.data() + at); }

// CRC-16/XMODEM, computed here bit by bit from its definition.
uint16_t Crc(const std::vector<uint8_t>& b, size_t count) {
  uint16_t crc = 0;
  for (size_t i = 0; i < count; ++i)
    for (int bit = 7; bit >= 0; --bit) {
      // Data bits go in highest first. The polynomial is applied when the bit leaving the register
      // differs from the data bit; the cast below drops the bit shifted out of the 16.
      bool top = ((crc >> 15) & 1) != ((b[i] >> bit) & 1);
      crc = static_cast<uint16_t>(crc << 1);
      if (top) crc ^= 0x1021;
    }
  return crc;
}

// Recomputes the CRC over header bytes 0 to 123 and stores it high byte first at 124. A test that
// edits the header calls this last, so that the edited field is what gets judged and not a stale
// CRC. The buffer must hold at least 126 bytes.
void SetCrc(std::vector<uint8_t>* b) {
  uint16_t crc = Crc(*b, 124);
  (*b)[124] = static_cast<uint8_t>(crc >> 8);
  (*b)[125] = static_cast<uint8_t>(crc);
}

class MacTest : public DriverTest {
 protected:
  MacTest() : DriverTest(kMacDriver, false) {}
};

TEST_F(MacTest, CorpusFilesBehaveAsListed) {
  std::vector<CorpusFile> files = Corpus("mac");
  if (files.empty()) TSYE_CORPUS_MISSING() << "no sample corpus at " << CorpusDir();
  for (const CorpusFile& file : files) {
    SCOPED_TRACE(file.path + " (" + file.kind + ")");
    ExpectAsListed(kMacDriver, file);
  }
}

// One case: the size, the two palette colours as 0xRRGGBB, and the option word passed to the
// driver.
struct RoundTrip {
  int width, height;
  uint32_t colour0, colour1;
  uint16_t options;
};

TEST_F(MacTest, RoundTripsPutThePictureOnThePage) {
  const RoundTrip cases[] = {
      {kPageWidth, kPageHeight, kBlack, kWhite, 0x200},
      {kPageWidth, kPageHeight, kWhite, kBlack, 0x202},
      {100, 50, kBlack, kWhite, 0x201},       // top left of a white page
      {123, 701, 0xAA0000, 0xFFFF55, 0x202},  // red is the darker: black ink
      {1, 1, kBlack, kWhite, 0x200},
      {700, 800, kBlack, kWhite, 0x200},  // cropped to the page
      {kPageWidth + 3, 9, kWhite, kBlack, 0x202},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", options " +
                 std::to_string(c.options));
    Picture original = MakePicture(c.width, c.height, c.colour0, c.colour1);
    std::string path = Path("ROUND.MAC");
    ASSERT_EQ(Encode(kMacDriver, original, 1, c.options, path), kTsyeOk);
    Picture back;
    ASSERT_EQ(CleanDecode(path, &back), kTsyeOk);
    EXPECT_EQ(back.bits_per_pixel, 1);
    // Compares colours and not indices, because the page comes back in black and white whatever
    // palette was saved: the red and yellow case returns as black on white.
    ExpectSameColours(back, OnThePage(original));
    // With a full page already in black and white nothing is cropped, filled or recoloured, so the
    // indices must survive too. This fixes the decoded order as index 0 black, index 1 white.
    if (c.width == kPageWidth && c.height == kPageHeight && c.colour0 == kBlack &&
        c.colour1 == kWhite) {
      EXPECT_EQ(back.indices, original.indices);
      EXPECT_EQ(std::vector<uint8_t>(back.palette.begin(), back.palette.begin() + 6),
                std::vector<uint8_t>(original.palette.begin(), original.palette.begin() + 6));
    }
  }
}

// The host ORs the settings' MacBinary field (0 or 1: header, 2: none) and 200h into the
// option word.
TEST_F(MacTest, TheOptionWordDecidesTheMacBinaryHeader) {
  // The pairs with and without 200h expect the same result, so that bit must not affect the
  // header; the low two bits decide.
  const struct {
    uint16_t options;
    bool header;
  } cases[] = {{0x200, true}, {0x201, true}, {0x202, false}, {0x000, true}, {0x002, false}};
  Picture picture = MakePicture(300, 200, kBlack, kWhite);
  for (const auto& c : cases) {
    SCOPED_TRACE("options " + std::to_string(c.options));
    std::string path = Path("OPTION.MAC");
    ASSERT_EQ(Encode(kMacDriver, picture, 1, c.options, path), kTsyeOk);
    std::vector<uint8_t> file = ReadBytes(path);
    // Stops here on a short file, since the checks below index fixed header offsets.
    ASSERT_GE(file.size(), 512u);
    if (c.header) {
      EXPECT_EQ(file[0], 0);
      // The name's length byte, 10 for "OPTION.MAC"; the name itself follows from byte 2.
      ASSERT_EQ(file[1], 10);
      EXPECT_EQ(std::string(file.begin() + 2, file.begin() + 12), "OPTION.MAC");
      // File type, then creator, four characters each.
      EXPECT_EQ(std::string(file.begin() + 65, file.begin() + 73), "PNTGMPNT");
      EXPECT_EQ(Be32(file, 87), 0u);  // no resource fork
      EXPECT_EQ(file[122], 129);
      EXPECT_EQ(file[123], 129);
      EXPECT_EQ(file[124] << 8 | file[125], Crc(file, 124));
      uint32_t data = Be32(file, 83);
      // The fork follows the 128-byte header and is padded to a multiple of 128. A fork of 1000
      // bytes takes 1024, making a file of 1152.
      EXPECT_EQ(file.size(), 128 + (data + 127) / 128 * 128);
      // The data fork alone is what a plain file holds.
      std::vector<uint8_t> fork(file.begin() + 128, file.begin() + 128 + data);
      WriteBytes(Path("FORK.MAC"), fork);
      Picture from_fork;
      ASSERT_EQ(CleanDecode(Path("FORK.MAC"), &from_fork), kTsyeOk);
      ExpectSameColours(from_fork, OnThePage(picture));
    } else {
      // This also shows that no header was written, as its name length would make byte 1 nonzero.
      EXPECT_EQ(Be32(file, 0), 0u);  // the version word of a plain file
      Picture back;
      ASSERT_EQ(CleanDecode(path, &back), kTsyeOk);
      ExpectSameColours(back, OnThePage(picture));
    }
  }
}

TEST_F(MacTest, MorePlanesThanOneAreRefused) {
  for (int planes = 2; planes <= 4; ++planes) {
    SCOPED_TRACE(std::to_string(planes) + " planes");
    // The picture itself stays one-plane; the plane count passed to Encode is what must be
    // refused.
    Picture picture = MakePicture(64, 64, kBlack, kWhite);
    EXPECT_EQ(Encode(kMacDriver, picture, planes, 0x200, Path("DEEP.MAC")), kTsyeBadMode);
    // The refusal must not leave an empty or partial file behind.
    EXPECT_FALSE(fs::exists(Path("DEEP.MAC")));
  }
}

TEST_F(MacTest, OpensWhatPbmtomacpWrites) {
  if (!HaveTool("pbmtomacp") || !HaveTool("ppmtopgm") || !HaveTool("pamditherbw") ||
      !HaveTool("pamtopnm"))
    GTEST_SKIP() << "netpbm's pbmtomacp, ppmtopgm, pamditherbw or pamtopnm is missing";
  // Covers both packed rows and, with -norle, rows stored without run compression.
  for (const char* flags : {"", "-norle"}) {
    SCOPED_TRACE(std::string("pbmtomacp ") + flags);
    Picture picture = MakePicture(kPageWidth, kPageHeight, kBlack, kWhite);
    ASSERT_TRUE(WritePpm(Path("IN.PPM"), picture));
    // The picture is already black and white, so a plain threshold keeps each pixel where
    // dithering could move some. pamtopnm turns the PAM output into the PBM that pbmtomacp reads.
    // The status checked is that of the last command in the pipe.
    ASSERT_EQ(
        drivers_test::Run("cd '" + dir_.path +
                          "' && ppmtopgm IN.PPM | pamditherbw -threshold | pamtopnm | pbmtomacp " +
                          flags + " > NETPBM.MAC 2>/dev/null"),
        0);
    Picture decoded;
    ASSERT_EQ(CleanDecode(Path("NETPBM.MAC"), &decoded), kTsyeOk);
    ExpectSameColours(decoded, OnThePage(picture));
  }
}

TEST_F(MacTest, WhatItWritesMacptopbmReads) {
  if (!HaveTool("macptopbm")) GTEST_SKIP() << "netpbm's macptopbm is not installed";
  const struct {
    uint16_t options;
    // macptopbm has to be told to step over the 128-byte MacBinary header, which option 0x201
    // writes and 0x202 leaves out.
    const char* flags;
  } cases[] = {{0x202, ""}, {0x201, "-extraskip 128"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("macptopbm ") + c.flags);
    Picture picture = MakePicture(500, 650, kWhite, kBlack);
    ASSERT_EQ(Encode(kMacDriver, picture, 1, c.options, Path("OURS.MAC")), kTsyeOk);
    Rgb netpbm;
    ASSERT_TRUE(ToolDecode("macptopbm " + std::string(c.flags), Path("OURS.MAC"), Path("OURS.PBM"),
                           &netpbm));
    Rgb expected = OnThePage(picture);
    // The sizes are checked first so that the pixel vectors are compared row for row.
    ASSERT_EQ(netpbm.width, expected.width);
    ASSERT_EQ(netpbm.height, expected.height);
    EXPECT_EQ(netpbm.pixels, expected.pixels);
  }
}

// A named edit of the header bytes and the code Information must then return. The edits are
// lambdas without captures, which convert to plain function pointers.
struct HeaderCase {
  const char* what;
  void (*change)(std::vector<uint8_t>*);
  uint16_t information;
};

// Changes to the MacBinary header of a file the driver wrote.
TEST_F(MacTest, MacBinaryHeadersAreRecognisedAndChecked) {
  const HeaderCase cases[] = {
      {"MacBinary II as written", [](std::vector<uint8_t>*) {}, kTsyeOk},
      {"MacBinary I: no CRC, type PNTG",
       [](std::vector<uint8_t>* f) {
         // Clears the version bytes and the CRC, so the header has to be recognised without a
         // matching CRC, with its type still PNTG.
         for (int i = 122; i < 126; ++i) (*f)[i] = 0;
       },
       kTsyeOk},
      {"another type, good CRC",
       [](std::vector<uint8_t>* f) {
         (*f)[65] = '?';
         // The type no longer matches, so here the CRC is what identifies the header.
         SetCrc(f);
       },
       kTsyeOk},
      {"data fork longer than the file",
       [](std::vector<uint8_t>* f) {
         (*f)[83] = 0x01;
         // The top length byte is now 1, so the fork claims at least 16 MB. The valid CRC keeps
         // the header recognised, so the length is what fails.
         SetCrc(f);
       },
       kTsyeBadData},
      {"data fork shorter than a picture header",
       [](std::vector<uint8_t>* f) {
         (*f)[83] = (*f)[84] = (*f)[85] = 0;
         (*f)[86] = 100;
         // The fork is now 100 bytes long, less than the 512 bytes that come before the rows.
         SetCrc(f);
       },
       kTsyeBadData},
  };
  Picture picture = MakePicture(200, 100, kBlack, kWhite);
  std::string path = Path("HEADER.MAC");
  ASSERT_EQ(Encode(kMacDriver, picture, 1, 0x201, path), kTsyeOk);
  const std::vector<uint8_t> good = ReadBytes(path);
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = good;
    // Each case edits a fresh copy of the good file, so changes do not add up.
    c.change(&file);
    WriteBytes(path, file);
    Picture back;
    EXPECT_EQ(Information(kMacDriver, path, &back), c.information);
    if (c.information == kTsyeOk) {
      ASSERT_EQ(CleanDecode(path, &back), kTsyeOk);
      ExpectSameColours(back, OnThePage(picture));
    } else {
      EXPECT_NE(CleanDecode(path, &back), kTsyeOk);
    }
  }
}

// Rows of a run of 71 white bytes and a literal byte whose first four pixels are black; row 3
// of the bad file is a run of 73 instead.
std::vector<uint8_t> HandPackedFile(bool run_past_row_3) {
  // A zeroed 512-byte header, version word 0, with the packed rows right after it.
  std::vector<uint8_t> file(512, 0);
  for (int row = 0; row < kPageHeight; ++row) {
    if (row == 3 && run_past_row_3) {
      // In PackBits a count byte n above 128 repeats the next byte 257 - n times. 73 repeats are
      // one byte more than a row holds.
      file.insert(file.end(), {257 - 73, 0x00});
    } else {
      // 71 repeats of 00h, then a count byte of 0, which means one literal byte, F0h. Set bits are
      // black.
      file.insert(file.end(), {257 - 71, 0x00, 0x00, 0xF0});
    }
  }
  return file;
}

TEST_F(MacTest, RunsPastTheRowAreBadData) {
  Picture back;
  WriteBytes(Path("RUN.MAC"), HandPackedFile(true));
  EXPECT_EQ(CleanDecode(Path("RUN.MAC"), &back), kTsyeBadData);
  WriteBytes(Path("RUN.MAC"), HandPackedFile(false));
  ASSERT_EQ(CleanDecode(Path("RUN.MAC"), &back), kTsyeOk);
  // The literal byte covers pixels 568 to 575. Pixel 567 is the last of the run, 568 the first
  // black one, and 572 the first white one after the four black.
  EXPECT_EQ(back.Rgb(kPageWidth - 9, 3), kWhite);
  EXPECT_EQ(back.Rgb(kPageWidth - 8, 3), kBlack);
  EXPECT_EQ(back.Rgb(kPageWidth - 4, 3), kWhite);
}

TEST_F(MacTest, EveryCutOfAFileFailsCleanly) {
  Picture picture = MakePicture(40, 30, kBlack, kWhite);
  std::string path = Path("CUT.MAC");
  // Written without a MacBinary header, whose format pads the end of the file: a cut within
  // padding would take away no picture data, and the loop expects each shorter length to fail.
  ASSERT_EQ(Encode(kMacDriver, picture, 1, 0x202, path), kTsyeOk);
  const std::vector<uint8_t> whole = ReadBytes(path);
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE("first " + std::to_string(length) + " bytes");
    WriteBytes(path, std::vector<uint8_t>(whole.begin(), whole.begin() + length));
    Picture back;
    EXPECT_NE(CleanDecode(path, &back), kTsyeOk);
  }
}

TEST_F(MacTest, EscapeStopsTheRead) {
  Picture picture = MakePicture(60, 40, kBlack, kWhite);
  std::string path = Path("ESC.MAC");
  ASSERT_EQ(Encode(kMacDriver, picture, 1, 0x200, path), kTsyeOk);
  Rows rows;
  // The row sink asks to stop after three rows, so exactly three row numbers must have been
  // collected.
  rows.stop_after = 3;
  EXPECT_EQ(ReadRows(kMacDriver, path, &rows), kTsyeCancelled);
  // Shows that the header was accepted, so the cancel came from the rows and not from an early
  // failure.
  ASSERT_EQ(rows.information, kTsyeOk);
  EXPECT_EQ(rows.numbers.size(), 3u);
  EXPECT_EQ(Encode(kMacDriver, picture, 1, 0x200, path), kTsyeOk);  // the file was closed
}

TEST_F(MacTest, HostFailuresGiveTheirCodes) {
  Picture picture = MakePicture(60, 40, kBlack, kWhite);
  // The parent folder does not exist, so the output file cannot be created.
  EXPECT_EQ(Encode(kMacDriver, picture, 1, 0x200, "/nonexistent-folder/X/OUT.MAC"),
            kTsyeErrorCreating);
  Picture missing;
  EXPECT_EQ(Information(kMacDriver, Path("NOFILE.MAC"), &missing), kTsyeErrorOpening);
}

}  // namespace
