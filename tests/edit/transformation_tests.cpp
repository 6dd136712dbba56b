// The transformations' computations on capture buffers in every kind of picture memory,
// against plain pixel-by-pixel versions of their definitions over odd sizes and random
// contents (the spare bits at the ends of the rows included).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "canvas/transfers.h"
#include "edit/transformations.h"
#include "imagestore/image_store.h"
#include "platform/farheap.h"
#include "platform/machine.h"
#include "shell/config_block.h"

namespace {

using Rows = std::vector<std::vector<uint8_t>>;

struct Size {
  int width, height;
};
// The widths fall on both sides of the 8-pixel byte and the 64-pixel word, and single rows, single
// columns and one large picture are included, so whole-byte paths and partly used last bytes both
// get run.
const Size kSizes[] = {{1, 1},  {7, 3},   {8, 8},   {9, 17},  {3, 70},  {63, 5},
                       {65, 9}, {121, 3}, {130, 4}, {200, 1}, {20, 90}, {536, 448}};

// Copies the full stride of each row, not just the pixels, so a comparison of two such copies also
// covers the spare bits past the width.
Rows Read(ImageBuffer* picture) {
  Rows rows;
  for (int y = 0; y < picture->height; ++y) {
    const uint8_t* row = RowAddress(picture, y);
    rows.emplace_back(row, row + picture->stride);
  }
  return rows;
}

// The test parameter is a memory kind. SetUp stores it in the configuration and chooses the
// backend from it, so the same test bodies run once for each kind.
class TransformationComputations : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    machine::PowerOn();
    g_config.image_memory = static_cast<uint16_t>(GetParam());
    ChooseBackend(static_cast<uint16_t>(GetParam()), g_config.conventional_reserve_kb);
  }
  // The pictures are freed while the machine is still on, because they live in the memory it
  // emulates.
  void TearDown() override {
    Release();
    machine::PowerOff();
  }
  // Frees the pictures made so far (XMS and EMS hold only so many).
  void Release() {
    for (ImageBuffer* picture : pictures_) FreePicture(picture);
    pictures_.clear();
  }
  ImageBuffer* Picture(int width, int height) {
    ImageBuffer* picture =
        AllocateCaptureBuffer(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    // An ASSERT macro needs a function returning void, so this one only records the failure.
    // Callers must check for null themselves.
    EXPECT_NE(picture, nullptr) << width << " x " << height;
    if (picture) {
      // Without this check, a buffer placed in another kind of memory would let the test pass
      // without exercising the kind it is named for.
      EXPECT_EQ(picture->kind, GetParam());
      pictures_.push_back(picture);
    }
    return picture;
  }
  // A picture of random bytes, every byte of every row.
  ImageBuffer* RandomPicture(Size size) {
    ImageBuffer* picture = Picture(size.width, size.height);
    if (!picture) return nullptr;
    std::vector<uint8_t> row(picture->stride);
    for (int y = 0; y < size.height; ++y) {
      for (uint8_t& byte : row) byte = static_cast<uint8_t>(random_());
      WriteRow(picture, row.data(), y);
    }
    return picture;
  }
  // A random source of `size`, its rows as they were, and a result of the size given.
  struct Case {
    ImageBuffer* source;
    ImageBuffer* result;
    Rows before;
  };
  // On false the failure is already recorded by Picture, so tests simply return. The copy of the
  // source is taken before any transformation runs, which lets a test prove afterwards that the
  // source was not changed.
  bool Start(Size size, int result_width, int result_height, Case* pictures) {
    pictures->source = RandomPicture(size);
    pictures->result = Picture(result_width, result_height);
    if (!pictures->source || !pictures->result) return false;
    pictures->before = Read(pictures->source);
    return true;
  }
  // The fixed seed gives the same contents on every run. GoogleTest builds a new fixture for each
  // test, so one test's draws do not shift another's.
  std::mt19937 random_{11};
  std::vector<ImageBuffer*> pictures_;
};

// Pixels as stored, through the plane-order row operations.
int Get(const ImageBuffer* picture, const Rows& rows, int x, int y) {
  return GetRowPixel(rows[y].data(), 4, picture->bytes_per_plane_row, x);
}
void Set(const ImageBuffer* picture, Rows* rows, int x, int y, int value) {
  SetRowPixel((*rows)[y].data(), 4, picture->bytes_per_plane_row, x, value);
}
// Used as the start of an expected result, this demands that the spare bits of the result's rows
// come out as zero.
Rows Zeroed(const ImageBuffer* picture) {
  return Rows(picture->height, std::vector<uint8_t>(picture->stride, 0));
}

// The first row that differs, or success.
::testing::AssertionResult Same(const Rows& expected, ImageBuffer* actual_picture) {
  const Rows actual = Read(actual_picture);
  if (actual.size() != expected.size()) return ::testing::AssertionFailure() << "row count";
  for (size_t y = 0; y < expected.size(); ++y) {
    if (actual[y] == expected[y]) continue;
    // The scan needs no bound as long as both rows have the same length, since they are known to
    // differ by this point.
    size_t i = 0;
    while (actual[y][i] == expected[y][i]) ++i;
    return ::testing::AssertionFailure()
           << "row " << y << " byte " << i << ": " << int(actual[y][i]) << " instead of "
           << int(expected[y][i]);
  }
  return ::testing::AssertionSuccess();
}

std::string Named(Size size) {
  return std::to_string(size.width) + " x " + std::to_string(size.height);
}

TEST_P(TransformationComputations, QuarterTurnsMoveEveryPixelAndLeaveTheSourceAlone) {
  for (const Size size : kSizes) {
    for (const bool clockwise : {false, true}) {
      SCOPED_TRACE(Named(size) + (clockwise ? " clockwise" : " counter-clockwise"));
      Case c;
      if (!Start(size, size.height, size.width, &c)) return;
      ImageBuffer *source = c.source, *result = c.result;
      const Rows& before = c.before;
      Rows expected = Zeroed(result);
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
          const int value = Get(source, before, x, y);
          if (clockwise) {
            // For a 7 x 3 source the result is 3 x 7, and source pixel (0, 0) lands at (2, 0), the
            // top right corner.
            Set(result, &expected, size.height - 1 - y, x, value);
          } else {
            // With the same 7 x 3 source, pixel (0, 0) lands at (0, 6), the bottom left corner.
            Set(result, &expected, y, size.width - 1 - x, value);
          }
        }
      }
      ASSERT_TRUE(QuarterTurn(source, result, clockwise));
      EXPECT_TRUE(Same(expected, result));
      EXPECT_TRUE(Same(before, source));
      Release();
    }
  }
}

TEST_P(TransformationComputations, QuarterTurnWithLittleMemoryGivesTheSameResult) {
  const Size size{536, 448};
  ImageBuffer* source = RandomPicture(size);
  ImageBuffer* whole = Picture(size.height, size.width);
  ImageBuffer* banded = Picture(size.height, size.width);
  if (!source || !whole || !banded) return;
  // The turn made with ample memory serves as the reference. The test above checks this same size
  // and direction pixel by pixel.
  ASSERT_TRUE(QuarterTurn(source, whole, true));
  // Room for about 100 source rows besides a strip of 128 result rows: EMS and XMS pictures
  // are then taken in bands.
  const uint64_t capacity = uint64_t{farheap::CoreLeft()} + farheap::BytesInUse();
  farheap::SetCapacityKb((farheap::BytesInUse() + 100 * source->stride + 130 * banded->stride) /
                         1024);
  const bool turned = QuarterTurn(source, banded, true);
  // The limit is restored before the outcome is asserted, because a failing ASSERT leaves the test
  // at once and would skip the restoring.
  farheap::SetCapacityKb(static_cast<uint32_t>(capacity / 1024));
  ASSERT_TRUE(turned);
  EXPECT_TRUE(Same(Read(whole), banded));
}

TEST_P(TransformationComputations, HalfTurnAndMirrorReverseEveryRow) {
  for (const Size size : kSizes) {
    SCOPED_TRACE(Named(size));
    Case c;
    if (!Start(size, size.width, size.height, &c)) return;
    ImageBuffer *source = c.source, *result = c.result;
    const Rows& before = c.before;
    Rows turned = Zeroed(result);
    // Values are read from the untouched copy, so overwriting a pixel here cannot spoil one still
    // to be mirrored.
    Rows mirrored = before;  // the spare bits stay
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const int value = Get(source, before, x, y);
        Set(result, &turned, size.width - 1 - x, size.height - 1 - y, value);
        Set(source, &mirrored, size.width - 1 - x, y, value);
      }
    }
    ASSERT_TRUE(HalfTurn(source, result));
    EXPECT_TRUE(Same(turned, result));
    EXPECT_TRUE(Same(before, source));
    // MirrorRows works in place, so it must come after the check that HalfTurn left the source
    // alone.
    ASSERT_TRUE(MirrorRows(source));
    EXPECT_TRUE(Same(mirrored, source));
    Release();
  }
}

TEST_P(TransformationComputations, ScalePicksTheNearestSourcePixels) {
  struct Factors {
    double x, y;
  };
  const Factors kFactors[] = {{2.0, 2.0}, {1.0, 1.0}, {0.5, 0.5},  {3.0, 1.0},
                              {1.0, 3.0}, {1.5, 0.7}, {10.0, 0.1}, {0.3, 2.5},
                              {7.0, 7.0}, {4.0, 1.0}, {8.0, 0.5}};
  for (const Size size : kSizes) {
    for (const Factors factors : kFactors) {
      const auto width = static_cast<int>(size.width * factors.x);
      const auto height = static_cast<int>(size.height * factors.y);
      // A 1 x 1 picture by 0.5 truncates to no pixels and is skipped. The upper limits keep sizes
      // within the 16 bits of the allocation call and the run short; the present table stays below
      // them.
      if (width == 0 || height == 0 || width > 0xFFFF || height > 4000) continue;
      SCOPED_TRACE(Named(size) + " by " + std::to_string(factors.x) + ", " +
                   std::to_string(factors.y));
      Case c;
      if (!Start(size, width, height, &c)) return;
      ImageBuffer *source = c.source, *result = c.result;
      const Rows& before = c.before;
      Rows expected = Zeroed(result);
      // Each source index is the accumulated sum of the step, truncated.
      double row_sum = 0.0;
      // The step is added up rather than computed as j / factor, since the two can round
      // differently and pick another row. By 1.5 the step is about 0.667, so the first three rows
      // come from source rows 0, 0 and 1.
      for (int j = 0; j < height; ++j, row_sum += 1.0 / factors.y) {
        // The clamp keeps the index inside the source whatever rounding has added to the sum.
        const int y = std::min(static_cast<int>(row_sum), size.height - 1);
        double column_sum = 0.0;
        for (int i = 0; i < width; ++i, column_sum += 1.0 / factors.x) {
          const int x = std::min(static_cast<int>(column_sum), size.width - 1);
          Set(result, &expected, i, j, Get(source, before, x, y));
        }
      }
      ASSERT_EQ(Scale(source, result, factors.x, factors.y), 1);
      EXPECT_TRUE(Same(expected, result));
      EXPECT_TRUE(Same(before, source));
      Release();
    }
  }
}

TEST_P(TransformationComputations, SmudgeMovesPixelsAsItsRandomBitsSay) {
  SetSmudgeGeneratorState(0x2545F491u);
  // Each size by vectors of 64, 32 and 16 bytes, as far as the processor has them.
  struct WidestAgain {
    // A destructor puts the limit back even when a failed ASSERT or an early return leaves the
    // test midway.
    ~WidestAgain() { LimitVectorBytes(64); }
  } widest_again;
  for (const int vector_bytes : {64, 32, 16}) {
    LimitVectorBytes(vector_bytes);
    for (const Size size : kSizes) {
      SCOPED_TRACE(Named(size) + ", vectors of up to " + std::to_string(vector_bytes) + " bytes");
      Case c;
      if (!Start(size, size.width, size.height, &c)) return;
      ImageBuffer *source = c.source, *result = c.result;
      const Rows& before = c.before;
      // The same bits, drawn one by one as each pixel is drawn.
      const uint32_t start = SmudgeGeneratorState();
      // Starting from the source's rows means that a pixel no draw lands on keeps its source
      // value, as do the spare bits.
      Rows expected = before;
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
          // A bit of 0 gives -1 and a bit of 1 gives 0. The horizontal bit is drawn first, and
          // swapping the two lines would change the expected picture.
          const int dx = NextSmudgeBit() - 1;
          const int dy = NextSmudgeBit() - 1;
          // The skip comes after both draws, so pixels at the left and top edges still use up two
          // bits and the later pixels stay in step.
          if (x + dx < 0 || y + dy < 0) continue;
          // With dx = -1 and dy = 0, pixel (5, 2) is written to (4, 2), replacing what the draw
          // for x = 4 may have put there. The left-to-right order therefore matters.
          Set(result, &expected, x + dx, y, Get(source, before, x, y + dy));
        }
      }
      const uint32_t after = SmudgeGeneratorState();
      SetSmudgeGeneratorState(start);
      ASSERT_TRUE(Smudge(source, result));
      EXPECT_TRUE(Same(expected, result));
      EXPECT_TRUE(Same(before, source));
      // The generator goes on from where the pixel-by-pixel draw left it.
      EXPECT_EQ(SmudgeGeneratorState(), after);
      Release();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMemory, TransformationComputations,
                         ::testing::Values(kConventionalMemory, kEmsMemory, kXmsMemory),
                         [](const auto& memory) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must differ from one another.
                           return std::string(memory.param == kEmsMemory   ? "EMS"
                                              : memory.param == kXmsMemory ? "XMS"
                                                                           : "Conventional");
                         });

}  // namespace
