// The printer-driver modules as the build packed them into TSYEPDR.RES, installed as the
// configurator installs one and run as print jobs; their output read back by the tests' own
// decoders and by poppler. And the header checks of the module loader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drivers/format_driver.h"
#include "imagestore/image_store.h"
#include "platform/keyboard.h"
#include "platform/little_endian.h"
#include "printing/print_dialog.h"
#include "printing/print_job.h"
#include "resources/printer_modules.h"
#include "shell/program_state.h"
#include "tests/printing/print_checks.h"

namespace {

using print_test::ColourPalette;
using print_test::Dots;
using print_test::Grey;
using print_test::JobBench;
using print_test::Picture;

// Gives a colour index from 0 to 15 that varies both along and down the picture, so a swapped axis
// or shifted row shows. At (10, 6) it is (50 + 18 + 15) % 16 = 3.
int Pattern(int x, int y) { return (x * 5 + y * 3 + x * y / 4) % 16; }

// The data of the "PDRV" entry with this id in the build's TSYEPDR.RES.
std::vector<uint8_t> LibraryEntry(uint32_t id) {
  std::vector<uint8_t> file;
  EXPECT_TRUE(e2e::ReadFile(e2e::DistDir() + "/TSYEPDR.RES", &file));
  // The 16-bit entry count lies at 73 and the first entry follows it at 75. An entry is a ten-byte
  // head (type at 0, id at 4, data length at 8) and then its data.
  size_t at = 75;
  // The second condition ends the walk before a head that would reach past the end of the file,
  // whatever the count says.
  for (int i = 0; i < Get16(file.data() + 73) && at + 10 <= file.size(); ++i) {
    const uint16_t length = Get16(file.data() + at + 8);
    if (std::memcmp(file.data() + at, "PDRV", 4) == 0 && Get32(file.data() + at + 4) == id)
      return std::vector<uint8_t>(file.begin() + static_cast<long>(at) + 10,
                                  file.begin() + static_cast<long>(at) + 10 + length);
    at += 10u + length;
  }
  return {};
}

// Gives each test its own bench and palette and room for one loaded module. A test that assigns
// `module` leaves it to TearDown to release.
class PrinterModules : public ::testing::Test {
 protected:
  JobBench bench;
  uint8_t palette[kPaletteBytes] = {};
  PrinterModule* module = nullptr;
  void SetUp() override { ColourPalette(palette); }
  void TearDown() override { module = ReleasePrinterModule(module); }
  // The library's driver installed as "PDRV" 0 and loaded; its printer list.
  std::vector<std::string> Install(uint32_t id) {
    bench.ReplaceResource("PDRV", 0, LibraryEntry(id));
    // The module of an earlier call is released before its pointer is overwritten; the dot-matrix
    // test installs two drivers in turn.
    ReleasePrinterModule(module);
    module = LoadPrinterModule(g_resource_file, PrinterHostServices());
    EXPECT_NE(module, nullptr);
    char list[kPrinterListSize][kPrinterNameBytes];
    const int entries = BuildPrinterList(module, list);
    return std::vector<std::string>(list + kBuiltInPrinters, list + entries);
  }
};

TEST_F(PrinterModules, DotMatrixDriversPrintTheDitheredPictureInBands) {
  struct Case {
    uint32_t id;
    std::vector<std::string> modes;
    int pins;
    int bands;  // for 20 rows
  };
  // Twenty rows need three bands of 8 pins (8 + 8 + 4) or one band of 24.
  const Case cases[] = {
      {0, {"9-pin 60 x 72 DPI", "9-pin 120 x 72 DPI", "9-pin 240 x 72 DPI"}, 8, 3},
      {1,
       {"24-pin 60 x 180 DPI", "24-pin 120 x 180 DPI", "24-pin 180 DPI", "24-pin 360 x 180 DPI"},
       24,
       1},
  };
  const int width = 50, height = 20;
  Picture colour{print_test::MakePicture(width, height, 4, Pattern)};
  Picture mono{print_test::MakePicture(width, height, 1, [](int x, int y) { return (x ^ y) & 1; })};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(Install(c.id), c.modes);
    for (int mode = 0; mode < static_cast<int>(c.modes.size()); ++mode) {
      for (bool one_plane : {false, true}) {
        std::vector<uint8_t> out;
        // A driver's modes follow the eight built-in printers, so printer 8 is its first mode.
        ASSERT_EQ(bench.Print(one_plane ? mono.buffer : colour.buffer, palette, 8 + mode, module, 1,
                              &out),
                  kTsyeOk);
        Dots dots;
        int bands = 0;
        std::string error;
        ASSERT_TRUE(print_test::DecodeEscp(out, c.pins, &dots, &bands, &error)) << error;
        EXPECT_EQ(bands, c.bands);
        EXPECT_EQ(dots.width, width);
        // Both layouts reach to 24 rows, four more than the picture has; rows from 20 on keep
        // `dot` false and must come out blank.
        for (int y = 0; y < dots.height; ++y)
          for (int x = 0; x < width; ++x) {
            bool dot = false;
            // In one plane a 0 bit prints a dot whatever the palette says: at (3, 1) the bit is (3
            // ^ 1) & 1 = 0, a dot; at (2, 1) it is 1, none. In colour, the grey of the palette
            // entry goes through the dither for that position.
            if (y < height)
              dot = one_plane ? ((x ^ y) & 1) == 0
                              : !print_test::DitherWhite(x, y, Grey(palette, Pattern(x, y)));
            ASSERT_EQ(dots.At(x, y), dot) << "mode " << mode << " at " << x << "," << y;
          }
      }
    }
  }
}

TEST_F(PrinterModules, InkjetDriverPrintsCyanMagentaYellowPlanesOfTheColours) {
  ASSERT_EQ(Install(2), (std::vector<std::string>{"Colour inkjet 75 DPI", "Colour inkjet 150 DPI",
                                                  "Colour inkjet 300 DPI"}));
  const int width = 41, height = 11;
  Picture picture{print_test::MakePicture(width, height, 4, Pattern)};
  std::vector<uint8_t> out;
  // Printer 9 is the second entry of the list above, 150 DPI, which is why the commands hold
  // "*t150R".
  ASSERT_EQ(bench.Print(picture.buffer, palette, 9, module, 1, &out), kTsyeOk);
  print_test::PclJob job;
  std::string error;
  ASSERT_TRUE(print_test::DecodePcl(out, &job, &error)) << error;
  EXPECT_EQ(job.commands, (std::vector<std::string>{"E", "*t150R", "*r41S", "*r-3U", "*r1A", "*b0M",
                                                    "*r0C", "E"}));
  ASSERT_EQ(job.rows.size(), static_cast<size_t>(height));
  for (int plane = 0; plane < 3; ++plane) {
    Dots dots = print_test::PclPlane(job, plane, width);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Plane 0, cyan, is made from red, magenta from green and yellow from blue, since each ink
        // takes away its opposite colour: the darker the channel, the more dots. Pixel (1, 0) has
        // index 5, so its magenta plane reads palette[16].
        const int channel = palette[3 * Pattern(x, y) + plane];
        ASSERT_EQ(dots.At(x, y), !print_test::DitherWhite(x, y, channel))
            << "plane " << plane << " at " << x << "," << y;
      }
  }
}

// Renders the PDF at the very resolution it was written for, which gives one pixel for each dot of
// the picture, so the page can be compared pixel by pixel without scaling.
TEST_F(PrinterModules, PdfDriverWritesAPageThatRendersToThePicturesColours) {
  ASSERT_EQ(Install(3),
            (std::vector<std::string>{"PDF 75 DPI", "PDF 100 DPI", "PDF 150 DPI", "PDF 300 DPI"}));
  const int width = 50, height = 25;
  Picture colour{print_test::MakePicture(width, height, 4, Pattern)};
  Picture mono{
      print_test::MakePicture(width, height, 1, [](int x, int y) { return (x / 2 + y) & 1; })};
  const int resolutions[] = {75, 100, 150, 300};
  for (int mode = 0; mode < 4; ++mode) {
    for (bool one_plane : {false, true}) {
      SCOPED_TRACE(std::to_string(resolutions[mode]) + (one_plane ? " one plane" : " colour"));
      std::vector<uint8_t> out;
      ASSERT_EQ(
          bench.Print(one_plane ? mono.buffer : colour.buffer, palette, 8 + mode, module, 1, &out),
          kTsyeOk);
      const std::string pdf = bench.Host("job.pdf");
      ASSERT_TRUE(e2e::WriteFile(pdf, out));
      // Poppler reads the file's structure strictly (it complains of a wrong table or length);
      // Ghostscript renders the page without smoothing the image.
      ASSERT_EQ(print_test::Shell("pdfinfo " + pdf + " > /dev/null 2> " + bench.Host("errors.txt")),
                0);
      std::vector<uint8_t> errors;
      e2e::ReadFile(bench.Host("errors.txt"), &errors);
      // pdfinfo can complain about the structure and still exit with 0, so its error output has to
      // be empty too.
      EXPECT_TRUE(errors.empty()) << std::string(errors.begin(), errors.end());
      const std::string render = bench.Host("page");
      ASSERT_EQ(print_test::Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r" +
                                  std::to_string(resolutions[mode]) + " -sOutputFile=" + render +
                                  ".png " + pdf + " > /dev/null 2>&1"),
                0);
      e2e::Screen page;
      ASSERT_TRUE(e2e::ReadPng(render + ".png", &page));
      ASSERT_EQ(page.width, width);
      ASSERT_EQ(page.height, height);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          uint32_t expected = 0;
          if (one_plane) {
            expected = (x / 2 + y) & 1 ? 0xFFFFFF : 0;
          } else {
            const uint8_t* rgb = palette + 3 * Pattern(x, y);
            expected = static_cast<uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
          }
          // Channels are compared one by one, each with a tolerance of 2. As whole numbers
          // 0x010000 and 0x00FFFF differ by only 1, though their green and blue are far apart.
          for (int shift : {16, 8, 0})
            ASSERT_NEAR(static_cast<int>(page.At(x, y) >> shift & 0xFF),
                        static_cast<int>(expected >> shift & 0xFF), 2)
                << x << "," << y;
        }
    }
  }
}

TEST_F(PrinterModules, PdfOfACancelledJobIsStillAWholeFileWithTheRestWhite) {
  Install(3);
  Picture picture{print_test::MakePicture(16, 8, 4, [](int, int) { return 0; })};
  // 0x011B is Esc as the PC keyboard reports it, scan code 01 and character 1B. It is pushed
  // before the job starts, so the job finds it waiting.
  keyboard::HostPushKey(0x011B);
  std::vector<uint8_t> out;
  ASSERT_EQ(bench.Print(picture.buffer, palette, 8, module, 1, &out), kTsyeCancelled);
  ASSERT_TRUE(e2e::WriteFile(bench.Host("cancelled.pdf"), out));
  // Printer 8 is the 75 DPI mode, hence -r 75. With -singlefile the output is named cancelled.png,
  // with no page number added.
  ASSERT_EQ(print_test::Shell("pdftoppm -r 75 -png -singlefile " + bench.Host("cancelled.pdf") +
                              " " + bench.Host("cancelled")),
            0);
  e2e::Screen page;
  ASSERT_TRUE(e2e::ReadPng(bench.Host("cancelled.png"), &page));
  ASSERT_EQ(page.width, 16);
  for (uint32_t pixel : page.pixels) ASSERT_EQ(pixel, 0xFFFFFFu);
}

// --- The header of a module image ----------------------------------------------------------------

std::vector<uint8_t> Image(const char* name, const std::vector<std::string>& modes,
                           uint16_t rows_per_band = 1) {
  std::vector<uint8_t> image(kTsyePrinterHeaderSize + 16, 0);
  Put16(image.data() + kTsyePrinterRowsPerBand, rows_per_band);
  std::memcpy(image.data() + kTsyePrinterName, name, std::strlen(name) + 1);
  // With no modes the list offset stays 0, which stands for "no list".
  if (modes.empty()) return image;
  // Each mode is one byte and then its zero-terminated name, back to back from 128: "a" and "b"
  // give 2A 61 00 2A 62 00. The name and the modes have to fit into the image, which does not
  // grow.
  size_t at = 128;
  Put16(image.data() + kTsyePrinterModeList, static_cast<uint16_t>(at));
  for (const std::string& mode : modes) {
    image[at++] = 0x2A;
    std::memcpy(image.data() + at, mode.c_str(), mode.size() + 1);
    at += mode.size() + 1;
  }
  return image;
}

// The list has room for sixteen entries, so beside the eight built-in printers a driver gets at
// most eight. Names are cut to leave room for the terminating zero: the long one here becomes "A
// mode name of thirty l".
TEST(PrinterHeader, ModeNamesFillTheListUpToSixteenEntriesCutTo23Characters) {
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) ten.push_back("Mode " + std::to_string(i));
  const std::string long_name = "A mode name of thirty letters.";  // 30 characters
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    std::vector<std::string> expected;  // the entries after the built-in eight
  };
  const Case cases[] = {
      {"ten modes give eight entries", Image("Ten", ten),
       std::vector<std::string>(ten.begin(), ten.begin() + 8)},
      {"a long mode name is cut",
       Image("Long", {long_name, "Short"}),
       {long_name.substr(0, 23), "Short"}},
      {"no list: the driver's name", Image("Plain printer", {}), {"Plain printer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrinterModule module = {};
    // The module is put together by hand around an image that still belongs to the case's vector,
    // so it is not released.
    module.image = const_cast<uint8_t*>(c.image.data());
    module.image_length = static_cast<uint32_t>(c.image.size());
    char list[kPrinterListSize][kPrinterNameBytes];
    const int entries = BuildPrinterList(&module, list);
    EXPECT_EQ(std::vector<std::string>(list, list + kBuiltInPrinters)[7], "PostScript 300 DPI");
    EXPECT_EQ(std::vector<std::string>(list + kBuiltInPrinters, list + entries), c.expected);
  }
}

// Both readers of the header must agree on each image: where ReadPrinterHeader refuses it,
// PrinterModeNames finds no names.
TEST(PrinterHeader, ImagesThatLieAreRefused) {
  std::vector<uint8_t> unterminated = Image("x", {});
  // The name fills the header to its last byte. A zero does follow in the 16 extra bytes, so a
  // search for the end that is bounded by the image instead of the header would accept it.
  std::memset(unterminated.data() + kTsyePrinterName, 'n',
              kTsyePrinterHeaderSize - kTsyePrinterName);
  std::vector<uint8_t> list_past_header = Image("x", {"a"});
  std::memset(list_past_header.data() + 129, 'm', kTsyePrinterHeaderSize - 129);
  std::vector<uint8_t> list_offset_outside = Image("x", {"a"});
  // Four bytes past the header is still inside the image, so the offset has to be measured against
  // the header's size.
  Put16(list_offset_outside.data() + kTsyePrinterModeList, kTsyePrinterHeaderSize + 4);
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    bool accepted;
  };
  const Case cases[] = {
      {"control: a good image", Image("Good", {"a", "b"}, 8), true},
      {"shorter than the header", std::vector<uint8_t>(kTsyePrinterHeaderSize - 1, 0), false},
      {"a name without its end", unterminated, false},
      {"a mode list running past the header", list_past_header, false},
      {"a mode list outside the header", list_offset_outside, false},
      {"no rows a band", Image("Zero", {}, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrinterHeader header;
    EXPECT_EQ(ReadPrinterHeader(c.image.data(), static_cast<uint32_t>(c.image.size()), &header),
              c.accepted);
    char names[8][kPrinterNameBytes];
    EXPECT_EQ(PrinterModeNames(c.image.data(), static_cast<uint32_t>(c.image.size()), names, 8) > 0,
              c.accepted);
  }
}

// Puts one broken entry after another in the place of "PDRV" 0 and expects null, then loads the
// good one from the same place to show that the setup was not to blame.
TEST_F(PrinterModules, EntriesThatAreNoModuleLoadNothing) {
  EXPECT_EQ(LoadPrinterModule(g_resource_file, PrinterHostServices()), nullptr)
      << "the build's TSYE.RES holds no driver until one is installed";
  std::vector<uint8_t> good = LibraryEntry(0);
  ASSERT_FALSE(good.empty());
  std::vector<uint8_t> wrong_magic = good;
  wrong_magic[7] = 'X';
  std::vector<uint8_t> no_code = good;
  no_code.resize(8 + kTsyePrinterHeaderSize + 64);
  std::vector<uint8_t> damaged = good;  // the digest no longer matches the code
  // Flipping all bits changes each byte whatever its value, which writing a fixed value might not
  // do.
  for (size_t i = good.size() / 2; i < good.size() / 2 + 64; ++i) damaged[i] ^= 0xFF;
  struct Case {
    const char* name;
    std::vector<uint8_t> entry;
  };
  const Case cases[] = {
      {"no entry", {}},
      {"a wrong magic", wrong_magic},
      {"a body that is no shared object", no_code},
      {"64 bytes of its code changed", damaged},
      {"the magic alone", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench.ReplaceResource("PDRV", 0, c.entry);
    EXPECT_EQ(LoadPrinterModule(g_resource_file, PrinterHostServices()), nullptr);
  }
  bench.ReplaceResource("PDRV", 0, good);
  module = LoadPrinterModule(g_resource_file, PrinterHostServices());
  EXPECT_NE(module, nullptr) << "control: the packed module loads";
}

// The tests' PCL decoder on what netpbm's pbmtolj writes: the decoder reads a job of an
// independent writer back to its bitmap.
TEST(PclDecoder, ReadsBackPbmtoljOutput) {
  e2e::TempDir dir;
  // 37 dots fill four bytes and five bits of a fifth, so the decoder also has to leave the padding
  // bits out.
  const int width = 37, height = 13;
  std::string pbm = "P1\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  auto dot = [](int x, int y) { return (x * x + 3 * y) % 5 == 0; };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pbm += dot(x, y) ? "1 " : "0 ";
    pbm += "\n";
  }
  ASSERT_TRUE(e2e::WriteFile(dir.File("in.pbm"), std::vector<uint8_t>(pbm.begin(), pbm.end())));
  ASSERT_EQ(print_test::Shell("pbmtolj -resolution 150 " + dir.File("in.pbm") + " > " +
                              dir.File("out.pcl") + " 2>/dev/null"),
            0);
  std::vector<uint8_t> job_bytes;
  ASSERT_TRUE(e2e::ReadFile(dir.File("out.pcl"), &job_bytes));
  print_test::PclJob job;
  std::string error;
  ASSERT_TRUE(print_test::DecodePcl(job_bytes, &job, &error)) << error;
  Dots dots = print_test::PclPlane(job, 0, width);
  ASSERT_EQ(dots.height, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) ASSERT_EQ(dots.At(x, y), dot(x, y)) << x << "," << y;
}

}  // namespace
