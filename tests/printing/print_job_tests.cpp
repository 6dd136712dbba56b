// The print jobs of the built-in printers and of a driver, run on the emulated PC with the
// build's TSYE.RES, their output read back by Ghostscript and by the tests' own decoders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "drivers/format_driver.h"
#include "imagestore/image_store.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "printing/postscript_header.h"
#include "printing/print_job.h"
#include "resources/printer_modules.h"
#include "tests/printing/print_checks.h"

namespace {

using print_test::ColourPalette;
using print_test::Dots;
using print_test::Grey;
using print_test::JobBench;
using print_test::Picture;

// Gives palette indices 0 to 15 for non-negative x and y. The product term makes the step along a
// row 7 + y, so rows differ in more than a shift. Pattern(2, 3) is (14 + 9 + 6) % 16 = 13.
int Pattern(int x, int y) { return (x * 7 + y * 3 + x * y) % 16; }

// The length comes from the iterators, so zero bytes in a job are kept and do not cut the text
// short.
std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// GoogleTest builds a new fixture object for each test, so a changed palette or a file left in the
// bench's directory does not reach the next test.
class PrintJob : public ::testing::Test {
 protected:
  JobBench bench;
  uint8_t palette[kPaletteBytes] = {};
  void SetUp() override { ColourPalette(palette); }
};

// --- LaserJet --------------------------------------------------------------------------------

TEST_F(PrintJob, LaserJetColourPictureIsTheDitheredPictureAtEachResolution) {
  const int width = 37, height = 19;  // not a multiple of 8: the last byte's spare bits
  Picture picture{print_test::MakePicture(width, height, 4, Pattern)};
  const int resolutions[] = {75, 100, 150, 300};
  for (int printer = 0; printer < 4; ++printer) {
    SCOPED_TRACE(printer);
    std::vector<uint8_t> out;
    // The 3 copies must come back as "&l3X" in the command list below.
    ASSERT_EQ(bench.Print(picture.buffer, palette, printer, nullptr, 3, &out), kTsyeOk);
    print_test::PclJob job;
    std::string error;
    ASSERT_TRUE(print_test::DecodePcl(out, &job, &error)) << error;
    // The whole vector is compared, so an extra, missing or reordered command fails too. DecodePcl
    // keeps row and plane data out of this list.
    EXPECT_EQ(job.commands,
              (std::vector<std::string>{"E", "*t" + std::to_string(resolutions[printer]) + "R",
                                        "*p20X", "*p20Y", "*r1A", "*r0B", "&l3X"}));
    EXPECT_TRUE(job.form_feed);
    ASSERT_EQ(job.rows.size(), static_cast<size_t>(height));
    // 37 pixels need 5 bytes, which leaves 3 spare bits at the end of each row.
    for (const auto& row : job.rows) ASSERT_EQ(row[0].size(), 5u);
    // Asking for 40 dots instead of 37 brings the spare bits into the comparison.
    Dots dots = print_test::PclPlane(job, 0, 40);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 40; ++x) {
        // A dot is ink, so it is expected where the dither does not give white. The test on x
        // comes first, so columns 37 to 39 must be without ink whatever Pattern would return
        // there.
        const bool dot = x < width && !print_test::DitherWhite(x, y, Grey(palette, Pattern(x, y)));
        ASSERT_EQ(dots.At(x, y), dot) << x << "," << y;
      }
  }
}

TEST_F(PrintJob, LaserJetEndsWithCopiesAndFormFeed) {
  Picture picture{print_test::MakePicture(8, 2, 1, [](int x, int) { return x & 1; })};
  std::vector<uint8_t> out;
  ASSERT_EQ(bench.Print(picture.buffer, palette, 3, nullptr, 42, &out), kTsyeOk);
  const std::string text = Text(out);
  // The last 11 bytes are 4 for the end of the raster, 6 for the copies command with its two
  // digits, and 1 for the form feed.
  EXPECT_EQ(text.substr(text.size() - 11), "\x1b*rB\x1b&l42X\x0c");
}

TEST_F(PrintJob, LaserJetOnePlanePictureIsSentInvertedWithoutDithering) {
  // The fixed seed gives the same bits in every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<int> bits(64 * 9);
  for (int& bit : bits) bit = static_cast<int>(random() & 1);
  Picture picture{
      print_test::MakePicture(64, 9, 1, [&](int x, int y) { return bits[y * 64 + x]; })};
  std::vector<uint8_t> out;
  ASSERT_EQ(bench.Print(picture.buffer, palette, 1, nullptr, 1, &out), kTsyeOk);
  print_test::PclJob job;
  std::string error;
  ASSERT_TRUE(print_test::DecodePcl(out, &job, &error)) << error;
  Dots dots = print_test::PclPlane(job, 0, 64);
  ASSERT_EQ(dots.height, 9);
  // A stored 0 must become ink and a stored 1 must stay blank. The palette plays no part in the
  // expected value.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(dots.At(x, y), bits[y * 64 + x] == 0) << x << "," << y;
}

TEST_F(PrintJob, AllWhiteColourPicturePrintsOneDotPerCellWhereTheMatrixIs63) {
  // With all entries white the luminance is 76 + 150 + 28 = 254, because each quotient is
  // truncated, and the grey map raises it to 255. Then 255 / 4 = 63, and the comparison T < 63
  // fails for a matrix value of 63, so that position still gets ink.
  for (uint8_t& byte : palette) byte = 255;
  Picture picture{print_test::MakePicture(24, 16, 4, [](int x, int y) { return (x + y) % 16; })};
  std::vector<uint8_t> out;
  ASSERT_EQ(bench.Print(picture.buffer, palette, 0, nullptr, 1, &out), kTsyeOk);
  print_test::PclJob job;
  std::string error;
  ASSERT_TRUE(print_test::DecodePcl(out, &job, &error)) << error;
  Dots dots = print_test::PclPlane(job, 0, 24);
  // The 24 x 16 picture covers 3 x 2 cells, so six dots are expected in all: at x = 7, 15 and 23
  // in rows 0 and 8.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x)
      EXPECT_EQ(dots.At(x, y), x % 8 == 7 && y % 8 == 0) << x << "," << y;
}

// --- PostScript ------------------------------------------------------------------------------

// The job rendered by Ghostscript at its resolution on a page just larger than the picture; the
// grey of each picture pixel's centre, as the header scales the pixels (1 / f points each).
void RenderedGreys(const std::vector<uint8_t>& job, const std::string& dir, int dpi, double f,
                   int width, int height, std::vector<std::vector<int>>* greys) {
  const std::string ps = dir + "/job.ps", png = dir + "/job.png";
  ASSERT_TRUE(e2e::WriteFile(ps, job));
  // The margin of 16 dots leaves room for the blank-page checks at the end, which look 2 dots past
  // the picture.
  const int page_width = width + 16, page_height = height + 16;
  // The size after -g is in device dots, and -dFIXEDMEDIA keeps the job from choosing another page
  // size, so the picture's place on the page can be worked out from the dots. Ghostscript's
  // messages go to gs.log beside the job.
  const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r" +
                              std::to_string(dpi) + " -g" + std::to_string(page_width) + "x" +
                              std::to_string(page_height) + " -dFIXEDMEDIA -sOutputFile=" + png +
                              " " + ps + " > " + dir + "/gs.log 2>&1";
  ASSERT_EQ(print_test::Shell(command), 0) << command;
  e2e::Screen screen;
  ASSERT_TRUE(e2e::ReadPng(png, &screen));
  ASSERT_EQ(screen.width, page_width);
  // A pixel is 1 / f points wide and a point is dpi / 72 dots. At 75 DPI with f = 1.04 this is 75
  // / 74.88, about 1.0016 dots, and at 100 DPI with 1.39 it is about 0.9992.
  const double dots_per_pixel = dpi / (72.0 * f);
  greys->assign(static_cast<size_t>(height), std::vector<int>(static_cast<size_t>(width)));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Sampling at the centre keeps the small scale error from reaching a neighbouring pixel: for
      // x = 44 at 75 DPI, 44.5 * 1.0016 is about 44.57, which truncates to dot 44.
      const int dx = static_cast<int>((x + 0.5) * dots_per_pixel);
      const int dy = static_cast<int>((y + 0.5) * dots_per_pixel);
      (*greys)[y][x] = static_cast<int>(screen.At(dx, dy) & 0xFF);
    }
  // Below and right of the picture the page is blank.
  EXPECT_EQ(screen.At(static_cast<int>(width * dots_per_pixel) + 2, 2) & 0xFF, 0xFFu);
  EXPECT_EQ(screen.At(2, static_cast<int>(height * dots_per_pixel) + 2) & 0xFF, 0xFFu);
}

TEST_F(PrintJob, PostScriptColourJobDrawsTheGreyLevelsAtTheTopLeftInEachResolution) {
  const int width = 45, height = 21;
  Picture picture{print_test::MakePicture(width, height, 4, Pattern)};
  const int resolutions[] = {75, 100, 150, 300};
  // Each divisor belongs to the resolution at the same index and is close to dpi / 72, so that one
  // pixel covers about one dot. RenderedGreys needs the matching pair to find the pixels.
  const double divisors[] = {1.04, 1.39, 2.08, 4.16};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(resolutions[i]);
    std::vector<uint8_t> out;
    // Printers 4 to 7 are the PostScript ones, in the order of the resolutions above.
    ASSERT_EQ(bench.Print(picture.buffer, palette, 4 + i, nullptr, 2, &out), kTsyeOk);
    // The copy count must be set back to 1 after the page, so that the 2 copies do not carry over
    // to what the interpreter prints next.
    EXPECT_NE(Text(out).find("/#copies 2 def\r\nshowpage\r\n/#copies 1 def\r\n"),
              std::string::npos);
    std::vector<std::vector<int>> greys;
    RenderedGreys(out, bench.Host(""), resolutions[i], divisors[i], width, height, &greys);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        ASSERT_NEAR(greys[y][x], Grey(palette, Pattern(x, y)), 1) << x << "," << y;
  }
}

TEST_F(PrintJob, PostScriptOnePlaneJobDrawsThePixelsAsStored) {
  const int width = 30, height = 12;
  // Runs of three equal pixels that swap from row to row, so a picture shifted, mirrored or
  // inverted does not match by chance.
  auto bit = [](int x, int y) { return (x / 3 + y) % 2; };
  Picture picture{print_test::MakePicture(width, height, 1, bit)};
  std::vector<uint8_t> out;
  ASSERT_EQ(bench.Print(picture.buffer, palette, 5, nullptr, 1, &out), kTsyeOk);
  std::vector<std::vector<int>> greys;
  RenderedGreys(out, bench.Host(""), 100, 1.39, width, height, &greys);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) ASSERT_EQ(greys[y][x], bit(x, y) ? 255 : 0) << x << "," << y;
}

TEST_F(PrintJob, PostScriptHexRowsBreakAfter32Values) {
  Picture picture{print_test::MakePicture(100, 2, 4, Pattern)};
  std::vector<uint8_t> out;
  ASSERT_EQ(bench.Print(picture.buffer, palette, 4, nullptr, 1, &out), kTsyeOk);
  const std::string text = Text(out);
  const size_t image = text.find("readhexstring pop} image");
  ASSERT_NE(image, std::string::npos);
  // The row data begins after the newline that ends the line with the image operator.
  size_t at = text.find('\n', image) + 1;
  std::vector<size_t> lengths;
  for (int line = 0; line < 4; ++line) {
    const size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    lengths.push_back(end - at);
    at = end + 2;
  }
  // 100 pixels at two hex digits each are three lines of 32 values and one of 4. The short fourth
  // line also shows that a row ends its line: otherwise the second row's values would fill it up
  // to 64 digits.
  EXPECT_EQ(lengths, (std::vector<size_t>{64, 64, 64, 8}));
}

TEST(PostScriptHeader, ConversionsMustFitTheSixArguments) {
  // Three integers, two reals and a text, taken in that order. The text is empty, so an accepted
  // %s adds nothing to the expected strings.
  const PostScriptArguments arguments = {{3, 24, 50}, {1.5, 2.25}, ""};
  struct Case {
    const char* pattern;
    const char* expected;  // null: refused
  };
  // Flags, widths, precisions and other number bases are accepted as long as the type fits: 24 as
  // %x is 18 and 50 as %X is 32. A pattern may use fewer conversions than there are arguments, and
  // %% uses up none.
  const Case cases[] = {
      {"%d %d %d %f %f %s|", "3 24 50 1.500000 2.250000 |"},
      {"%%!PS %05d %x %X %.1f %lg%s", "%!PS 00003 18 32 1.5 2.25"},
      {"%d only", "3 only"},
      {"%s %d %d %f %f %s", nullptr},     // a text where a number goes
      {"%d %d %d %d", nullptr},           // a number where a real goes
      {"%d %d %n", nullptr},              // a count written into memory
      {"%d %d %d %f %f %s %d", nullptr},  // more conversions than arguments
      {"%*d", nullptr},                   // a width taken from the arguments
      {"%ld", nullptr},                   // a long where an int goes
      {"%d %d %d %Lf", nullptr},          // a long double
      {"%d%", nullptr},                   // a conversion cut off
      {"%5000d", nullptr},                // longer than the buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The buffer is not initialised, so the empty string expected after a refusal must have been
    // written by the call itself.
    char out[kPostScriptHeaderBytes];
    const bool accepted = FormatPostScriptHeader(c.pattern, arguments, out, sizeof out);
    ASSERT_EQ(accepted, c.expected != nullptr);
    if (c.expected)
      EXPECT_STREQ(out, c.expected);
    else
      EXPECT_STREQ(out, "");
  }
  // A result of exactly the buffer (with its NUL) fits; one byte more does not.
  std::string fits(kPostScriptHeaderBytes - 2, 'x');
  char out[kPostScriptHeaderBytes];
  // The filler of size - 2 characters, the digit 3 and the NUL make exactly the buffer's size.
  EXPECT_TRUE(FormatPostScriptHeader((fits + "%d").c_str(), arguments, out, sizeof out));
  // Here the conversions add "324" instead of "3", which no longer fits beside the NUL.
  EXPECT_FALSE(
      FormatPostScriptHeader((fits + "%d%d").c_str(), {{3, 24, 50}, {0, 0}, ""}, out, sizeof out));
}

TEST_F(PrintJob, RefusedJobsSendNothing) {
  Picture picture{print_test::MakePicture(16, 4, 4, Pattern)};
  struct Case {
    const char* name;
    const char* type;
    uint32_t id;
    std::string data;  // empty: the resource removed
    int printer;
    uint16_t expected;
  };
  // A resource fault must be found before the first byte goes to the port. In the last case the
  // template itself is acceptable, so the missing driver alone decides the result.
  const Case cases[] = {
      {"a header template with %n", "PSHD", 2, "%d %d %n\r\n", 4, kTsyeNoMemory},
      {"a header template with %s for a number", "PSHD", 2, "%s\r\n", 7, kTsyeNoMemory},
      {"a header longer than its buffer", "PSHD", 2, "%4095d\r\n", 6, kTsyeNoMemory},
      {"no grey map, even for a LaserJet", "RMAP", 2, "", 0, kTsyeNoMemory},
      {"a grey map too short", "RMAP", 2, std::string(200, '\x80'), 0, kTsyeNoMemory},
      {"no header for colour pictures", "PSHD", 2, "", 0, kTsyeNoMemory},
      {"a driver mode without a driver", "PSHD", 2, "%d\r\n", 8, kTsyeBadDriver},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ReplaceResource changes the bench's copy of TSYE.RES, so each case starts from a new copy
    // and meets only its own fault.
    JobBench fresh;
    fresh.ReplaceResource(c.type, c.id, std::vector<uint8_t>(c.data.begin(), c.data.end()));
    std::vector<uint8_t> out;
    EXPECT_EQ(fresh.Print(picture.buffer, palette, c.printer, nullptr, 1, &out), c.expected);
    EXPECT_TRUE(out.empty()) << Text(out);
  }
}

// --- Driver jobs -------------------------------------------------------------------------------

struct Recorder {
  // The driver's entries are plain functions without a context argument, so they share one global
  // record. Each test resets it and sets `bytes` before printing.
  std::vector<std::string> calls;
  std::vector<uint16_t> start;  // width, height, bytes per row, planes, mode
  std::vector<std::vector<uint8_t>> data;
  uint32_t bytes = 0;     // of each call to entry 1
  int escape_after = -1;  // pushes Esc after this many calls to entry 1
};
Recorder recorder;

void RecordStart(uint16_t width, uint16_t height, uint16_t bytes_per_row, const uint8_t* settings,
                 const char* text, uint16_t planes, uint16_t mode) {
  recorder.calls.push_back("start");
  recorder.start = {width, height, bytes_per_row, planes, mode};
  EXPECT_EQ(std::memcmp(settings, "TSYe", 4), 0);
  EXPECT_STREQ(text, "");
}
void RecordRows(const uint8_t* data) {
  recorder.calls.push_back("rows");
  // Entry 1 receives a pointer without a length, so `bytes` must match the size of the band the
  // job hands over; a larger value would read past it. The copy keeps the data for checking after
  // the job.
  recorder.data.emplace_back(data, data + recorder.bytes);
  // The current band is already counted here, so a value of 5 pushes the key during the fifth
  // call. The default of -1 never equals a count. 0x011B is the BIOS key word for Esc: scan code 1
  // above ASCII 27.
  if (static_cast<int>(recorder.data.size()) == recorder.escape_after)
    keyboard::HostPushKey(0x011B);
}
void RecordFinish() { recorder.calls.push_back("finish"); }
void RecordEndPage(const char* text, uint16_t count) {
  recorder.calls.push_back(std::string("end page '") + text + "' " + std::to_string(count));
}
void RecordBind(const TsyePrinterHost*) {}

// The functions stand in the order of the driver's entries, counted from 0, so RecordRows is entry
// 1.
const TsyePrinterDriver kRecorder = {
    RecordStart, RecordRows, RecordFinish, RecordEndPage, RecordBind, "Recorder", nullptr, 0, 0, 0};

// The fields not set here are zero. The module can be returned by value because it points to the
// constant kRecorder, which lives as long as the program.
PrinterModule Driver(uint16_t rows_per_band, uint16_t colour, uint16_t max_dots) {
  PrinterModule module = {};
  module.header.rows_per_band = rows_per_band;
  module.header.colour = colour;
  module.header.max_dots = max_dots;
  module.driver = &kRecorder;
  return module;
}

TEST_F(PrintJob, DriverGetsBandsOfRowsWithTheLastOneFilledWhite) {
  std::mt19937 random(3);
  std::vector<int> bits(20 * 20);
  for (int& bit : bits) bit = static_cast<int>(random() & 1);
  Picture picture{
      print_test::MakePicture(20, 20, 1, [&](int x, int y) { return bits[y * 20 + x]; })};
  recorder = Recorder();
  // 20 pixels take 3 bytes a row, and a band has 8 rows.
  recorder.bytes = 8 * 3;
  PrinterModule driver = Driver(8, 2, 4);  // a colour capability means nothing for one plane
  std::vector<uint8_t> out;
  ASSERT_EQ(bench.Print(picture.buffer, palette, 9, &driver, 5, &out), kTsyeOk);
  // 20 rows in bands of 8 need three calls. The 5 copies asked for do not show in the calls: there
  // is one start, and the page ends with a count of 1.
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start", "rows", "rows", "rows",
                                                      "end page ' ' 1", "finish"}));
  // Printer 9 is the driver's mode 1, as the numbers from 8 on count its modes. The row is 3 bytes
  // although max_dots is 4, so that limit does not cut a one-plane picture.
  EXPECT_EQ(recorder.start, (std::vector<uint16_t>{20, 20, 3, 1, 1}));
  for (int band = 0; band < 3; ++band)
    for (int r = 0; r < 8; ++r) {
      const int y = 8 * band + r;
      for (int i = 0; i < 3; ++i) {
        const uint8_t byte = recorder.data[band][3 * r + i];
        if (y >= 20) {
          ASSERT_EQ(byte, 0xFF) << "row " << y << " past the picture is white";
          continue;
        }
        // The highest bit is the leftmost pixel. The third byte holds only 4 pixels, and its other
        // bits are left unchecked. Bits arrive as stored, with 1 for white, the reverse of the
        // LaserJet's dots.
        for (int b = 0; b < 8 && 8 * i + b < 20; ++b)
          ASSERT_EQ((byte >> (7 - b)) & 1, bits[y * 20 + 8 * i + b]) << "row " << y;
      }
    }
}

TEST_F(PrintJob, DriverGetsRowsOfRedGreenBlueOrDitheredBits) {
  const int width = 12, height = 3;
  Picture picture{print_test::MakePicture(width, height, 4, Pattern)};
  recorder = Recorder();
  recorder.bytes = 3 * width;
  PrinterModule colour = Driver(1, 2, 4);
  std::vector<uint8_t> out;
  ASSERT_EQ(bench.Print(picture.buffer, palette, 8, &colour, 1, &out), kTsyeOk);
  // For colour rows the start call reports 12 bytes per row, the width in pixels, while each row
  // carries 36 bytes of red, green and blue.
  EXPECT_EQ(recorder.start, (std::vector<uint16_t>{width, height, width, 4, 0}));
  ASSERT_EQ(recorder.data.size(), static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      ASSERT_EQ(std::memcmp(&recorder.data[y][3 * x], palette + 3 * Pattern(x, y), 3), 0);

  // One bit a pixel up to the driver's maximum dots; the bits beyond stay white.
  recorder = Recorder();
  recorder.bytes = 2;
  PrinterModule mono = Driver(1, 1, 10);
  ASSERT_EQ(bench.Print(picture.buffer, palette, 8, &mono, 1, &out), kTsyeOk);
  EXPECT_EQ(recorder.start, (std::vector<uint16_t>{width, height, 2, 4, 0}));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 16; ++x) {
      // The picture is 12 pixels wide but the driver takes 10 dots, so columns 10 and 11 must be
      // white whatever their colour, like the padding bits 12 to 15.
      const bool white = x >= 10 || print_test::DitherWhite(x, y, Grey(palette, Pattern(x, y)));
      ASSERT_EQ(((recorder.data[y][x / 8] >> (7 - x % 8)) & 1) == 1, white) << x << "," << y;
    }
}

TEST_F(PrintJob, EscBeforeTheLastRowStopsTheJobWithEachPrintersCancel) {
  const int height = 6;
  Picture picture{print_test::MakePicture(16, height, 4, Pattern)};
  // A driver: the Esc pushed while the next-to-last row is handed over.
  recorder = Recorder();
  recorder.bytes = 2;
  // The key arrives during the fifth of six rows, so the job must notice it before it hands over
  // the last one.
  recorder.escape_after = height - 1;
  PrinterModule driver = Driver(1, 0, 100);
  std::vector<uint8_t> out;
  EXPECT_EQ(bench.Print(picture.buffer, palette, 8, &driver, 1, &out), kTsyeCancelled);
  EXPECT_EQ(recorder.data.size(), static_cast<size_t>(height - 1));
  // A cancelled job still calls the driver's finish entry.
  EXPECT_EQ(recorder.calls.back(), "finish");
  // LaserJet and PostScript: Esc waiting from the start, no row goes out.
  keyboard::HostPushKey(0x011B);
  ASSERT_EQ(bench.Print(picture.buffer, palette, 2, nullptr, 1, &out), kTsyeCancelled);
  // After the raster start comes the reset ESC E, with no rows, copies command or form feed. The
  // literal is split because a hex escape would take the E as another digit.
  EXPECT_EQ(Text(out),
            "\x1b"
            "E\x1b*t150R\x1b*p20X\x1b*p20Y\x1b*r1A\x1b"
            "E");
  // The job before has used up its Esc, so this one needs a new key.
  keyboard::HostPushKey(0x011B);
  ASSERT_EQ(bench.Print(picture.buffer, palette, 6, nullptr, 1, &out), kTsyeCancelled);
  const std::string text = Text(out);
  EXPECT_EQ(text.find("showpage"), std::string::npos);
  // The job stops right after its header with the byte 3 sent twice, before any hex data.
  const std::string end = "readhexstring pop} image\n\x03\x03";
  ASSERT_GE(text.size(), end.size());
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST_F(PrintJob, PortThatNeverBecomesReadyEndsTheJobAsCancelled) {
  // More than a pipe holds, so that the job meets the command's end.
  Picture picture{print_test::MakePicture(640, 120, 4, Pattern)};
  struct Case {
    const char* name;
    std::string port;
  };
  // The leading bar makes the port a shell command that receives the job. At two hex digits a
  // pixel, 640 x 120 pixels are 153600 characters, more than the usual 64 KiB of a Linux pipe, so
  // the writes cannot all succeed unread.
  const Case cases[] = {
      {"a command that fails at once", "|exit 3"},
      {"a command that reads nothing and ends", "|head -c 10 > /dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("TSYE_LPT1", c.port.c_str(), 1);
    std::vector<uint8_t> out;
    EXPECT_EQ(bench.Print(picture.buffer, palette, 4, nullptr, 1, &out), kTsyeCancelled);
  }
}

TEST_F(PrintJob, AReaderThatIsSlowToStartGetsTheWholeJob) {
  // More than a pipe holds, for a command that reads nothing for five write time-outs (a
  // spooler still connecting): the job waits for it as for a busy printer.
  Picture picture{print_test::MakePicture(640, 120, 4, Pattern)};
  std::vector<uint8_t> expected, out;
  // This first run goes to the bench's ordinary port file and gives the bytes that the slow
  // command must receive.
  ASSERT_EQ(bench.Print(picture.buffer, palette, 4, nullptr, 1, &expected), kTsyeOk);
  printer::SetTimeouts({.write_ms = 200, .end_ms = 5000, .kill_ms = 1000});
  setenv("TSYE_LPT1", ("|sleep 1; cat > " + bench.Host("LPT1.OUT")).c_str(), 1);
  const uint16_t result = bench.Print(picture.buffer, palette, 4, nullptr, 1, &out);
  // The time-outs belong to the printer module and not to the bench, so they are set back before
  // the checks to keep them from later tests.
  printer::SetTimeouts({});
  EXPECT_EQ(result, kTsyeOk);
  // The sizes are compared on their own so that a failure shows how much of the job was lost.
  EXPECT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

TEST_F(PrintJob, EachJobReachesACommandOfItsOwn) {
  // A spooler takes a job when its input ends: every job starts the command afresh.
  const std::string folder = bench.Host("jobs");
  std::filesystem::create_directory(folder);
  // The shell runs mktemp each time the command starts, so the number of files in the folder is
  // the number of commands started.
  setenv("TSYE_LPT1", ("|cat > \"$(mktemp -p " + folder + " job.XXXXXX)\"").c_str(), 1);
  Picture picture{print_test::MakePicture(16, 3, 1, [](int x, int) { return x & 1; })};
  std::vector<uint8_t> out;
  ASSERT_EQ(bench.Print(picture.buffer, palette, 0, nullptr, 1, &out), kTsyeOk);
  ASSERT_EQ(bench.Print(picture.buffer, palette, 3, nullptr, 2, &out), kTsyeOk);
  std::vector<std::string> jobs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(e2e::ReadFile(entry.path().string(), &bytes));
    jobs.push_back(Text(bytes));
  }
  ASSERT_EQ(jobs.size(), 2u);
  for (const std::string& job : jobs) {
    // The directory lists its files in no fixed order, so both are checked for what any LaserJet
    // job has: the reset at the start and the form feed at the end. Together with the count of
    // two, this shows that the jobs were neither joined nor split.
    EXPECT_EQ(job.substr(0, 2),
              "\x1b"
              "E");
    EXPECT_EQ(job.back(), '\x0c');
  }
}

}  // namespace
