// The pure pieces of the documents: palette normalisation and the colour map, the nearest
// entry, the interface colours, row mapping, message texts, DOS dates and times, the option
// word and the creator text.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "documents/format_io.h"
#include "documents/get_info.h"
#include "documents/message_format.h"
#include "platform/vga.h"
#include "platform/video_bios.h"
#include "shell/config_block.h"
#include "tests/support/played_input.h"
#include "ui/interface_colours.h"
#include "ui/menu.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

// Builds a full-size palette with entry i at byte 3 * i. The entries not given are zero, which is
// black, so calls that take a count must pass the number of real entries.
std::vector<uint8_t> PaletteOf(const std::vector<Rgb>& entries) {
  std::vector<uint8_t> palette(kPaletteBytes, 0);
  for (size_t i = 0; i < entries.size(); ++i) std::memcpy(&palette[3 * i], entries[i].data(), 3);
  return palette;
}

Rgb Entry(const std::vector<uint8_t>& palette, int i) {
  return {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
}

constexpr Rgb kBlack = {0, 0, 0}, kWhite = {255, 255, 255}, kRed = {255, 0, 0}, kBlue = {0, 0, 255};
// The fixed greys that normalisation puts in entries 12 to 15 when the file has fewer than 16
// colours.
const Rgb kGreys[4] = {{64, 64, 64}, {128, 128, 128}, {182, 182, 182}, {255, 255, 255}};

TEST(NormalisePalette, FourColoursSortByBrightnessMapRepeatAndGetTheGreys) {
  std::vector<uint8_t> palette = PaletteOf({kWhite, kBlack, kRed, kBlue});
  uint8_t map[kPaletteEntries];
  NormalisePalette(palette.data(), 4, map);
  // Blue comes before red because it adds less to the brightness: with the usual weights of 30, 59
  // and 11 per cent, full blue is about 28 and full red about 76.
  const Rgb sorted[4] = {kBlack, kBlue, kRed, kWhite};
  // The four sorted colours fill entries 0 to 11 three times over, so entry 6 is sorted[2], red.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Entry(palette, i), sorted[i % 4]) << "entry " << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Entry(palette, 12 + i), kGreys[i]) << "entry " << 12 + i;
  // The map leads from a colour number in the file to its place after the sort: white was 0 and is
  // now 3, black was 1 and is now 0.
  const uint8_t expected_map[4] = {3, 0, 2, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(map[i], expected_map[i]) << "file colour " << i;
}

TEST(NormalisePalette, ExpansionForEveryDepth) {
  // A ramp given brightest first, so that the sort has work to do at every depth.
  for (int colours : {2, 4, 8, 16}) {
    SCOPED_TRACE(colours);
    std::vector<Rgb> entries;
    for (int i = 0; i < colours; ++i) {
      // The step shrinks with the number of colours so that the levels stay distinct and in range:
      // 250 and 130 for two colours, 250 down to 25 in steps of 15 for sixteen.
      const auto level = static_cast<uint8_t>(250 - i * (240 / colours));
      entries.push_back({level, level, level});
    }
    std::vector<uint8_t> palette = PaletteOf(entries);
    uint8_t map[kPaletteEntries];
    NormalisePalette(palette.data(), colours, map);
    for (int i = 0; i < colours; ++i) {
      // The ramp is in exactly the reverse order, so the sort has to turn it round: sorted entry 0
      // is the last one given, and file colour 0 maps to the last place.
      EXPECT_EQ(Entry(palette, i), entries[colours - 1 - i]) << "sorted entry " << i;
      EXPECT_EQ(map[i], colours - 1 - i) << "file colour " << i;
    }
    // Below 16 colours the copies stop at entry 12 to leave room for the greys. With 8 colours
    // only entries 8 to 11 are copies, of entries 0 to 3. With 16 colours the loop below has
    // nothing to check.
    const int copies_end = colours < 16 ? 12 : 16;
    for (int i = colours; i < copies_end; ++i)
      EXPECT_EQ(Entry(palette, i), Entry(palette, i % colours)) << "copy " << i;
    if (colours < 16) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(Entry(palette, 12 + i), kGreys[i]);
    }
  }
}

TEST(NormalisePalette, EqualBrightnessKeepsTheOrderAndDuplicatesMapToTheFirst) {
  // A grey of 151 (45 + 89 + 16) and pure green (150) are equally bright; the adjacent-swap
  // sort does not exchange equals, whichever comes first. A repeated colour maps to the first
  // of its copies.
  std::vector<uint8_t> palette = PaletteOf({kWhite, {151, 151, 151}, kWhite, {0, 255, 0}});
  uint8_t map[kPaletteEntries];
  NormalisePalette(palette.data(), 4, map);
  EXPECT_EQ(Entry(palette, 0), (Rgb{151, 151, 151}));
  EXPECT_EQ(Entry(palette, 1), (Rgb{0, 255, 0}));
  // The two whites sort to entries 2 and 3, and both file colours 0 and 2 map to entry 2. Entry 3
  // is in the palette but no file colour leads to it.
  const uint8_t expected_map[4] = {2, 0, 2, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(map[i], expected_map[i]) << "file colour " << i;
}

// These two colours are already in order, so neither entry moves and the map is the identity.
TEST(NormalisePalette, TheDefaultTwoColourRampIsBlackAndGrey128) {
  std::vector<uint8_t> palette = PaletteOf({{0, 0, 0}, {128, 128, 128}});
  uint8_t map[kPaletteEntries];
  NormalisePalette(palette.data(), 2, map);
  EXPECT_EQ(Entry(palette, 0), kBlack);
  EXPECT_EQ(Entry(palette, 1), (Rgb{128, 128, 128}));
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], 1);
}

// The distance is the sum of the squared differences weighted 3 for red, 4 for green and 2 for
// blue. The smallest wins, and between equals the lower index.
TEST(NearestPaletteEntry, DistanceWeightsTiesAndEarlyExactMatch) {
  struct Case {
    const char* name;
    std::vector<Rgb> entries;
    Rgb colour;
    int expected;
  };
  // In the last case (1, 1, 1) is only 3 + 4 + 2 = 9 away from black, so the search must go on
  // past a very close entry to reach the exact one.
  const Case cases[] = {
      {"two equal entries: the lower index", {kRed, kBlue, kBlue}, kBlue, 1},
      {"all black: index 0", {kBlack, kBlack, kBlack, kBlack}, kWhite, 0},
      // (10, 0, 0) is 3 * 100 = 300 from black; (0, 9, 0) is 4 * 81 = 324: red counts less.
      {"green weighs more than red", {{0, 9, 0}, {10, 0, 0}}, kBlack, 1},
      // (0, 0, 12) is 2 * 144 = 288 from black; (10, 0, 0) is 300: blue counts least.
      {"blue weighs least", {{10, 0, 0}, {0, 0, 12}}, kBlack, 1},
      {"an exact match", {kWhite, {1, 1, 1}, kBlack}, kBlack, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> palette = PaletteOf(c.entries);
    // The count is that of the entries given. The rest of the palette is black padding, which
    // would be an exact match in the cases that look for black.
    EXPECT_EQ(NearestPaletteEntry(c.colour[0], c.colour[1], c.colour[2], palette.data(),
                                  static_cast<int>(c.entries.size())),
              c.expected);
  }
}

TEST(InterfaceColours, ChosenFromThePaletteAndThePaletteShown) {
  toolkit_test::PowerOnScreen();
  InitMenuBar();
  struct Case {
    const char* name;
    std::vector<uint8_t> palette;
    std::array<int16_t, 5> roles;  // paper, ink, mid grey, light shade, dark shade
  };
  std::vector<uint8_t> ramp(kPaletteBytes);
  StartupPalette(ramp.data());
  std::vector<uint8_t> reversed(kPaletteBytes);
  // Entry i is the grey 255 - 17 * i, so entry 0 is white and entry 15 is black.
  for (int i = 0; i < 16; ++i) std::memset(&reversed[3 * i], 255 - 17 * i, 3);
  // The roles are palette indices and follow the colours: paper is at the white end and ink at the
  // black end, so 15 and 0 change places when the ramp is reversed. In an all-black palette no
  // entry is better than another and each role falls to index 0.
  const Case cases[] = {
      {"the start-up grey ramp", ramp, {15, 0, 8, 12, 4}},
      {"a ramp from white down to black", reversed, {0, 15, 7, 4, 11}},
      {"all black", std::vector<uint8_t>(kPaletteBytes, 0), {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChooseInterfaceColours(c.palette.data());
    for (int role = 0; role < 5; ++role) EXPECT_EQ(g_interface_colours[role], c.roles[role]);
    for (int i = 0; i < 16; ++i) {
      const video_bios::DacColour dac = video_bios::DacRegister(i);
      // The VGA DAC holds 6 bits for each component, so an 8-bit value loses its two lowest bits
      // and 255 becomes 63.
      EXPECT_EQ(dac.red, c.palette[3 * i] >> 2);
      EXPECT_EQ(dac.green, c.palette[3 * i + 1] >> 2);
      EXPECT_EQ(dac.blue, c.palette[3 * i + 2] >> 2);
      // Pixel values reach the DAC through the palette registers. They must be the identity, or
      // colour i would not show DAC entry i.
      EXPECT_EQ(video_bios::PaletteRegister(i), i);
    }
    EXPECT_EQ(vga::PixelAt(320, 240), c.roles[3]) << "the desktop in the light shade";
  }
}

// The row mapper against the plain per-pixel rule, for rows shorter and longer than its
// 128-pixel steps: every plane byte that holds a pixel of the row, padding bits included, is
// rewritten through the map; bytes past the row's are left alone.
TEST(RowMapper, EveryPixelOfEveryValueGoesThroughTheMap) {
  // The widest row, 300 pixels, uses 38 bytes in a plane, so at least 2 bytes of each plane lie
  // beyond the row.
  constexpr int kBytes = 40;  // room for bytes the rows below do not reach
  // A fixed seed makes each run use the same rows and maps, so a failure can be repeated.
  std::mt19937 random(7);
  for (int planes = 1; planes <= 4; ++planes) {
    const int colours = 1 << planes;
    uint8_t shuffled[kPaletteEntries], identity[kPaletteEntries];
    for (int i = 0; i < 16; ++i) identity[i] = shuffled[i] = static_cast<uint8_t>(i);
    // Only the first `colours` entries are shuffled, so a mapped value still fits in the planes at
    // hand.
    std::shuffle(shuffled, shuffled + colours, random);
    // With one plane this sends both colours to the same value, so the map need not be reversible.
    shuffled[0] = shuffled[colours - 1];  // and two colours mapped to one
    // The widths cover rows that end inside a byte (1, 7, 13, 33), exactly one step (128), one
    // step and 7 pixels (135), and two steps and 44 pixels (300).
    for (const uint8_t* map : {shuffled, identity})
      for (int width : {1, 7, 13, 33, 128, 135, 300}) {
        SCOPED_TRACE(testing::Message() << planes << " planes, width " << width);
        std::vector<uint8_t> row(static_cast<size_t>(planes) * kBytes);
        for (uint8_t& byte : row) byte = static_cast<uint8_t>(random());
        // Pixel x gets the value x for each x below `colours`. A bit is flipped only where the
        // random row differs from it, so the other pixels keep their random values.
        for (int x = 0; x < 32; ++x)  // every value in the first pixels, the rest at random
          for (int k = 0; k < planes; ++k)
            if (x < colours && ((x >> k) & 1) != ((row[k * kBytes + x / 8] >> (7 - x % 8)) & 1))
              row[k * kBytes + x / 8] ^= static_cast<uint8_t>(0x80 >> (x % 8));
        // Both buffers start with the same filler, so a byte written past the end of the row makes
        // them differ.
        std::vector<uint8_t> expected(row.size(), 0xAA);
        const int used = (width + 7) / 8;
        // Runs to the end of the last byte rather than to the width: 13 pixels use 2 bytes, so 16
        // pixels are expected to be mapped.
        for (int x = 0; x < 8 * used; ++x) {
          int index = 0;
          for (int k = 0; k < planes; ++k)
            index |= ((row[k * kBytes + x / 8] >> (7 - x % 8)) & 1) << k;
          for (int k = 0; k < planes; ++k) {
            uint8_t& byte = expected[k * kBytes + x / 8];
            // The filler is cleared at the first pixel of each byte, before the bits are ORed in.
            // Bytes that the loop does not reach keep it.
            if (x % 8 == 0) byte = 0;
            byte |= static_cast<uint8_t>(((map[index] >> k) & 1) << (7 - x % 8));
          }
        }
        std::vector<uint8_t> out(row.size(), 0xAA);
        RowMapper(map, planes).Map(row.data(), out.data(), width, kBytes);
        EXPECT_EQ(out, expected);
      }
  }
}

TEST(FormatMessage, ConversionsTakeTheGivenTextsAndNothingElse) {
  struct Case {
    const char* pattern;
    std::vector<const char*> texts;
    const char* expected;
  };
  // Flags, width, precision and conversion letter have no influence: each conversion takes the
  // next text as it stands. With one text for three %s, the second and third give nothing and
  // their spaces remain. %n is not a conversion here and is copied as it is.
  const Case cases[] = {
      {"File..............%s", {"PIC.PCX"}, "File..............PIC.PCX"},
      {"Packed size.......%lu bytes", {"1234"}, "Packed size.......1234 bytes"},
      {"Dimensions........%u by %u", {"640", "480"}, "Dimensions........640 by 480"},
      {"%4.4u and %-02d", {"a", "b"}, "a and b"},
      // A replaced slot with more conversions than texts, or none at all.
      {"%s %s %s %n", {"one"}, "one   %n"},
      {"100%% sure", {}, "100% sure"},
      {"trailing %", {"x"}, "trailing %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    char out[64];
    // The arguments are texts even for %u and %lu, so the caller turns its numbers into digits
    // first and a pattern cannot misread an argument.
    FormatMessage(out, sizeof out, c.pattern, c.texts.data(), static_cast<int>(c.texts.size()));
    EXPECT_STREQ(out, c.expected);
  }
  // Eight bytes hold seven characters and the terminator, so the text is cut after "a long " and
  // still ends properly.
  char small[8];
  const char* texts[] = {"a long text"};
  FormatMessage(small, sizeof small, "%s", texts, 1);
  EXPECT_STREQ(small, "a long ");
}

// Packs a date as a directory entry holds it: years since 1980 from bit 9 up, the month in bits 5
// to 8, the day in bits 0 to 4. January 1, 1992 is 12 << 9 | 1 << 5 | 1 = 0x1821. Seven bits of
// year end at 2107, the last year in the cases below.
uint16_t DosDate(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
// Hours start at bit 11 and minutes at bit 5. The low five bits, which hold the seconds in units
// of two, stay zero because the texts do not show them.
uint16_t DosTime(int hours, int minutes) {
  return static_cast<uint16_t>(hours << 11 | minutes << 5);
}

TEST(GetInfoTexts, DatesAndTimesFromTheDirectoryEntry) {
  struct Case {
    uint16_t date, time;
    const char* date_text;
    const char* time_text;
  };
  // Days and hours are written without a leading zero, minutes with two digits, so 23:07 becomes
  // 11:07pm.
  const Case cases[] = {
      {DosDate(1992, 1, 1), DosTime(0, 5), "Jan 1,1992", "12:05pm"},
      {DosDate(1980, 12, 31), DosTime(11, 59), "Dec 31,1980", "11:59am"},
      {DosDate(2024, 6, 15), DosTime(12, 0), "Jun 15,2024", "12:00pm"},
      {DosDate(2107, 2, 9), DosTime(23, 7), "Feb 9,2107", "11:07pm"},
      {DosDate(1995, 3, 4), DosTime(1, 30), "Mar 4,1995", "1:30am"},
  };
  for (const Case& c : cases) {
    char date[24], time[24];
    DosDateText(c.date, date, sizeof date);
    DosTimeText(c.time, time, sizeof time);
    EXPECT_STREQ(date, c.date_text);
    EXPECT_STREQ(time, c.time_text);
  }
}

TEST(WriteOptionWord, OneSettingsFieldByCapabilityAndAlways200h) {
  const ConfigBlock saved = g_config;
  // The four settings have no bits in common, either with each other or with 0x200, so the
  // expected word shows which one was taken.
  g_config.macbinary_option = 2;
  g_config.iff_option = 1;
  g_config.tiff_option = 0x10;
  g_config.gif_option = 0x1000;
  struct Case {
    uint16_t capabilities;
    uint16_t expected;
  };
  // Where several capabilities are set, one setting wins and the others are left out, in the order
  // 0x10, 0x40, 0x20, 0x400. For 0x20 | 0x400 the word is 0x200 | 0x10 = 0x210, without the 0x1000
  // of the GIF setting.
  const Case cases[] = {
      {0, 0x200},      {0x10, 0x202},        {0x40, 0x201},        {0x20, 0x210},
      {0x400, 0x1200}, {0x10 | 0x40, 0x202}, {0x40 | 0x20, 0x201}, {0x20 | 0x400, 0x210},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WriteOptionWord(c.capabilities), c.expected) << c.capabilities;
  // These tests have no fixture to restore the global configuration, so each one that changes it
  // puts it back itself.
  g_config = saved;
}

TEST(CreatorText, ProductVersionDigitsAndRevisionCharacter) {
  char text[kTsyeInfoCreatorSize];
  BuildCreatorText(text);
  // This relies on the configuration the program starts with, so a test that ran earlier must not
  // leave its own version numbers behind.
  EXPECT_STREQ(text, "Tessary 16 1.0e");
  const ConfigBlock saved = g_config;
  g_config.version_major = 2;
  g_config.version_minor = 3;
  // The revision character is the low byte, 0x61, which is the letter a. The 0x01 above it must
  // not show in the text.
  g_config.revision = 0x0161;
  BuildCreatorText(text);
  EXPECT_STREQ(text, "Tessary 16 2.3a");
  g_config = saved;
}

}  // namespace
