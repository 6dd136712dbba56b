// Every driver against every other: each sample file is recognised by its own format's driver
// and refused by the others, and a 16-colour picture saved through each writer opens again
// with the same pixels and palette.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/bmp/bmp_driver.h"
#include "drivers/gif/gif_driver.h"
#include "drivers/lbm/lbm_driver.h"
#include "drivers/mac/mac_driver.h"
#include "drivers/pcx/pcx_driver.h"
#include "drivers/png/png_driver.h"
#include "drivers/tif/tif_driver.h"
#include "tests/support/corpus.h"
#include "tests/support/driver_harness.h"
#include "tests/support/program_runner.h"

namespace {

using namespace drivers_test;

// The driver's address doubles as the format's identity: the tests compare these pointers to tell
// a format from the others and to single out the Mac driver.
struct Format {
  const char* folder;
  const TsyeFormatDriver* driver;
};

const Format kFormats[] = {
    {"pcx", &kPcxDriver}, {"gif", &kGifDriver}, {"lbm", &kLbmDriver}, {"tif", &kTifDriver},
    {"mac", &kMacDriver}, {"bmp", &kBmpDriver}, {"png", &kPngDriver},
};

TEST(FormatMatrix, EachSampleBelongsToItsOwnFormatOnly) {
  // Only the pcx folder is probed. If another format's folder turned out empty, its inner loop
  // would simply run no checks.
  if (Corpus("pcx").empty()) TSYE_CORPUS_MISSING() << "no sample corpus beside the project";
  for (const Format& own : kFormats) {
    for (const CorpusFile& file : Corpus(own.folder)) {
      // A damaged sample may be refused by its own driver too, so it could not show which format
      // it belongs to.
      if (file.kind != "valid") continue;
      SCOPED_TRACE(file.path);
      for (const Format& other : kFormats) {
        Bind(*other.driver);
        Picture picture;
        // Zero means the driver took the file. For a foreign driver any other value will do, so
        // the test does not fix which error it gives.
        uint16_t result = Information(*other.driver, file.path, &picture);
        if (other.driver == own.driver) {
          EXPECT_EQ(result, 0) << "its own driver, " << other.folder;
        } else {
          EXPECT_NE(result, 0) << "taken by the " << other.folder << " driver";
        }
      }
    }
  }
}

// The picture every writer gets: all 16 colours in a pattern, the EGA palette.
Picture SixteenColours(int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.bits_per_pixel = 4;
  picture.indices.resize(static_cast<size_t>(width) * height);
  // The product term keeps one row from being just a shifted copy of another, and the mask keeps
  // values in 0 to 15. At x = 10, y = 3 the sum is 30 + 15 + 4 = 49, which gives 1.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.indices[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>((3 * x + 5 * y + x * y / 7) & 15);
  const uint8_t levels[4] = {0, 85, 170, 255};
  // Bits 2, 1 and 0 switch red, green and blue on at level 170, and bit 3 raises all three
  // channels by one step of 85. Colour 12 is thus 255, 85, 85.
  for (int i = 0; i < 16; ++i) {
    int intensity = i & 8 ? 1 : 0;
    picture.palette.push_back(levels[(i & 4 ? 2 : 0) + intensity]);
    picture.palette.push_back(levels[(i & 2 ? 2 : 0) + intensity]);
    picture.palette.push_back(levels[(i & 1 ? 2 : 0) + intensity]);
  }
  // Black fills the other 240 entries, so the palette holds 256 triples, although only 16 are in
  // use.
  picture.palette.resize(3 * 256, 0);
  return picture;
}

TEST(FormatMatrix, EveryWriterRoundTripsSixteenColours) {
  e2e::TempDir dir;
  Picture original = SixteenColours(104, 37);
  for (const Format& format : kFormats) {
    if (format.driver == &kMacDriver) continue;  // one-bit pages only: its own tests cover it
    SCOPED_TRACE(format.folder);
    Bind(*format.driver);
    std::string path = dir.File(std::string("ROUND.") + format.driver->extension);
    // A failed ASSERT leaves the whole test, so the formats later in the table are then not tried.
    ASSERT_EQ(Encode(*format.driver, original, 4, kTsyeOptionAlways, path), 0);
    Picture read;
    ASSERT_EQ(Decode(*format.driver, path, &read), 0);
    ASSERT_EQ(read.width, original.width);
    ASSERT_EQ(read.height, original.height);
    EXPECT_EQ(read.bits_per_pixel, 4);
    // Colours are compared, not indices, so a format may come back with its palette in another
    // order.
    for (int y = 0; y < original.height; ++y)
      for (int x = 0; x < original.width; ++x)
        ASSERT_EQ(read.Rgb(x, y), original.Rgb(x, y)) << x << "," << y;
  }
}

}  // namespace
