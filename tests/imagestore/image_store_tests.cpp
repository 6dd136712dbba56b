/*
 * Checks how pictures are laid out, counted and reached in conventional memory, EMS and XMS. Each
 * test runs between a power-on and a power-off of the emulated machine and first picks a memory
 * kind, which later allocations use until another is picked. AllocatePicture then returns a record
 * with the stride, size and kind, and rows are reached through RowAddress and WriteRow. The tests
 * compare free memory or page counts before and after, so each picture must be freed before the
 * next measurement.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imagestore/image_store.h"
#include "platform/ems.h"
#include "platform/farheap.h"
#include "platform/little_endian.h"
#include "platform/machine.h"
#include "platform/xms.h"

namespace {

constexpr uint16_t kReserveKb = 12;

class ImageStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { machine::PowerOn(); }
  void TearDown() override { machine::PowerOff(); }
  void UseMemory(uint16_t kind) { ChooseBackend(kind, kReserveKb); }
  // A 4-plane picture `width` pixels wide, as Open makes them.
  ImageBuffer* Picture(uint16_t width, uint16_t height, uint32_t extra = 0) {
    // Pixels are packed eight to a byte and a partial byte counts whole: 641 pixels take 81 bytes.
    uint16_t plane_row = static_cast<uint16_t>((width + 7) / 8);
    return AllocatePicture(width, height, plane_row, static_cast<uint16_t>(4 * plane_row), 4,
                           extra);
  }
};

TEST_F(ImageStoreTest, StrideIsTheRowRoundedUpToSixteen) {
  // The planes of a row are summed before rounding: 4 x 16 = 64 needs no padding, while 4 x 4095 =
  // 16380 grows to 16384, exactly one EMS page.
  struct Case {
    uint16_t width, planes, plane_row, stride;
  } cases[] = {
      {640, 1, 80, 80}, {641, 1, 81, 96}, {8, 1, 1, 16}, {123, 4, 16, 64}, {32760, 4, 4095, 16384},
  };
  for (uint16_t kind : {kConventionalMemory, kEmsMemory, kXmsMemory}) {
    UseMemory(kind);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " width " << c.width);
      ImageBuffer* p = AllocatePicture(c.width, 2, c.plane_row,
                                       static_cast<uint16_t>(c.planes * c.plane_row), c.planes, 0);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->stride, c.stride);
      EXPECT_EQ(p->total_size, 2u * c.stride);
      EXPECT_EQ(p->kind, kind);
      EXPECT_EQ(FreePicture(p), nullptr);
    }
  }
}

TEST_F(ImageStoreTest, ConventionalAllocationMustLeaveMoreThanTheReserve) {
  UseMemory(kConventionalMemory);
  // What the picture record itself costs, so that the comparison can be put on its edge.
  uint32_t before = farheap::CoreLeft();
  // Measured by a trial allocation because sizeof alone would miss anything the heap adds to a
  // block.
  void* record = farheap::Allocate(sizeof(ImageBuffer));
  uint32_t record_cost = before - farheap::CoreLeft();
  farheap::Free(record);

  uint32_t total = 80u * 4 * 100;  // 640 x 100, 4 planes
  uint32_t free_after_record = farheap::CoreLeft() - record_cost;
  // The extra bytes that leave exactly 12 x 1024 = 12288 free once record and rows are taken. The
  // stride of 320 is already a multiple of 16, so padding does not shift this edge; one byte less
  // leaves 12289 and is accepted.
  uint32_t exact = free_after_record - total - 1024u * kReserveKb;
  EXPECT_EQ(Picture(640, 100, exact), nullptr) << "exactly the reserve left: refused";
  EXPECT_EQ(farheap::CoreLeft(), before) << "a refused picture leaves nothing behind";
  ImageBuffer* p = Picture(640, 100, exact - 1);
  ASSERT_NE(p, nullptr);
  FreePicture(p);
  EXPECT_EQ(farheap::CoreLeft(), before);
}

TEST_F(ImageStoreTest, EmsPacksRowsIntoPagesWithoutStraddling) {
  UseMemory(kEmsMemory);
  uint16_t unallocated_before = 0, total = 0;
  ems::GetPageCounts(&unallocated_before, &total);
  // 10240 pixels, 4 planes: a stride of 5120 bytes; three rows to a page.
  ImageBuffer* p = AllocatePicture(10240, 7, 1280, 5120, 4, 0);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->stride, 5120u);
  const uint16_t offsets[] = {0, 5120, 10240, 0, 5120, 10240, 0};
  const uint16_t pages[] = {0, 0, 0, 1, 1, 1, 2};
  for (int row = 0; row < 7; ++row) {
    // A row table entry is four bytes: the offset within the page, then the logical page. Row 4 is
    // at offset 5120 of page 1, since 3 x 5120 = 15360 leaves too little of a 16384-byte page for
    // another row.
    EXPECT_EQ(Get16(p->row_table + 4 * row), offsets[row]) << row;
    EXPECT_EQ(Get16(p->row_table + 4 * row + 2), pages[row]) << row;
  }
  uint16_t unallocated = 0;
  ems::GetPageCounts(&unallocated, &total);
  // Seven rows at three to a page: 7 / 3 + 1 = 3.
  EXPECT_EQ(unallocated_before - unallocated, 3);
  FreePicture(p);

  // Six rows fill two pages exactly; the count still takes one page more.
  p = AllocatePicture(10240, 6, 1280, 5120, 4, 0);
  ASSERT_NE(p, nullptr);
  ems::GetPageCounts(&unallocated, &total);
  EXPECT_EQ(unallocated_before - unallocated, 3);
  FreePicture(p);
}

// The same picture in each kind: a row changed through its address and not written back stays
// changed in conventional memory and EMS, and is lost in XMS.
TEST_F(ImageStoreTest, RowPointersAndWriteBackPerKind) {
  struct Case {
    uint16_t kind;
    bool unwritten_change_kept;
  } cases[] = {{kConventionalMemory, true}, {kEmsMemory, true}, {kXmsMemory, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    UseMemory(c.kind);
    // One row per EMS page, so that rows 0 and 1 share the frame.
    ImageBuffer* p = AllocatePicture(32760, 3, 4095, 16380, 4, 0);
    ASSERT_NE(p, nullptr);
    FillWhite(p);
    // As long as the padded stride, 16384, not just the 16380 bytes of pixels.
    uint8_t row[16384];
    std::memset(row, 0x11, sizeof row);
    WriteRow(p, row, 1);

    uint8_t* first = RowAddress(p, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[0], 0xFF);
    first[0] = 0x42;  // not written back
    // Fetching row 1 displaces row 0 from the shared window, so the next fetch of row 0 shows what
    // its own storage holds. Where the addresses match, `first` now points at row 1's bytes.
    uint8_t* second = RowAddress(p, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second[100], 0x11);
    if (c.kind != kConventionalMemory) {
      EXPECT_EQ(first, second) << "both rows come through the same window";
    }
    EXPECT_EQ(RowAddress(p, 0)[0], c.unwritten_change_kept ? 0x42 : 0xFF);
    FreePicture(p);
  }
}

TEST_F(ImageStoreTest, WriteRowOutsideThePictureIsIgnored) {
  UseMemory(kConventionalMemory);
  ImageBuffer* p = Picture(16, 2);
  ASSERT_NE(p, nullptr);
  FillWhite(p);
  uint8_t zeros[16] = {};
  // The result is 1 although nothing is written, so it does not tell a caller that the row was out
  // of range.
  EXPECT_EQ(WriteRow(p, zeros, -1), 1);
  EXPECT_EQ(WriteRow(p, zeros, 2), 1);
  EXPECT_EQ(RowAddress(p, 0)[0], 0xFF);
  // Pixels fill only 8 of the 16 bytes in a row; byte 15 is padding, which FillWhite sets as well.
  EXPECT_EQ(RowAddress(p, 1)[15], 0xFF);
  EXPECT_EQ(RowAddress(p, 2), nullptr);
  FreePicture(p);
  EXPECT_EQ(FreePicture(nullptr), nullptr);
}

TEST_F(ImageStoreTest, NoFallBackBetweenKinds) {
  ems::SetSizeKb(0);
  UseMemory(kEmsMemory);
  EXPECT_EQ(Picture(640, 480), nullptr) << "EMS configured, no EMS driver";

  xms::SetSizeKb(64);
  UseMemory(kXmsMemory);
  EXPECT_EQ(Picture(640, 480), nullptr) << "153600 bytes do not fit 64 KiB of XMS";
  // 32 bytes a row times 64 rows is 2048 bytes, so the same 64 KiB that refused the larger picture
  // holds this one.
  ImageBuffer* small = Picture(64, 64);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->kind, kXmsMemory);
  FreePicture(small);
}

TEST_F(ImageStoreTest, UnknownMemoryCodeUsesConventionalMemoryWithoutTheReserve) {
  ChooseBackend(7, kReserveKb);
  EXPECT_STREQ(g_memory_backend.name, "DOS");
  ImageBuffer* p = Picture(640, 4);
  ASSERT_NE(p, nullptr);
  // The record carries the kind really used, not the code 7 that was asked for.
  EXPECT_EQ(p->kind, kConventionalMemory);
  ASSERT_NE(RowAddress(p, 3), nullptr);
  FreePicture(p);
}

}  // namespace
