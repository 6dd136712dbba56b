// The GIF driver: the sample corpus, round trips, netpbm both ways, the LZW decoder's edge
// cases on streams built here, the write options, and the entries' clean-up on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "drivers/gif/gif_driver.h"
#include "tests/support/driver_checks.h"

namespace {

using drivers_test::BandedPicture;
using drivers_test::ExpectSameColours;
using drivers_test::ledger;
using drivers_test::Picture;
using drivers_test::ReadBytes;

// --- Building GIF files here --------------------------------------------------------------

// Codes and their widths, packed least significant bit first.
struct Codes {
  std::vector<std::pair<int, int>> list;
  void Add(int code, int width) { list.push_back({code, width}); }
  // Each code is placed above the bits still waiting, and whole bytes leave from the bottom. Codes
  // 4, 1, 2 of 3 bits give 4 + 8 + 128 = 0x8C and one bit left over. At most 7 bits wait when a
  // code arrives, so a 12-bit code fits easily in the 32-bit store.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (auto [code, width] : list) {
      bits |= static_cast<uint32_t>(code) << count;
      count += width;
      while (count >= 8) {
        out.push_back(static_cast<uint8_t>(bits));
        bits >>= 8;
        count -= 8;
      }
    }
    // The last byte is filled up with zero bits, which a decoder that runs past the end of the
    // codes would read as more codes.
    if (count > 0) out.push_back(static_cast<uint8_t>(bits));
    return out;
  }
};

// A plain LZW encoder (a map from prefix code and value to code), independent of the driver's:
// clears when the table is full unless told to go on with the full table.
std::vector<uint8_t> Lzw(const std::vector<uint8_t>& pixels, int code_size, bool clear_when_full) {
  // Pixels must not be empty: the last string is written after the loop, and without a pixel there
  // is none. Values below `clear` stand for themselves, `clear + 1` is the end code, and strings
  // are numbered from `clear + 2`.
  const int clear = 1 << code_size;
  Codes codes;
  std::map<std::pair<int, int>, int> table;
  int next = clear + 2;
  // A code goes out with enough bits for the highest code the decoder may have defined.
  auto width = [&](int highest) {
    // With code size 2, codes up to 7 take 3 bits and 8 is the first to need 4. The width stops at
    // 12, the most that GIF allows.
    int w = code_size + 1;
    while ((1 << w) <= highest && w < 12) ++w;
    return w;
  };
  codes.Add(clear, code_size + 1);
  int current = -1;
  for (uint8_t value : pixels) {
    // This holds for the first pixel only. From then on `current` is the code of the longest
    // string matched so far.
    if (current < 0) {
      current = value;
      continue;
    }
    auto found = table.find({current, value});
    if (found != table.end()) {
      current = found->second;
      continue;
    }
    // The decoder defines its strings one code later than this encoder, so `next - 1` is the entry
    // it is about to define when it reads this code. The width must cover that entry because the
    // code may be that very one.
    codes.Add(current, width(next - 1));
    // Code 4095 is the last entry. With clearing turned off nothing more is added after it, and
    // the codes stay 12 bits wide to the end.
    if (next < 4096) {
      table[{current, value}] = next++;
    } else if (clear_when_full) {
      // The clear code still belongs to the full table and so takes 12 bits; the codes after it
      // start again at `code_size + 1`. The pixel in hand is not lost, since it becomes `current`
      // below.
      codes.Add(clear, 12);
      table.clear();
      next = clear + 2;
    }
    current = value;
  }
  codes.Add(current, width(next - 1));
  // Reading the last string makes the decoder define one more entry, so the end code is measured
  // by `next`, not `next - 1`. For pixels 1, 2, 3 at code size 2, the 3 goes out in 3 bits, the
  // decoder then defines code 7, and the end code takes 4 bits.
  codes.Add(clear + 1, width(next < 4096 ? next : 4095));
  return codes.Bytes();
}

// The parts of a one-image file; the data is split into sub-blocks of `block_size` bytes.
struct GifParts {
  std::string signature = "GIF89a";
  int width = 1, height = 1;
  int global_bits = 0;  // 0: no global colour table
  int local_bits = 0;   // 0: no local colour table
  bool interlaced = false;
  std::vector<uint8_t> extensions;  // blocks between the global table and the image
  int code_size = 2;
  std::vector<uint8_t> data;
  size_t block_size = 255;
  bool terminator = true;
  std::vector<uint8_t> after;  // after the image's block terminator, before the trailer
  bool trailer = true;
};

// 2^bits colours: kMixedColours in turn, each further sixteen made different from the first.
uint32_t TableColour(int i, uint32_t seed) {
  return drivers_test::kMixedColours[(static_cast<uint32_t>(i) + seed) % 16] ^
         static_cast<uint32_t>(i / 16) * 0x030303u;
}

int Brightness(const std::vector<uint8_t>& palette, int i) {
  // Each product is cut to a whole number before the sum, so white comes to 76 + 150 + 28 = 254.
  // Adding first and dividing once could rank two close colours the other way round.
  const uint8_t* c = &palette[3 * static_cast<size_t>(i)];
  return c[0] * 30 / 100 + c[1] * 59 / 100 + c[2] * 11 / 100;
}

// The same size and the same colour at every pixel, and the table reported darkest first, as
// the program orders it (so that its colour map is the identity and the rows are stored as
// they come).
void ExpectSamePicture(const Picture& expected, const Picture& actual) {
  drivers_test::ExpectSameColours(actual, drivers_test::Colours(expected));
  // Neighbouring pairs are enough to prove the whole table sorted. Equal brightness is allowed, so
  // the order of two such colours is left open.
  for (int i = 1; i < 1 << actual.bits_per_pixel; ++i)
    EXPECT_LE(Brightness(actual.palette, i - 1), Brightness(actual.palette, i)) << i;
}

// The seed shifts the start within the mixed colours. The local table uses 5 and the global one 0,
// so the two differ from the first entry on.
void PutTable(std::vector<uint8_t>* out, int bits, uint32_t seed) {
  for (int i = 0; i < (1 << bits); ++i) {
    uint32_t c = TableColour(i, seed);
    out->insert(out->end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                             static_cast<uint8_t>(c)});
  }
}

// Writes a length byte before each piece but not the zero that ends the chain, which callers add
// or leave out on purpose. The size must be 1 to 255: the length has a single byte, and with 0 the
// loop would not advance. 600 bytes at 255 become pieces of 255, 255 and 90.
void PutSubBlocks(std::vector<uint8_t>* out, const std::vector<uint8_t>& data, size_t size) {
  for (size_t at = 0; at < data.size(); at += size) {
    size_t n = std::min(size, data.size() - at);
    out->push_back(static_cast<uint8_t>(n));
    out->insert(out->end(), data.begin() + static_cast<long>(at),
                data.begin() + static_cast<long>(at + n));
  }
}

// Nothing is checked here, so the tests can also build files with a zero width, a wrong signature
// or an impossible code size. Only the low byte of the code size and the low 16 bits of the
// dimensions are stored.
std::vector<uint8_t> BuildGif(const GifParts& g) {
  std::vector<uint8_t> out(g.signature.begin(), g.signature.end());
  auto put16 = [&](int v) {
    out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
  };
  put16(g.width);
  put16(g.height);
  // Bit 7 announces the colour table and the low three bits hold its size less one: 4 bits, 16
  // colours, give 0x83. The background index and the aspect ratio that follow are zero.
  out.push_back(static_cast<uint8_t>(g.global_bits ? 0x80 | (g.global_bits - 1) : 0));
  out.insert(out.end(), {0, 0});
  if (g.global_bits) PutTable(&out, g.global_bits, 0);
  out.insert(out.end(), g.extensions.begin(), g.extensions.end());
  // The image descriptor starts here. The image sits at 0, 0 and has the size of the screen, so
  // one width and one height serve both.
  out.push_back(0x2C);
  put16(0);
  put16(0);
  put16(g.width);
  put16(g.height);
  // This packs like the screen's byte, with 0x40 added for interlacing: a two-colour local table
  // in an interlaced image gives 0xC0.
  out.push_back(static_cast<uint8_t>((g.local_bits ? 0x80 | (g.local_bits - 1) : 0) |
                                     (g.interlaced ? 0x40 : 0)));
  if (g.local_bits) PutTable(&out, g.local_bits, 5);
  out.push_back(static_cast<uint8_t>(g.code_size));
  PutSubBlocks(&out, g.data, g.block_size);
  if (g.terminator) out.push_back(0);
  out.insert(out.end(), g.after.begin(), g.after.end());
  if (g.trailer) out.push_back(0x3B);
  return out;
}

// The pixels of `p` in the order an interlaced image stores its rows.
std::vector<uint8_t> StreamOrder(const Picture& p, bool interlaced) {
  std::vector<uint8_t> out;
  auto row = [&](int y) {
    out.insert(out.end(), p.indices.begin() + static_cast<long>(y) * p.width,
               p.indices.begin() + static_cast<long>(y + 1) * p.width);
  };
  if (!interlaced) {
    for (int y = 0; y < p.height; ++y) row(y);
  } else {
    // The passes take rows 0, 8, ... then 4, 12, ... then 2, 6, ... and last the odd ones. Nine
    // rows are stored as 0, 8, 4, 2, 6, 1, 3, 5, 7. In a low picture a pass can be empty, as its
    // start is then past the last row.
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < p.height; y += step[pass]) row(y);
  }
  return out;
}

// Every test ends with every file closed and every far-heap block released.
class GifTest : public drivers_test::DriverTest {
 protected:
  GifTest() : DriverTest(kGifDriver, true) {}
};

// --- The corpus ---------------------------------------------------------------------------

class GifCorpusTest : public GifTest,
                      public ::testing::WithParamInterface<drivers_test::CorpusFile> {};

TEST_P(GifCorpusTest, BehavesAsListed) {
  const drivers_test::CorpusFile& file = GetParam();
  SCOPED_TRACE(file.path + " (" + file.notes + ")");
  drivers_test::ExpectAsListed(kGifDriver, file);
}

INSTANTIATE_TEST_SUITE_P(Corpus, GifCorpusTest, ::testing::ValuesIn(drivers_test::Corpus("gif")),
                         drivers_test::CorpusName);
// With no samples beside the project the suite has no instances, which GoogleTest would otherwise
// report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GifCorpusTest);

// --- Round trips and the write options ----------------------------------------------------

struct RoundTrip {
  int width, height, planes;
  // Bit 0x1000 asks for GIF87a. Without it the file is a GIF89a, whether or not 0x200 is set.
  uint16_t options;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
  *os << c.width << " x " << c.height << ", " << c.planes << " planes, options " << std::hex
      << c.options;
}

class GifRoundTripTest : public GifTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(GifRoundTripTest, SavedPictureOpensWithItsPixelsAndPalette) {
  const RoundTrip& c = GetParam();
  // The seed depends on width and depth, so a failing case gives the same picture again when it is
  // run alone.
  Picture original = BandedPicture(c.width, c.height, c.planes, 7u * c.width + c.planes);
  ASSERT_EQ(drivers_test::Encode(kGifDriver, original, c.planes, c.options, Path("ROUND.GIF")),
            kTsyeOk);
  Picture back;
  ASSERT_EQ(CleanDecode(Path("ROUND.GIF"), &back), kTsyeOk);
  EXPECT_EQ(back.bits_per_pixel, c.planes);
  ExpectSamePicture(original, back);
  // The table holds the palette's first 2^planes colours, in brightness order.
  std::vector<uint32_t> saved_colours, read_colours;
  // Comparing pixels says nothing about colours that no pixel uses, so the tables are compared as
  // well. Both lists are sorted first, since the driver reorders the entries.
  for (int i = 0; i < 1 << c.planes; ++i) {
    saved_colours.push_back(static_cast<uint32_t>(original.palette[3 * i] << 16 |
                                                  original.palette[3 * i + 1] << 8 |
                                                  original.palette[3 * i + 2]));
    read_colours.push_back(static_cast<uint32_t>(
        back.palette[3 * i] << 16 | back.palette[3 * i + 1] << 8 | back.palette[3 * i + 2]));
  }
  std::sort(saved_colours.begin(), saved_colours.end());
  std::sort(read_colours.begin(), read_colours.end());
  EXPECT_EQ(read_colours, saved_colours);
}

// Every depth from one to four planes has widths that are no multiple of 8, down to a single
// pixel. At four planes there is also 640, which divides evenly, and 4099, a row longer than 4096
// pixels.
INSTANTIATE_TEST_SUITE_P(
    Depths, GifRoundTripTest,
    ::testing::Values(RoundTrip{1, 1, 1, 0x200}, RoundTrip{17, 5, 1, 0x200},
                      RoundTrip{123, 103, 1, 0x1200}, RoundTrip{2, 1, 2, 0x200},
                      RoundTrip{123, 103, 2, 0x200}, RoundTrip{9, 3, 3, 0x1200},
                      RoundTrip{123, 103, 3, 0x200}, RoundTrip{1, 1, 4, 0x1200},
                      RoundTrip{17, 5, 4, 0x200}, RoundTrip{640, 480, 4, 0x200},
                      RoundTrip{640, 480, 4, 0x1200}, RoundTrip{4099, 2, 4, 0x200}));

// The blocks of a file: the signature, then (introducer, label) for each block, to check what a
// write put in.
struct Layout {
  std::string signature;
  int global_table_bits = 0;
  int code_size = 0;
  std::vector<std::string> comments;
  std::vector<uint8_t> image_data;  // the sub-blocks' bytes
  std::vector<int> blocks;          // introducers (0x21 extension, 0x2C image, 0x3B trailer)
  // Stays 0 when no trailer is reached, so comparing it with the file size catches a missing
  // trailer as well as bytes left after it.
  size_t end = 0;                   // bytes up to and including the trailer
};

// Follows the lengths in the file as they stand, so it needs a complete file, such as the driver
// has just written. Below the 13 bytes of signature and screen descriptor it returns an empty
// layout.
Layout ReadLayout(const std::vector<uint8_t>& f) {
  Layout l;
  if (f.size() < 13) return l;
  l.signature.assign(f.begin(), f.begin() + 6);
  size_t at = 13;
  if (f[10] & 0x80) {
    l.global_table_bits = (f[10] & 7) + 1;
    // Three bytes for each of 2^bits colours: a 4-bit table takes 3 << 4 = 48, so the first block
    // starts at byte 61.
    at += 3u << l.global_table_bits;
  }
  // The argument is generic because comments are gathered in a string and image data in a byte
  // vector. It leaves `at` behind the zero that ends the chain, on the next block's introducer.
  auto skip_blocks = [&](auto* data) {
    while (at < f.size() && f[at] != 0) {
      data->insert(data->end(), f.begin() + static_cast<long>(at) + 1,
                   f.begin() + static_cast<long>(at) + 1 + f[at]);
      at += 1u + f[at];
    }
    ++at;
  };
  while (at < f.size()) {
    int introducer = f[at++];
    l.blocks.push_back(introducer);
    if (introducer == 0x3B) {
      l.end = at;
      break;
    }
    if (introducer == 0x21) {
      int label = f[at++];
      std::string text;
      // The text is gathered for any extension, as that is also the way past it. It is kept only
      // if the label is that of a comment.
      skip_blocks(&text);
      if (label == 0xFE) l.comments.push_back(text);
    } else if (introducer == 0x2C) {
      // The descriptor has four 16-bit fields after its introducer, so the packed byte is the
      // ninth. A local table, if there is one, lies between it and the code size.
      uint8_t packed = f[at + 8];
      at += 9;
      if (packed & 0x80) at += 3u << ((packed & 7) + 1);
      l.code_size = f[at++];
      skip_blocks(&l.image_data);
    } else {
      // An introducer it does not know ends the walk but stays in the list, and `end` remains 0.
      break;
    }
  }
  return l;
}

// Walks LZW codes as every decoder reads them (a code widens once the next free code reaches
// the width's limit) and says whether they hold exactly `pixels` pixels and then the end code.
bool EndsWithTheEndCode(const std::vector<uint8_t>& data, int code_size, size_t pixels) {
  const int clear = 1 << code_size;
  int next = clear + 2, width = code_size + 1, previous = -1;
  std::vector<size_t> length(4096, 1);
  size_t bit = 0, count = 0;
  for (;;) {
    // The data ran out before an end code was met.
    if (bit + width > data.size() * 8) return false;
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= (data[bit / 8] >> (bit % 8) & 1) << i;
    if (code == clear) {
      next = clear + 2;
      width = code_size + 1;
      previous = -1;
      continue;
    }
    // The count must match exactly, and the byte holding the end code's last bit must be the last
    // one. `bit` has already moved past the code, so rounding it up to bytes gives the length in
    // use.
    if (code == clear + 1) return count == pixels && data.size() == (bit + 7) / 8;
    if (previous < 0) {
      // The first code after a clear must be a plain value, since no string is defined yet. The
      // clear and end codes have been dealt with above.
      if (code > clear) return false;
      count += 1;
    } else {
      if (code > next) return false;
      // A code equal to `next` names the string being defined right now: the previous one plus one
      // value. A code above it cannot be known yet and was refused.
      count += code == next ? length[previous] + 1 : length[code];
      if (next < 4096) {
        length[next] = length[previous] + 1;
        // At code size 2, defining code 7 brings `next` to 8, and the following code is read with
        // 4 bits. Once 4096 is reached nothing more is defined and the width stays at 12.
        if (++next == 1 << width && width < 12) ++width;
      }
    }
    previous = code;
    if (count > pixels) return false;
  }
}

TEST_F(GifTest, TheImageDataEndsWithTheEndCodeAtTheWidthTheDecoderHasReached) {
  std::vector<Picture> pictures;
  // Rows that grow a pixel at a time make the end code fall before, on and after a change of
  // width. At code size 4 the first free code is 18, and the codes widen from 5 to 6 bits when 32
  // is reached, fourteen definitions later.
  for (int width = 1; width <= 80; ++width) pictures.push_back(BandedPicture(width, 1, 1, width));
  for (int width = 1; width <= 80; ++width) pictures.push_back(BandedPicture(width, 1, 4, width));
  pictures.push_back(BandedPicture(640, 480, 4, 1, 100));
  pictures.push_back(BandedPicture(640, 480, 2, 2, 0));
  for (const Picture& picture : pictures) {
    SCOPED_TRACE(std::to_string(picture.width) + " x " + std::to_string(picture.height) + ", " +
                 std::to_string(picture.bits_per_pixel) + " planes");
    ASSERT_EQ(
        drivers_test::Encode(kGifDriver, picture, picture.bits_per_pixel, 0x200, Path("END.GIF")),
        kTsyeOk);
    Layout layout = ReadLayout(ReadBytes(Path("END.GIF")));
    EXPECT_TRUE(EndsWithTheEndCode(layout.image_data, layout.code_size,
                                   static_cast<size_t>(picture.width) * picture.height));
  }
}

TEST_F(GifTest, WritesGif89aByDefaultAndGif87aWhenAskedWithATableOfTwoToThePlanes) {
  struct Case {
    uint16_t options;
    int planes;
    const char* signature;
    int table_bits, code_size;
  };
  // The colour table has one bit per plane, but the code size stops at 2, the least that GIF
  // allows. One plane therefore pairs a two-colour table with code size 2.
  const Case cases[] = {{0x200, 1, "GIF89a", 1, 2},  {0x1200, 1, "GIF87a", 1, 2},
                        {0x200, 2, "GIF89a", 2, 2},  {0x1200, 3, "GIF87a", 3, 3},
                        {0x200, 4, "GIF89a", 4, 4},  {0x1200, 4, "GIF87a", 4, 4},
                        {0x0000, 4, "GIF89a", 4, 4}, {0x1000, 2, "GIF87a", 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signature) + " planes " + std::to_string(c.planes));
    Picture picture = BandedPicture(40, 30, c.planes, 3);
    ASSERT_EQ(drivers_test::Encode(kGifDriver, picture, c.planes, c.options, Path("OPT.GIF")),
              kTsyeOk);
    std::vector<uint8_t> file = ReadBytes(Path("OPT.GIF"));
    Layout layout = ReadLayout(file);
    EXPECT_EQ(layout.signature, c.signature);
    EXPECT_EQ(layout.global_table_bits, c.table_bits);
    EXPECT_EQ(layout.code_size, c.code_size);
    EXPECT_EQ(layout.end, file.size()) << "the trailer must end the file";
    ASSERT_FALSE(layout.blocks.empty());
    EXPECT_EQ(layout.blocks.back(), 0x3B);
    EXPECT_EQ(std::count(layout.blocks.begin(), layout.blocks.end(), 0x2C), 1);
    if (std::string(c.signature) == "GIF87a") {
      EXPECT_EQ(std::count(layout.blocks.begin(), layout.blocks.end(), 0x21), 0)
          << "GIF 87a has no extension blocks";
    } else {
      // Comparing the whole list demands exactly one comment block with exactly this text.
      EXPECT_EQ(layout.comments, std::vector<std::string>{"Tessary 16 1.0e"});
    }
  }
}

// --- netpbm both ways ---------------------------------------------------------------------

struct ToolCase {
  int width, height, planes;
  const char* options;  // pamtogif's
};

void PrintTo(const ToolCase& c, std::ostream* os) {
  *os << c.width << " x " << c.height << ", " << c.planes << " planes, pamtogif " << c.options;
}

class GifNetpbmTest : public GifTest, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(GifNetpbmTest, FilesOfPamtogifOpenWithTheirColours) {
  if (!drivers_test::HaveTool("pamtogif")) GTEST_SKIP() << "pamtogif (netpbm) is not installed";
  const ToolCase& c = GetParam();
  Picture picture = BandedPicture(c.width, c.height, c.planes, 11u + c.height, 60);
  Picture decoded;
  drivers_test::ExpectOpensToolFile(kGifDriver, "pamtogif " + std::string(c.options), picture,
                                    Path("in.ppm"), Path("NETPBM.GIF"), &decoded);
  // The tool builds its table from the colours present in the PPM, so this depth comes out only if
  // the picture uses more than half of its 2^planes colours: at least nine at four planes.
  EXPECT_EQ(decoded.bits_per_pixel, c.planes);
}

TEST_P(GifNetpbmTest, FilesWrittenHereDecodeInGiftopnm) {
  if (!drivers_test::HaveTool("giftopnm")) GTEST_SKIP() << "giftopnm (netpbm) is not installed";
  const ToolCase& c = GetParam();
  Picture picture = BandedPicture(c.width, c.height, c.planes, 13u + c.width, 60);
  // Both signatures are tried, GIF89a first and then GIF87a.
  for (uint16_t options : {0x200, 0x1200}) {
    SCOPED_TRACE(options);
    drivers_test::ExpectToolReadsSaved(kGifDriver, picture, c.planes, options, "giftopnm",
                                       Path("OURS.GIF"), Path("out.pnm"));
  }
}

// Codes that stand for strings defined far back in the output, beyond what the decoder keeps of
// it: two rows of noise, 200 000 pixels of one colour (a few hundred codes), the same noise
// again; and a large picture of long runs.
TEST_F(GifTest, StringsFromFarBackDecodeRight) {
  if (!drivers_test::HaveTool("pamtogif") || !drivers_test::HaveTool("giftopnm"))
    GTEST_SKIP() << "netpbm is not installed";
  Picture noise = BandedPicture(1000, 2, 4, 42, 100);
  // In a run of one colour each string is a pixel longer than the last, so n codes cover n * (n +
  // 1) / 2 pixels, and about 632 cover 200 000. With at most 2000 codes for the first noise and 18
  // reserved ones, the 4096 entries are not used up, and strings from the start can still be named
  // at the end.
  Picture echo = BandedPicture(1000, 204, 4, 43, -1);
  std::fill(echo.indices.begin(), echo.indices.end(), 0);
  std::copy(noise.indices.begin(), noise.indices.end(), echo.indices.begin());
  // The last 2000 indices are the bottom two rows, which makes them equal to the top two.
  std::copy(noise.indices.begin(), noise.indices.end(), echo.indices.end() - 2000);
  ASSERT_EQ(drivers_test::Encode(kGifDriver, echo, 4, 0x200, Path("ECHO.GIF")), kTsyeOk);
  Picture back;
  ASSERT_EQ(CleanDecode(Path("ECHO.GIF"), &back), kTsyeOk);
  ExpectSamePicture(echo, back);

  Picture picture = BandedPicture(1600, 1200, 4, 41, 1);
  Picture decoded;
  drivers_test::ExpectOpensToolFile(kGifDriver, "pamtogif", picture, Path("in.ppm"),
                                    Path("NETPBM.GIF"), &decoded);
  drivers_test::ExpectToolReadsSaved(kGifDriver, picture, 4, 0x200, "giftopnm", Path("OURS.GIF"),
                                     Path("out.pnm"));
  // The file saved for giftopnm just above goes through the driver too, so its writer and reader
  // are checked on the same bytes.
  ASSERT_EQ(CleanDecode(Path("OURS.GIF"), &back), kTsyeOk);
  ExpectSamePicture(picture, back);
}

// The interlaced heights fill the passes one by one: 1 row needs only the first pass, 2 adds the
// last, 3 the third and 5 the second, while 9 gives the first pass a second row. With -noclear the
// tool goes on with a full table, and with -nolzw it writes single pixels instead of strings.
INSTANTIATE_TEST_SUITE_P(
    Depths, GifNetpbmTest,
    ::testing::Values(ToolCase{123, 103, 1, ""}, ToolCase{123, 103, 2, ""},
                      ToolCase{123, 103, 3, ""}, ToolCase{123, 103, 4, ""},
                      ToolCase{640, 480, 4, ""}, ToolCase{17, 1, 4, "-interlace"},
                      ToolCase{17, 2, 4, "-interlace"}, ToolCase{17, 3, 4, "-interlace"},
                      ToolCase{17, 4, 2, "-interlace"}, ToolCase{17, 5, 4, "-interlace"},
                      ToolCase{17, 8, 3, "-interlace"}, ToolCase{17, 9, 4, "-interlace"},
                      ToolCase{33, 17, 1, "-interlace"}, ToolCase{300, 250, 4, "-noclear"},
                      ToolCase{300, 250, 2, "-noclear"}, ToolCase{123, 103, 4, "-nolzw"},
                      ToolCase{123, 103, 1, "-nolzw"}));

// --- LZW streams built here ---------------------------------------------------------------

struct StreamCase {
  const char* name;
  int table_bits;  // of the global colour table
  // May be larger than the table needs. The clear code and the first width follow from this, not
  // from the number of colours: at 8 the clear code is 256 and codes start at 9 bits even with two
  // colours.
  int code_size;
  int width, height;
  bool clear_when_full;
  bool interlaced;
  size_t block_size;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class GifStreamTest : public GifTest, public ::testing::WithParamInterface<StreamCase> {};

// Each stream is checked against giftopnm too, so a fault of the encoder above cannot hide one
// of the decoder's.
TEST_P(GifStreamTest, DecodesToTheEncodedPixels) {
  const StreamCase& c = GetParam();
  Picture picture = BandedPicture(c.width, c.height, c.table_bits, 5u * c.code_size + c.width, 50);
  GifParts gif;
  gif.width = c.width;
  gif.height = c.height;
  gif.global_bits = c.table_bits;
  gif.code_size = c.code_size;
  gif.interlaced = c.interlaced;
  gif.block_size = c.block_size;
  // The rows are put in stored order before they are compressed, because LZW strings run on from
  // one stored row into the next.
  gif.data = Lzw(StreamOrder(picture, c.interlaced), c.code_size, c.clear_when_full);
  std::vector<uint8_t> bytes = BuildGif(gif);
  if (drivers_test::HaveTool("giftopnm")) {  // the table written is the picture's palette
    std::string path = Write("TOOL.GIF", bytes);
    drivers_test::Rgb tool;
    ASSERT_TRUE(drivers_test::ToolDecode("giftopnm", path, Path("tool.pnm"), &tool));
    ExpectSameColours(picture, tool);
  }
  Picture decoded = DecodeBytes(bytes);
  EXPECT_EQ(decoded.bits_per_pixel, c.table_bits);
  ExpectSamePicture(picture, decoded);
}

// With sub-blocks of one byte every code is split, as codes are at least 5 bits wide at code size
// 4 and soon longer than a byte. The interlaced case joins blocks of 7 with 41 rows, which are no
// multiple of 8.
INSTANTIATE_TEST_SUITE_P(
    CodeSizes, GifStreamTest,
    ::testing::Values(StreamCase{"two_colours_code_size_2", 1, 2, 150, 120, true, false, 255},
                      StreamCase{"four_colours", 2, 2, 150, 120, true, false, 255},
                      StreamCase{"eight_colours", 3, 3, 150, 120, true, false, 255},
                      StreamCase{"sixteen_colours", 4, 4, 150, 120, true, false, 255},
                      StreamCase{"code_size_above_table_5", 4, 5, 150, 120, true, false, 255},
                      StreamCase{"code_size_above_table_7", 3, 7, 150, 120, true, false, 255},
                      StreamCase{"code_size_8_four_colours", 2, 8, 150, 120, true, false, 255},
                      StreamCase{"code_size_8_two_colours", 1, 8, 150, 120, true, false, 255},
                      StreamCase{"deferred_clear", 4, 4, 300, 200, false, false, 255},
                      StreamCase{"deferred_clear_code_size_8", 2, 8, 300, 200, false, false, 255},
                      StreamCase{"one_byte_sub_blocks", 4, 4, 60, 40, true, false, 1},
                      StreamCase{"interlaced_sub_blocks_of_7", 3, 3, 60, 41, true, true, 7}),
    [](const auto& p) { return std::string(p.param.name); });

// Short streams written code by code (code size 2: clear 4, end 5, first free code 6).
struct CodeCase {
  const char* name;
  int width, height, table_bits;
  std::vector<std::pair<int, int>> codes;
  uint16_t result;
  // These are table values in reading order. The test turns each one into its colour, because the
  // driver may renumber the table.
  std::vector<uint8_t> pixels;  // expected, when the result is kTsyeOk
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class GifCodeTest : public GifTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(GifCodeTest, DecodesOrRefuses) {
  const CodeCase& c = GetParam();
  Codes codes;
  // The list is taken over as it is, widths included, so a case can break the rules the encoder
  // above keeps. The code size stays at the default of 2, which the lists count on.
  codes.list = c.codes;
  GifParts gif;
  gif.width = c.width;
  gif.height = c.height;
  gif.global_bits = c.table_bits;
  gif.data = codes.Bytes();
  Picture decoded = DecodeBytes(BuildGif(gif), c.result);
  if (c.result == kTsyeOk) {
    // The number of pixels is checked first, so that the loop cannot ask for a pixel the picture
    // does not have.
    ASSERT_EQ(decoded.indices.size(), c.pixels.size());
    for (size_t i = 0; i < c.pixels.size(); ++i)
      EXPECT_EQ(decoded.Rgb(static_cast<int>(i) % c.width, static_cast<int>(i) / c.width),
                TableColour(c.pixels[i], 0))
          << i;
  }
}

// The picture of "data_ends_before_the_last_pixel" is large on purpose. Its three codes fill 9 of
// 16 bits, and the 7 zero bits left read as two more codes of value 0, one of 3 bits and one of 4:
// still only 4 of 16 pixels. In "value_beyond_the_colour_table" the value 3 is a proper code at
// code size 2, but the table has just two colours.
INSTANTIATE_TEST_SUITE_P(
    Codes, GifCodeTest,
    // clang-format off
    ::testing::Values(
        // Code 6 arrives while it is being defined: the previous string plus its first value.
        CodeCase{"code_being_defined", 3, 1, 2,
                 {{4, 3}, {1, 3}, {6, 3}, {5, 3}}, kTsyeOk, {1, 1, 1}},
        // A clear in the middle starts over with 3-bit codes.
        CodeCase{"clear_in_the_middle", 4, 1, 2,
                 {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {3, 3}, {0, 3}, {5, 3}}, kTsyeOk, {1, 2, 3, 0}},
        // Codes grow to 4 bits once code 7 is defined: 1, 2, 6 (= 1 2), then 3 and 7 (= 2 1)
        // as 4-bit codes.
        CodeCase{"codes_widen_to_four_bits", 7, 1, 2,
                 {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {3, 4}, {7, 4}, {5, 4}}, kTsyeOk,
                 {1, 2, 1, 2, 3, 2, 1}},
        CodeCase{"pixels_after_the_last_are_not_read", 2, 1, 2,
                 {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 3}}, kTsyeOk, {1, 2}},
        CodeCase{"end_before_the_last_pixel", 2, 2, 2,
                 {{4, 3}, {0, 3}, {5, 3}}, kTsyeBadData, {}},
        CodeCase{"data_ends_before_the_last_pixel", 8, 2, 2,
                 {{4, 3}, {0, 3}, {1, 3}}, kTsyeBadData, {}},
        CodeCase{"undefined_code_after_clear", 4, 1, 2,
                 {{4, 3}, {7, 3}, {5, 3}}, kTsyeBadData, {}},
        CodeCase{"first_code_is_the_next_code", 4, 1, 2,
                 {{4, 3}, {6, 3}, {5, 3}}, kTsyeBadData, {}},
        CodeCase{"code_beyond_the_next_code", 4, 1, 2,
                 {{4, 3}, {1, 3}, {7, 3}, {5, 3}}, kTsyeBadData, {}},
        CodeCase{"value_beyond_the_colour_table", 2, 1, 1,
                 {{4, 3}, {0, 3}, {3, 3}, {5, 3}}, kTsyeBadData, {}}),
    // clang-format on
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(GifTest, RefusesMinimumCodeSizesOutsideTwoToEight) {
  for (int code_size : {0, 1, 9, 12, 13, 255}) {
    SCOPED_TRACE(code_size);
    GifParts gif;
    gif.global_bits = 1;
    gif.code_size = code_size;
    // At code size 2 these bytes hold clear, value 0 and end, a whole 1 x 1 image. Nothing but the
    // code size gives a reason to refuse the file.
    gif.data = {0x44, 0x01};
    Picture picture;
    // The query for the picture's size must already refuse the file, before any row is read.
    EXPECT_NE(drivers_test::Information(kGifDriver, Write("CS.GIF", BuildGif(gif)), &picture),
              kTsyeOk);
  }
}

TEST_F(GifTest, SkipsExtensionBlocksBeforeTheImage) {
  Picture picture = BandedPicture(30, 20, 4, 21);
  GifParts plain;
  plain.width = 30;
  plain.height = 20;
  plain.global_bits = 4;
  plain.code_size = 4;
  plain.data = Lzw(picture.indices, 4, true);
  GifParts extended = plain;
  // clang-format off
  extended.extensions = {
      0x21, 0xF9, 4, 0x05, 10, 0, 3, 0,                                        // graphic control
      0x21, 0xFE, 3, 'a', 'b', 'c', 2, 'd', 'e', 0,                            // comment
      0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',   // application
            3, 1, 0, 0, 0,
      0x21, 0x01, 12, 0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0, 4, 't', 'e', 'x', 't', 0,  // plain text
      0x21, 0x99, 0};                                                          // unknown label
  // clang-format on
  Picture a = DecodeBytes(BuildGif(plain));
  Picture b = DecodeBytes(BuildGif(extended));
  // The graphic control block marks value 3 as transparent, yet its pixels must keep the colour
  // from the table.
  ExpectSamePicture(picture, b);
  EXPECT_EQ(a.palette, b.palette);
}

TEST_F(GifTest, TheLocalColourTableWinsOverTheGlobalOne) {
  Picture picture = BandedPicture(30, 20, 1, 22);
  GifParts gif;
  gif.width = 30;
  gif.height = 20;
  gif.global_bits = 4;
  gif.local_bits = 1;
  // Code size 2 is the least allowed, so one-bit pixels are stored with it too.
  gif.data = Lzw(picture.indices, 2, true);
  Picture decoded = DecodeBytes(BuildGif(gif));
  // The depth follows the local table of two colours, not the global one of sixteen.
  EXPECT_EQ(decoded.bits_per_pixel, 1);
  std::vector<uint8_t> local;  // the pixels take the local table's colours
  PutTable(&local, 1, 5);
  // Only the first two palette entries are replaced. The pixel values stay, so reading the global
  // table instead would show up as wrong colours.
  std::copy(local.begin(), local.end(), picture.palette.begin());
  ExpectSamePicture(picture, decoded);
}

TEST_F(GifTest, WithoutAnyColourTableThePaletteIsAGreyRamp) {
  Picture picture = BandedPicture(8, 8, 2, 23);
  GifParts gif;
  gif.width = gif.height = 8;
  // With neither table present the depth can come only from the code size: 2 bits make four greys,
  // 0, 85, 170 and 255.
  gif.data = Lzw(picture.indices, 2, true);
  Picture decoded = DecodeBytes(BuildGif(gif));
  ASSERT_EQ(decoded.bits_per_pixel, 2);
  for (int i = 0; i < 4; ++i) std::fill_n(picture.palette.begin() + 3 * i, 3, i * 85);
  ExpectSamePicture(picture, decoded);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(decoded.palette[3 * i], decoded.palette[3 * i + 1]);
    EXPECT_EQ(decoded.palette[3 * i], decoded.palette[3 * i + 2]);
    if (i > 0) {
      // Strictly brighter, where the general check lets neighbours be equal.
      EXPECT_GT(decoded.palette[3 * i], decoded.palette[3 * i - 3]);
    }
  }
  EXPECT_EQ(decoded.palette[0], 0);
  EXPECT_EQ(decoded.palette[9], 255);
}

TEST_F(GifTest, OnlyTheFirstImageIsRead) {
  Picture first = BandedPicture(20, 10, 4, 24);
  Picture second = BandedPicture(20, 10, 4, 25);
  GifParts gif;
  gif.width = 20;
  gif.height = 10;
  gif.global_bits = 4;
  gif.code_size = 4;
  gif.data = Lzw(first.indices, 4, true);
  // A graphic control block and a second full descriptor of 20 x 10 without a colour table, the
  // last byte being its code size. The two pictures have different seeds, so decoding the second
  // or mixing them would be noticed.
  gif.after = {0x21, 0xF9, 4, 0, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 20, 0, 10, 0, 0, 4};
  PutSubBlocks(&gif.after, Lzw(second.indices, 4, true), 255);
  gif.after.push_back(0);
  ExpectSamePicture(first, DecodeBytes(BuildGif(gif)));
}

TEST_F(GifTest, BrokenHeadersAreRefused) {
  GifParts good;
  good.width = good.height = 2;
  good.global_bits = 1;
  Codes codes;
  // Four pixels, 0 1 0 1. The third one makes the decoder define code 7, so the fourth and the end
  // code are 4 bits wide.
  codes.list = {{4, 3}, {0, 3}, {1, 3}, {0, 3}, {1, 4}, {5, 4}};
  good.data = codes.Bytes();
  // 13 bytes of signature and screen, 6 of colour table, 10 of image descriptor, code size.
  const std::vector<uint8_t> valid = BuildGif(good);
  Picture picture;
  // The whole file must open first, so that each refusal below is due to its damage alone.
  ASSERT_EQ(drivers_test::Decode(kGifDriver, Write("GOOD.GIF", valid), &picture), kTsyeOk);
  auto first = [&](size_t n) {
    return std::vector<uint8_t>(valid.begin(), valid.begin() + static_cast<long>(n));
  };
  GifParts zero_width = good, zero_height = good, bad_signature = good;
  zero_width.width = 0;
  zero_height.height = 0;
  bad_signature.signature = "GIF88a";
  // The first 19 bytes end just after the colour table, where the reader expects a block to begin.
  // What follows there is a trailer, a zero before the otherwise complete rest, or a comment that
  // announces 10 bytes and has one.
  std::vector<uint8_t> trailer_only = first(19), stray_byte = first(19), cut_extension = first(19);
  trailer_only.push_back(0x3B);
  stray_byte.push_back(0x00);
  stray_byte.insert(stray_byte.end(), valid.begin() + 19, valid.end());
  cut_extension.insert(cut_extension.end(), {0x21, 0xFE, 10, 'x'});
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {{"zero width", BuildGif(zero_width)},
                             {"zero height", BuildGif(zero_height)},
                             {"not a GIF signature", BuildGif(bad_signature)},
                             {"trailer before any image", trailer_only},
                             {"a byte that starts no block", stray_byte},
                             {"extension cut short", cut_extension}};
  // The cuts fall inside the signature, the screen descriptor, the colour table and the image
  // descriptor (21 and 28), then just before the code size (29) and between the first sub-block's
  // length and its data (31).
  for (size_t cut : {3u, 12u, 15u, 21u, 28u, 29u, 31u})
    cases.push_back({"cut after " + std::to_string(cut) + " bytes", first(cut)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(drivers_test::Decode(kGifDriver, Write("BAD.GIF", c.bytes), &picture), kTsyeOk);
  }
}

// --- The entries themselves ---------------------------------------------------------------

// Calls entries 0 and 1 directly, with a sink that stops after `rows_before_esc` rows.
uint16_t ReadDirectly(const std::string& path, int rows_before_esc) {
  return drivers_test::ReadUntilEsc(kGifDriver, path, rows_before_esc);
}

TEST_F(GifTest, EscInTheSinkCancels) {
  for (bool interlaced : {false, true}) {
    Picture picture = BandedPicture(40, 30, 4, 26);
    GifParts gif;
    gif.width = 40;
    gif.height = 30;
    gif.global_bits = 4;
    gif.code_size = 4;
    gif.interlaced = interlaced;
    gif.data = Lzw(StreamOrder(picture, interlaced), 4, true);
    // The sink gives up after 3 of 30 rows. An interlaced picture must report the cancel just as a
    // progressive one does.
    EXPECT_EQ(ReadDirectly(Write("ESC.GIF", BuildGif(gif)), 3), kTsyeCancelled);
  }
}

// A table of up to 256 colours whose pixels use at most 16 opens with the fewest planes that
// hold them, the colours in the order of their index, progressive or interlaced.
TEST_F(GifTest, LargeTablesOfFewColoursUsedOpen) {
  struct Case {
    int table_bits;
    std::vector<uint8_t> values;  // the values the pixels take, in turn
    int bits;
  };
  // Three values need 2 bits, two need 1 and five need 3, whatever the size of the table. The
  // values are listed out of order, so order of index and order of appearance differ: 200, 5, 0
  // must come out as 0, 5, 200.
  const Case cases[] = {{8, {200, 5, 0}, 2}, {5, {31, 30}, 1}, {8, {9, 8, 7, 6, 5}, 3}};
  for (const Case& c : cases) {
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(std::to_string(c.table_bits) + " bits" + (interlaced ? ", interlaced" : ""));
      GifParts gif;
      gif.width = 37;
      gif.height = 11;
      gif.global_bits = c.table_bits;
      gif.code_size = c.table_bits;
      gif.interlaced = interlaced;
      std::vector<uint8_t> pixels;
      // Values change every three pixels and move on by one in each row, so a row stored in the
      // wrong place would not match.
      for (int i = 0; i < 37 * 11; ++i)
        pixels.push_back(c.values[(i / 3 + i / 37) % c.values.size()]);
      // Only the fields that `StreamOrder` reads are filled in.
      Picture source;
      source.width = 37;
      source.height = 11;
      source.indices = pixels;
      gif.data = Lzw(StreamOrder(source, interlaced), c.table_bits, true);
      Picture picture = DecodeBytes(BuildGif(gif));
      EXPECT_EQ(picture.bits_per_pixel, c.bits);
      // The colours are looked up by the original table values, which proves that the renumbering
      // to fewer planes kept each pixel's colour.
      for (int i = 0; i < 37 * 11; ++i)
        ASSERT_EQ(picture.Rgb(i % 37, i / 37), TableColour(pixels[static_cast<size_t>(i)], 0)) << i;
    }
  }
}

TEST_F(GifTest, TheReadEntryRefusesWhatTheHostWould) {
  GifParts deep;  // 17 colours of a 32-colour table
  deep.width = 17;
  deep.global_bits = 5;
  deep.code_size = 5;
  deep.data = Lzw({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 5, true);
  // The image has a single row, so a sink that stops after 100 never cancels, and the result is
  // the driver's own. Seventeen values in use are one more than four planes can hold.
  EXPECT_EQ(ReadDirectly(Write("DEEP.GIF", BuildGif(deep)), 100), kTsyeTooManyColours);
  GifParts wide;
  // One pixel over the widest row accepted. The neighbouring width of 32760 must open, which pins
  // the limit from both sides.
  wide.width = 32761;
  wide.global_bits = 1;
  wide.data = Lzw(std::vector<uint8_t>(32761, 0), 2, true);
  EXPECT_EQ(ReadDirectly(Write("WIDE.GIF", BuildGif(wide)), 100), kTsyeImageTooLarge);
  GifParts widest = wide;
  widest.width = 32760;
  widest.data = Lzw(std::vector<uint8_t>(32760, 1), 2, true);
  EXPECT_EQ(ReadDirectly(Write("WIDEST.GIF", BuildGif(widest)), 100), kTsyeOk);
}

TEST_F(GifTest, FailuresOfTheHostAreReported) {
  Picture picture = BandedPicture(200, 100, 4, 27);
  ASSERT_EQ(drivers_test::Encode(kGifDriver, picture, 4, 0x200, Path("HOST.GIF")), kTsyeOk);
  Picture decoded;
  EXPECT_EQ(drivers_test::Decode(kGifDriver, Path("NOSUCH.GIF"), &decoded), kTsyeErrorOpening);
  EXPECT_EQ(drivers_test::Encode(kGifDriver, picture, 4, 0x200, Path("NODIR/X.GIF")),
            kTsyeErrorCreating);
  // Zero makes the very next allocation fail, for the reader and then for the writer. Setting it
  // back to -1 lifts the limit, so the disk-full cases meet only their own failure.
  ledger.allocations_before_failure = 0;
  EXPECT_EQ(drivers_test::Decode(kGifDriver, Path("HOST.GIF"), &decoded), kTsyeNoMemory);
  EXPECT_EQ(drivers_test::Encode(kGifDriver, picture, 4, 0x200, Path("NOMEM.GIF")), kTsyeNoMemory);
  ledger.allocations_before_failure = -1;
  // The budgets stop the writer before its first byte, inside the 13-byte header, and beyond
  // header, colour table and comment, in the image data.
  for (long budget : {0L, 10L, 5000L}) {
    ledger.bytes_before_disk_full = budget;
    EXPECT_EQ(drivers_test::Encode(kGifDriver, picture, 4, 0x200, Path("FULL.GIF")),
              kTsyeErrorWriting)
        << "disk full after " << budget << " bytes";
  }
  ledger.bytes_before_disk_full = -1;
}

TEST_F(GifTest, RecordsTheWriteEntryCannotHonourAreRefused) {
  Picture picture = BandedPicture(16, 4, 4, 28);
  // The picture itself is sound. Only the plane count passed with it lies just outside one to
  // four, on either side.
  for (int planes : {0, 5}) {
    EXPECT_NE(drivers_test::Encode(kGifDriver, picture, planes, 0x200, Path("REC.GIF")), kTsyeOk)
        << planes << " planes";
  }
}

}  // namespace
