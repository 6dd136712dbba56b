/*
 * Checks the emulated memory services: a far heap with a capacity, EMS pages seen through a frame,
 * XMS blocks reached by moves, and the zero filling behind a fresh start. Sizes are set small, so
 * that limits are reached with a few calls and the counts can be worked out by hand. The services
 * keep global state, so the EMS and XMS fixtures reset their driver before each test and give it a
 * large size afterwards. Data is written through one route and read back through another, after a
 * remap, a move, a reset or a power cycle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ems.h"
#include "platform/farheap.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "platform/xms.h"
#include "platform/zero_fill.h"

namespace {

// --- Far heap ------------------------------------------------------------------------------

TEST(FarHeap, CountsEveryBlockWithItsHeaderInParagraphs) {
  farheap::SetCapacityKb(64);
  uint32_t start = farheap::CoreLeft();
  // Blocks may be in use before the test starts, so the checks compare with this starting value
  // instead of expecting 0.
  uint32_t in_use = farheap::BytesInUse();
  EXPECT_EQ(start + in_use, 64u * 1024);
  std::vector<void*> blocks;
  uint32_t before = start;
  for (uint32_t bytes : {1u, 15u, 16u, 17u, 1000u}) {
    void* block = farheap::Allocate(bytes);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, bytes);
    // The cost is the request plus a header, rounded up to 16 bytes. A request of 16 therefore
    // takes at least 32, while 1 byte takes at least 16.
    uint32_t taken = before - farheap::CoreLeft();
    EXPECT_GT(taken, bytes) << bytes;  // the block header counts too
    EXPECT_EQ(taken % 16, 0u) << bytes;
    EXPECT_EQ(farheap::BytesInUse() - in_use, start - farheap::CoreLeft());
    before = farheap::CoreLeft();
    blocks.push_back(block);
  }
  // The blocks are freed in the order they were allocated, and the total must still return to its
  // starting value exactly.
  for (void* block : blocks) farheap::Free(block);
  EXPECT_EQ(farheap::CoreLeft(), start);
  EXPECT_EQ(farheap::BytesInUse(), in_use);
}

TEST(FarHeap, RefusesWhatExceedsTheCapacity) {
  farheap::SetCapacityKb(64);
  uint32_t left = farheap::CoreLeft();
  EXPECT_EQ(farheap::Allocate(left), nullptr);  // the header would not fit
  EXPECT_EQ(farheap::CoreLeft(), left);
  // At most 64 bytes remain after this block, less its own header. The next request for 64 needs a
  // header as well, so it cannot fit.
  void* most = farheap::Allocate(left - 64);
  ASSERT_NE(most, nullptr);
  EXPECT_EQ(farheap::Allocate(64), nullptr);
  farheap::Free(most);
  EXPECT_EQ(farheap::Allocate(0), nullptr);
  EXPECT_EQ(farheap::AllocateZeroed(0x10000, 0x10000), nullptr);  // 2^32 must not wrap to 0
  EXPECT_EQ(farheap::CoreLeft(), left);

  // The size is the product of the two arguments, 300 bytes, and each of them must read as zero.
  auto* zeroed = static_cast<uint8_t*>(farheap::AllocateZeroed(100, 3));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(zeroed[i], 0) << i;
  farheap::Free(zeroed);
  // Freeing null or an address the heap did not hand out has to leave the accounting alone, as the
  // CoreLeft check below confirms.
  farheap::Free(nullptr);
  int not_from_the_heap = 0;
  farheap::Free(&not_from_the_heap);
  EXPECT_EQ(farheap::CoreLeft(), left);
  // The capacity is global, so it is raised again for whatever runs next.
  farheap::SetCapacityKb(65536);
}

// --- EMS -----------------------------------------------------------------------------------

class Ems : public ::testing::Test {
 protected:
  // A page is 16 KB, so 256 KB gives the 16 pages that the counts below start from. Setting the
  // size also drops every handle, which keeps the tests independent.
  void SetUp() override { ems::SetSizeKb(256); }  // 16 pages
  void TearDown() override { ems::SetSizeKb(32768); }
};

TEST_F(Ems, FramePointerShowsOnlyTheLastMappedPage) {
  uint16_t segment = 0;
  ASSERT_EQ(ems::Status(), 0);
  ASSERT_EQ(ems::GetPageFrame(&segment), 0);
  ASSERT_EQ(segment, ems::kFrameSegment);
  uint16_t handle = 0;
  ASSERT_EQ(ems::AllocatePages(3, &handle), 0);

  ASSERT_EQ(ems::MapPage(0, 0, handle), 0);
  // The pointer is fetched once and kept across the remaps: MapPage changes the bytes behind the
  // address, not the address.
  uint8_t* row = ems::FramePointer(segment, 100);
  ASSERT_NE(row, nullptr);
  std::memset(row, 0xAA, 50);
  ASSERT_EQ(ems::MapPage(0, 1, handle), 0);
  EXPECT_NE(row[0], 0xAA);  // the same pointer now shows page 1
  std::memset(row, 0x55, 50);
  ASSERT_EQ(ems::MapPage(0, 0, handle), 0);
  EXPECT_EQ(row[0], 0xAA);
  EXPECT_EQ(row[49], 0xAA);
  // Written through the frame without any call that announces it. The byte must still reach
  // logical page 0 when page 1 is mapped over it, which the window at physical page 3 shows at the
  // end.
  row[0] = 0x11;
  ASSERT_EQ(ems::MapPage(0, 0, handle), 0);  // mapped already: the frame is left as it is
  EXPECT_EQ(row[0], 0x11);
  ASSERT_EQ(ems::MapPage(0, 1, handle), 0);
  EXPECT_EQ(row[0], 0x55);

  // Another physical page is another window on the same pages.
  ASSERT_EQ(ems::MapPage(3, 0, handle), 0);
  EXPECT_EQ(ems::FramePointer(segment, 3 * 16384 + 100)[0], 0x11);
  EXPECT_EQ(ems::ReleasePages(handle), 0);
}

TEST_F(Ems, FramePointerCoversOnlyTheFrame) {
  struct Case {
    uint16_t segment;
    uint16_t offset;
    bool inside;
  };
  // The address is segment * 16 + offset, and the frame spans 0xE0000 to 0xEFFFF. 0xDFFF:0x000F is
  // 0xDFFFF, one byte below it, and 0xDFFF:0x0010 is 0xE0000, its first byte. 0xEFFF:0x0010 is
  // 0xF0000, one past the end.
  for (const Case& c :
       {Case{0xE000, 0, true}, Case{0xE000, 0xFFFF, true}, Case{0xDFFF, 0x000F, false},
        Case{0xDFFF, 0x0010, true}, Case{0xF000, 0, false}, Case{0xEFFF, 0x0010, false},
        Case{0xA000, 0, false}}) {
    EXPECT_EQ(ems::FramePointer(c.segment, c.offset) != nullptr, c.inside)
        << std::hex << c.segment << ":" << c.offset;
  }
  // Different pairs for one address give one pointer: both are 0xE4000, the start of the second
  // physical page.
  EXPECT_EQ(ems::FramePointer(0xE400, 0), ems::FramePointer(0xE000, 0x4000));
}

TEST_F(Ems, PageCountsAndHandleErrors) {
  uint16_t unallocated = 0;
  uint16_t total = 0;
  ASSERT_EQ(ems::GetPageCounts(&unallocated, &total), 0);
  EXPECT_EQ(total, 16);
  EXPECT_EQ(unallocated, 16);
  uint16_t handle = 0;
  ASSERT_EQ(ems::AllocatePages(10, &handle), 0);
  ASSERT_EQ(ems::GetPageCounts(&unallocated, &total), 0);
  EXPECT_EQ(unallocated, 6);
  EXPECT_EQ(ems::HandlesInUse(), 1);

  uint16_t other = 0;
  struct Case {
    const char* what;
    uint8_t status;
    uint8_t expected;
  };
  // The calls run while the array is being filled, in the order written, and the loop afterwards
  // only compares the stored statuses. With 16 pages in total and 6 free, 17 fails as more than
  // exist and 7 as more than are free. The handle owns logical pages 0 to 9, and the frame has
  // physical pages 0 to 3.
  const Case cases[] = {
      {"more than there are", ems::AllocatePages(17, &other), 0x87},
      {"more than are free", ems::AllocatePages(7, &other), 0x88},
      {"no pages", ems::AllocatePages(0, &other), 0x89},
      {"logical page past the end", ems::MapPage(0, 10, handle), 0x8A},
      {"physical page past the frame", ems::MapPage(4, 0, handle), 0x8B},
      {"unknown handle to map", ems::MapPage(0, 0, static_cast<uint16_t>(handle + 1)), 0x83},
      {"unknown handle to release", ems::ReleasePages(static_cast<uint16_t>(handle + 1)), 0x83},
      {"the last page", ems::MapPage(0, 9, handle), 0x00},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;

  EXPECT_EQ(ems::ReleasePages(handle), 0);
  // A released handle is unknown from then on, both to a second release and to mapping.
  EXPECT_EQ(ems::ReleasePages(handle), 0x83);
  EXPECT_EQ(ems::MapPage(0, 0, handle), 0x83);
  ASSERT_EQ(ems::GetPageCounts(&unallocated, &total), 0);
  EXPECT_EQ(unallocated, 16);
  EXPECT_EQ(ems::HandlesInUse(), 0);
}

TEST_F(Ems, ReleasedPagesDoNotShowThroughNewOnes) {
  uint16_t first = 0;
  ASSERT_EQ(ems::AllocatePages(1, &first), 0);
  ASSERT_EQ(ems::MapPage(0, 0, first), 0);
  std::memset(ems::FramePointer(ems::kFrameSegment, 0), 0x77, ems::kPageBytes);
  ASSERT_EQ(ems::ReleasePages(first), 0);
  // The handle number comes back with new pages; the frame must not pass for them.
  uint16_t second = 0;
  ASSERT_EQ(ems::AllocatePages(1, &second), 0);
  ASSERT_EQ(ems::MapPage(0, 0, second), 0);
  // MapPage leaves the frame as it is when the page is mapped already. With the same handle number
  // and logical page 0, a mapping left over from the released handle would look like that case and
  // show the old 0x77 bytes.
  EXPECT_NE(ems::FramePointer(ems::kFrameSegment, 0)[0], 0x77);
}

TEST_F(Ems, AbsentDriver) {
  // Size 0 means that there is no driver: calls report an error status and the frame has no
  // address.
  ems::SetSizeKb(0);
  EXPECT_FALSE(ems::Present());
  EXPECT_NE(ems::Status(), 0);
  uint16_t handle = 0;
  EXPECT_NE(ems::AllocatePages(1, &handle), 0);
  EXPECT_EQ(ems::FramePointer(ems::kFrameSegment, 0), nullptr);
}

// Each reset gives a driver with nothing allocated, every handle free and a frame of zeros,
// however much the program left mapped and written there.
TEST_F(Ems, ResetReleasesEverythingAndClearsTheFrame) {
  for (int cycle = 0; cycle < 3; ++cycle) {
    uint16_t handles[3] = {};
    for (uint16_t& handle : handles) ASSERT_EQ(ems::AllocatePages(2, &handle), 0);
    for (uint8_t physical = 0; physical < 4; ++physical) {
      // The logical page alternates between 0 and 1, the two pages each handle owns, and the
      // handle goes round the three. Physical page 3 thus shows page 1 of the first handle, and
      // the whole frame is backed by different pages.
      ASSERT_EQ(ems::MapPage(physical, physical & 1, handles[physical % 3]), 0);
      std::memset(ems::FramePointer(ems::kFrameSegment, static_cast<uint16_t>(physical * 16384)),
                  0x5A + physical, ems::kPageBytes);
    }
    // The size is the same as before, yet the call must still act as a full reset.
    ems::SetSizeKb(256);
    EXPECT_EQ(ems::HandlesInUse(), 0);
    uint16_t unallocated = 0, total = 0;
    ASSERT_EQ(ems::GetPageCounts(&unallocated, &total), 0);
    EXPECT_EQ(unallocated, 16);
    EXPECT_EQ(total, 16);
    const uint8_t* frame = ems::FramePointer(ems::kFrameSegment, 0);
    EXPECT_EQ(std::count(frame, frame + 4 * ems::kPageBytes, 0), 4 * ems::kPageBytes) << cycle;
    // The old numbers must be refused until they are allocated again.
    for (uint16_t handle : handles) EXPECT_NE(ems::MapPage(0, 0, handle), 0);  // freed
  }
}

// --- Zero fill -----------------------------------------------------------------------------

// Whole pages and the partial pages at both ends come out zero, pages written and pages never
// touched alike, in static storage and on the heap; the bytes around the range stay.
TEST(ZeroFill, ClearsExactlyTheRangeWrittenOrNot) {
  constexpr size_t kBytes = 12 * 4096;
  alignas(4096) static uint8_t storage[kBytes];
  std::vector<uint8_t> heap(kBytes + 4096);
  // The static block starts on a 4096-byte boundary, while the vector's data need not, so the
  // range is also tried with other page offsets.
  for (uint8_t* block : {storage, heap.data()}) {
    for (int round = 0; round < 2; ++round) {
      // Pages 1, 2 and 7 written; the others as they are (untouched, or cleared before).
      for (size_t page : {1, 2, 7}) std::memset(block + page * 4096, 0xC3, 4096);
      block[100] = 0x11;          // before the range
      block[kBytes - 50] = 0x22;  // after it
      // The range runs from 1000 to 49052 and so begins and ends inside a page. The marks at 100
      // and 49102 lie in those same pages, just outside the range, and would be lost if whole
      // pages were cleared.
      const size_t first = 1000, last = kBytes - 100;
      // Ten non-zero bytes at each end make sure that the partial pages really have something to
      // clear.
      std::memset(block + first, 0xE7, 10);
      std::memset(block + last - 10, 0xE7, 10);
      ZeroFill(block + first, last - first);
      EXPECT_EQ(std::count(block + first, block + last, 0), static_cast<long>(last - first));
      EXPECT_EQ(block[100], 0x11);
      EXPECT_EQ(block[kBytes - 50], 0x22);
      // What is cleared can be written again.
      block[5 * 4096] = 0x33;
      EXPECT_EQ(block[5 * 4096], 0x33);
    }
  }
  // A range inside one page.
  std::memset(storage + 10, 0xFF, 20);
  // Clears bytes 12 to 27 of the 0xFF bytes at 10 to 29, so the neighbours at 11 and 28 must keep
  // their value.
  ZeroFill(storage + 12, 16);
  EXPECT_EQ(storage[11], 0xFF);
  EXPECT_EQ(std::count(storage + 12, storage + 28, 0), 16);
  EXPECT_EQ(storage[28], 0xFF);
}

// Every power-on finds video memory and the EMS frame all zero, whatever the run before left in
// them: written through the adapter, straight into the planes or through the frame.
TEST(PowerCycle, EveryPowerOnStartsFromZeroedMemory) {
  for (int cycle = 0; cycle < 4; ++cycle) {
    machine::PowerOn();
    const uint32_t* planes = vga::PlaneWords();
    // There is one 32-bit word for each plane address, holding all four planes, so kPlaneBytes
    // counts words here.
    EXPECT_EQ(std::count(planes, planes + vga::kPlaneBytes, 0u),
              static_cast<long>(vga::kPlaneBytes))
        << cycle;
    const uint8_t* frame = ems::FramePointer(ems::kFrameSegment, 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(std::count(frame, frame + 4 * ems::kPageBytes, 0), 4 * ems::kPageBytes) << cycle;

    // Even cycles fill the planes directly, and odd ones go through vga::Write at every 997th
    // address. The check at the top of the next cycle sees what each left behind, which is why the
    // cycles alternate. The direct fill bypasses vga::Write, so MarkChanged is called by hand.
    if (cycle % 2 == 0) {
      std::fill_n(vga::MutablePlaneWords(), vga::kPlaneBytes, 0xA5A5A5A5u);
      vga::MarkChanged();
    } else {
      for (uint32_t offset = 0; offset < vga::kPlaneBytes; offset += 997) vga::Write(offset, 0x81);
    }
    uint16_t handle = 0;
    ASSERT_EQ(ems::AllocatePages(4, &handle), 0);
    for (uint8_t physical = 0; physical < 4; ++physical) {
      ASSERT_EQ(ems::MapPage(physical, physical, handle), 0);
    }
    // The four physical pages lie next to each other, so one memset dirties the whole 64 KB frame.
    // The handle is deliberately still allocated and mapped at power-off.
    std::memset(ems::FramePointer(ems::kFrameSegment, 0), 0x3C, 4 * ems::kPageBytes);
    machine::PowerOff();
  }
  // Leaves the machine switched on for the tests that follow.
  machine::PowerOn();
}

// --- XMS -----------------------------------------------------------------------------------

class Xms : public ::testing::Test {
 protected:
  void SetUp() override { xms::SetSizeKb(1024); }
  void TearDown() override { xms::SetSizeKb(65535); }

  // A move names each side by handle, offset and pointer. Handle 0 means ordinary memory, where
  // the pointer is used; with any other handle the offset counts from the start of the block.
  static xms::Move ToBlock(uint16_t handle, uint32_t offset, const void* from, uint32_t length) {
    return xms::Move{length, 0, 0, from, handle, offset, nullptr};
  }
  static xms::Move FromBlock(uint16_t handle, uint32_t offset, void* to, uint32_t length) {
    return xms::Move{length, handle, offset, nullptr, 0, 0, to};
  }
};

TEST_F(Xms, AllocatesAndMovesBothWays) {
  ASSERT_TRUE(xms::Installed());
  EXPECT_EQ(xms::Version(), 0x0300);
  uint16_t largest = 0;
  uint16_t total = 0;
  ASSERT_TRUE(xms::QueryFree(&largest, &total));
  EXPECT_EQ(largest, 1024);
  uint16_t handle = 0;
  ASSERT_TRUE(xms::Allocate(4, &handle));
  ASSERT_TRUE(xms::QueryFree(&largest, &total));
  EXPECT_EQ(largest, 1020);

  std::vector<uint8_t> row(512);
  // Since 7 is odd, the values repeat only after 256 bytes, so data landing a few bytes off does
  // not compare equal.
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_TRUE(xms::MoveBlock(ToBlock(handle, 4096 - 512, row.data(), 512)));  // the last bytes
  std::vector<uint8_t> back(512);
  ASSERT_TRUE(xms::MoveBlock(FromBlock(handle, 4096 - 512, back.data(), 512)));
  EXPECT_EQ(back, row);
  // Block to block, and a length of 0.
  uint16_t other = 0;
  ASSERT_TRUE(xms::Allocate(1, &other));
  ASSERT_TRUE(xms::MoveBlock(xms::Move{512, handle, 4096 - 512, nullptr, other, 0, nullptr}));
  // Wipes the result of the earlier move, so that the next comparison can only succeed through the
  // copy in the second block.
  std::fill(back.begin(), back.end(), 0);
  ASSERT_TRUE(xms::MoveBlock(FromBlock(other, 0, back.data(), 512)));
  EXPECT_EQ(back, row);
  // Offset 1024 is exactly the end of this 1 KB block. A length of 0 is accepted there, while 2
  // bytes at the same offset are an error in the next test.
  EXPECT_TRUE(xms::MoveBlock(FromBlock(other, 1024, back.data(), 0)));

  EXPECT_EQ(xms::HandlesInUse(), 2);
  EXPECT_TRUE(xms::Free(handle));
  EXPECT_TRUE(xms::Free(other));
  ASSERT_TRUE(xms::QueryFree(&largest, &total));
  EXPECT_EQ(largest, 1024);
  EXPECT_EQ(xms::HandlesInUse(), 0);
}

TEST_F(Xms, ReportsEachBadMoveAndHandle) {
  uint16_t handle = 0;
  ASSERT_TRUE(xms::Allocate(1, &handle));
  uint16_t missing = static_cast<uint16_t>(handle + 1);
  // Two bytes larger than the block, so the move that runs over the block's end still reads inside
  // this buffer.
  uint8_t buffer[1026] = {};
  struct Case {
    const char* what;
    xms::Move move;
    uint8_t error;
  };
  // Only the moves are stored here; they run in the loop, because LastError must be read right
  // after the call it belongs to. Offset 0xFFFFFFFE plus 4 wraps to 2 in 32 bits, so a plain sum
  // would pass for a valid end. Source and destination faults have separate codes: A3 and A4
  // against A5 and A6.
  const Case cases[] = {
      {"odd length", ToBlock(handle, 0, buffer, 3), 0xA7},
      {"unknown source handle", FromBlock(missing, 0, buffer, 2), 0xA3},
      {"source past the end", FromBlock(handle, 1024, buffer, 2), 0xA4},
      {"source running over the end", FromBlock(handle, 2, buffer, 1024), 0xA4},
      {"source offset near 4 GiB", FromBlock(handle, 0xFFFFFFFE, buffer, 4), 0xA4},
      {"unknown destination handle", ToBlock(missing, 0, buffer, 2), 0xA5},
      {"destination past the end", ToBlock(handle, 1024, buffer, 2), 0xA6},
      {"destination running over the end", ToBlock(handle, 0, buffer, 1026), 0xA6},
      {"no conventional destination", FromBlock(handle, 0, nullptr, 2), 0xA6},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(xms::MoveBlock(c.move)) << c.what;
    EXPECT_EQ(xms::LastError(), c.error) << c.what;
  }
  EXPECT_FALSE(xms::Free(missing));
  EXPECT_EQ(xms::LastError(), 0xA2);
  uint16_t big = 0;
  // One of the 1024 KB is already taken, so the request is 1 KB too large.
  EXPECT_FALSE(xms::Allocate(1024, &big));
  EXPECT_EQ(xms::LastError(), 0xA0);
  ASSERT_TRUE(xms::Free(handle));
  EXPECT_FALSE(xms::MoveBlock(FromBlock(handle, 0, buffer, 2)));
  EXPECT_EQ(xms::LastError(), 0xA3);
}

TEST_F(Xms, AbsentDriver) {
  xms::SetSizeKb(0);
  EXPECT_FALSE(xms::Installed());
  uint16_t handle = 0;
  EXPECT_FALSE(xms::Allocate(1, &handle));
  uint16_t largest = 0;
  uint16_t total = 0;
  EXPECT_FALSE(xms::QueryFree(&largest, &total));
}

}  // namespace
