// Pictures written by other programs (ImageMagick, netpbm, libtiff's tools) during the test, each
// opened by its own driver: 8-bit palette files of few colours open with the fewest planes that
// hold them and the picture's own colours, and one of 17 colours is refused; the TIFF forms
// other programs write (tiles, Deflate, CCITT Group 3 and 4) open with the right pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/bmp/bmp_driver.h"
#include "drivers/lbm/lbm_driver.h"
#include "drivers/pcx/pcx_driver.h"
#include "drivers/png/png_driver.h"
#include "drivers/tif/tif_driver.h"
#include "tests/support/driver_checks.h"
#include "tests/support/program_runner.h"

namespace {

using namespace drivers_test;

// A picture of `colours` distinct colours (at most 17), every one used, in bands with noise.
Picture ColourPicture(int width, int height, int colours) {
  Picture picture = BandedPicture(width, height, 4, 11u + static_cast<uint32_t>(colours), 25);
  for (size_t i = 0; i < picture.indices.size(); ++i)
    picture.indices[i] = static_cast<uint8_t>(
        i < static_cast<size_t>(colours) ? i : picture.indices[i] * 7u % colours);
  // A seventeenth colour beside the sixteen.
  picture.palette[3 * 16] = 0x80;
  picture.palette[3 * 16 + 1] = 0x40;
  picture.palette[3 * 16 + 2] = 0xC0;
  return picture;
}

// ImageMagick's own convert, not a stand-in of the same name.
bool HaveImageMagick() { return HaveTool("convert") && HaveTool("identify"); }

// The program a command starts with is installed.
bool HaveToolOf(const std::string& command) {
  std::string program = command.substr(0, command.find(' '));
  return program == "convert" ? HaveImageMagick() : HaveTool(program);
}

// Runs `command` with IN and OUT replaced by the quoted paths.
bool RunWith(std::string command, const std::string& in, const std::string& out) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"IN", in}, {"OUT", out}}) {
    size_t at = command.find(key);
    if (at == std::string::npos) return false;
    command.replace(at, key.size(), "'" + value + "'");
  }
  return Run(command + " 2>/dev/null") == 0;
}

struct ToolFile {
  const char* name;
  const char* command;  // IN: a PPM of the picture, OUT: the file to open
  const TsyeFormatDriver* driver;
};
void PrintTo(const ToolFile& file, std::ostream* out) { *out << file.command; }

const ToolFile kEightBitFiles[] = {
    {"ImageMagickPcx", "convert IN -type Palette PCX:OUT", &kPcxDriver},
    {"NetpbmPcx", "ppmtopcx -8bit IN > OUT", &kPcxDriver},
    {"ImageMagickPng8", "convert IN -define png:bit-depth=8 PNG8:OUT", &kPngDriver},
    {"ImageMagickBmpRle8", "convert IN -type Palette -compress RLE BMP3:OUT", &kBmpDriver},
    {"NetpbmBmp", "ppmtobmp -bpp=8 IN > OUT", &kBmpDriver},
    {"NetpbmTiff", "pnmtotiff IN > OUT", &kTifDriver},
    {"NetpbmIlbm5Planes", "ppmtoilbm -fixplanes 5 IN > OUT", &kLbmDriver},
};

class EightBitFile : public ::testing::TestWithParam<ToolFile> {};

// 3, 16 and 17 colours: two planes, four planes, refused (the information reports 8 bits).
TEST_P(EightBitFile, OpensWithTheFewestPlanesOrIsRefused) {
  const ToolFile& file = GetParam();
  if (!HaveToolOf(file.command)) GTEST_SKIP() << "the tool is not installed (setup.sh installs it)";
  e2e::TempDir dir;
  for (auto [colours, bits] : {std::pair{3, 2}, {16, 4}, {17, 0}}) {
    SCOPED_TRACE(std::to_string(colours) + " colours");
    Picture source = ColourPicture(61, 23, colours);
    std::string ppm = dir.File("SOURCE.PPM");
    std::string path = dir.File(std::string("TOOL.") + file.driver->extension);
    ASSERT_TRUE(WritePpm(ppm, source));
    ASSERT_TRUE(RunWith(file.command, ppm, path)) << file.command;
    Bind(*file.driver);
    Picture opened;
    uint16_t result = CleanDecode(*file.driver, path, &opened);
    if (bits == 0) {
      EXPECT_EQ(result, kTsyeTooManyColours);
      EXPECT_GT(opened.bits_per_pixel, 4);
      continue;
    }
    ASSERT_EQ(result, kTsyeOk);
    EXPECT_EQ(opened.bits_per_pixel, bits);
    ExpectSameColours(opened, Colours(source));
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, EightBitFile, ::testing::ValuesIn(kEightBitFiles),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The TIFF forms: a picture written plain by pnmtotiff (from a PBM for the 1-bit forms), turned
// into each form by tiffcp or written in it directly.
struct TiffForm {
  const char* name;
  int colours;          // 2: through a PBM, as the bilevel codings need
  const char* command;  // IN is the plain TIFF (or the PBM), OUT the file to open
};
void PrintTo(const TiffForm& form, std::ostream* out) { *out << form.command; }

const TiffForm kTiffForms[] = {
    {"Tiles", 16, "tiffcp -t -w 16 -l 32 IN OUT"},
    {"TilesPackBits", 16, "tiffcp -t -w 32 -l 16 -c packbits IN OUT"},
    {"Deflate", 16, "tiffcp -c zip IN OUT"},
    {"DeflateTiles", 16, "tiffcp -t -c zip IN OUT"},
    {"DeflateStrips", 16, "tiffcp -c zip -r 5 IN OUT"},
    {"DeflateEightBit", 5, "tiffcp -c zip IN OUT"},
    {"DeflateDifferenced", 5, "tiffcp -c zip:2 IN OUT"},
    {"LzwDifferenced", 5, "tiffcp -c lzw:2 IN OUT"},
    {"TilesEightBitDifferenced", 5, "tiffcp -t -c zip:2 IN OUT"},
    {"LzwTiles", 16, "tiffcp -t -c lzw IN OUT"},
    {"Group3", 2, "tiffcp -c g3 IN OUT"},
    {"Group3TwoDimensional", 2, "tiffcp -c g3:2d IN OUT"},
    {"Group3Filled", 2, "tiffcp -c g3:2d:fill IN OUT"},
    {"Group4", 2, "tiffcp -c g4 IN OUT"},
    {"Group4Strips", 2, "tiffcp -c g4 -r 7 IN OUT"},
    {"Group4Tiles", 2, "tiffcp -t -c g4 IN OUT"},
    {"Group3LsbFirst", 2, "tiffcp -c g3:2d -f lsb2msb IN OUT"},
    {"Group4BigEndian", 2, "tiffcp -B -c g4 IN OUT"},
    {"NetpbmGroup3", 2, "pnmtotiff -g3 IN > OUT"},
    {"NetpbmGroup4", 2, "pnmtotiff -g4 IN > OUT"},
    {"NetpbmDeflate", 16, "pnmtotiff -flate IN > OUT"},
    {"ImageMagickDeflate", 16, "convert IN -type Palette -compress zip TIFF:OUT"},
    {"ImageMagickGroup4", 2, "convert IN -monochrome -compress Group4 TIFF:OUT"},
    {"ImageMagickFax", 2, "convert IN -monochrome -compress Fax TIFF:OUT"},
};

class TiffFormFile : public ::testing::TestWithParam<TiffForm> {};

TEST_P(TiffFormFile, OpensWithThePicturesPixels) {
  const TiffForm& form = GetParam();
  if (!HaveToolOf(form.command) || !HaveTool("pnmtotiff") || !HaveTool("pgmtopbm"))
    GTEST_SKIP() << "the tools are not installed (setup.sh installs them)";
  e2e::TempDir dir;
  // Wide enough for long runs, odd sizes for the edges of tiles and rows.
  Picture source =
      form.colours == 2 ? BandedPicture(203, 77, 1, 5, 10) : ColourPicture(203, 77, form.colours);
  if (form.colours == 2) {  // black and white, as a PBM gives them
    source.palette.assign(768, 0);
    source.palette[0] = source.palette[1] = source.palette[2] = 255;
  }
  std::string ppm = dir.File("SOURCE.PPM");
  std::string plain = dir.File("PLAIN.TIF");
  std::string path = dir.File("FORM.TIF");
  ASSERT_TRUE(WritePpm(ppm, source));
  std::string input = ppm;
  bool image_magick = std::string(form.command).rfind("convert", 0) == 0;
  if (form.colours == 2 && !image_magick) {
    input = dir.File("SOURCE.PBM");
    ASSERT_EQ(drivers_test::Run("ppmtopgm '" + ppm + "' | pgmtopbm -threshold > '" + input + "'"),
              0);
  }
  if (std::string(form.command).rfind("tiffcp", 0) == 0) {
    ASSERT_EQ(drivers_test::Run("pnmtotiff '" + input + "' > '" + plain + "' 2>/dev/null"), 0);
    input = plain;
  }
  ASSERT_TRUE(RunWith(form.command, input, path)) << form.command;
  Bind(kTifDriver);
  Picture opened;
  ASSERT_EQ(CleanDecode(kTifDriver, path, &opened), kTsyeOk);
  ExpectSameColours(opened, Colours(source));
}

INSTANTIATE_TEST_SUITE_P(Tools, TiffFormFile, ::testing::ValuesIn(kTiffForms),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
