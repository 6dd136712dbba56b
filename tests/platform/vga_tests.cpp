#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/vga.h"

namespace {

class VgaTest : public ::testing::Test {
 protected:
  void SetUp() override { vga::Reset(); }
  void TearDown() override { vga::ResetRegisters(); }

  // The byte of one plane at an address, read through read map select.
  static uint8_t PlaneByte(uint32_t offset, uint8_t plane) {
    vga::SetReadMap(plane);
    return vga::Read(offset);
  }

  // Writes a different byte into each plane of an address.
  static void StorePlanes(uint32_t offset, const uint8_t bytes[4]) {
    for (uint8_t p = 0; p < 4; ++p) {
      vga::SetMapMask(static_cast<uint8_t>(1u << p));
      vga::Write(offset, bytes[p]);
    }
    vga::SetMapMask(15);
  }
};

TEST_F(VgaTest, PortWritesSetTheRegistersAndReadBack) {
  vga::OutPort(0x3C4, 2);
  vga::OutPort(0x3C5, 0x05);
  vga::OutPort(0x3CE, 4);
  vga::OutPort(0x3CF, 3);
  vga::OutPort(0x3CE, 5);
  vga::OutPort(0x3CF, 2);
  vga::OutPort(0x3CE, 8);
  vga::OutPort(0x3CF, 0x3C);
  EXPECT_EQ(vga::MapMask(), 0x05);
  EXPECT_EQ(vga::ReadMap(), 3);
  EXPECT_EQ(vga::WriteMode(), 2);
  EXPECT_EQ(vga::BitMask(), 0x3C);
  // The data port reads the register its index port names.
  EXPECT_EQ(vga::InPort(0x3CF), 0x3C);
  vga::OutPort(0x3C4, 2);
  EXPECT_EQ(vga::InPort(0x3C5), 0x05);
}

// What the adapter does not emulate is counted when the program asks for it; what it does
// emulate, and the zeros a mode set leaves, are not.
TEST_F(VgaTest, UnemulatedRegisterValuesAreCounted) {
  struct Case {
    const char* what;
    uint8_t index, value;
    bool counted;
  } cases[] = {
      {"write mode 0", 5, 0x00, false},  {"write mode 2", 5, 0x02, false},
      {"write mode 1", 5, 0x01, false},  {"write mode 3", 5, 0x03, true},
      {"read mode 1", 5, 0x08, true},    {"set/reset 0", 0, 0x00, false},
      {"set/reset 5", 0, 0x05, true},    {"enable set/reset 15", 1, 0x0F, true},
      {"data rotate 0", 3, 0x00, false}, {"rotate by 1", 3, 0x01, true},
      {"XOR function", 3, 0x18, true},   {"bit mask", 8, 0x3C, false},
  };
  const uint64_t before = vga::UnemulatedUseCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vga::ClearUnemulatedUseCount();
    vga::OutPort(0x3CE, c.index);
    vga::OutPort(0x3CF, c.value);
    EXPECT_EQ(vga::UnemulatedUseCount(), c.counted ? 1u : 0u);
  }
  vga::ClearUnemulatedUseCount();
  vga::SetWriteMode(3);
  EXPECT_EQ(vga::UnemulatedUseCount(), 1u) << "the convenience form too";
  // Put back what the other tests of this program ran up, for the check at its end.
  vga::ClearUnemulatedUseCount();
  for (uint64_t i = 0; i < before; ++i) vga::SetWriteMode(3);
}

TEST_F(VgaTest, WriteModeZeroReachesOnlyTheMappedPlanes) {
  const uint8_t before[4] = {0x11, 0x22, 0x33, 0x44};
  StorePlanes(100, before);
  vga::SetMapMask(0x05);  // planes 0 and 2
  vga::Write(100, 0xA5);
  EXPECT_EQ(PlaneByte(100, 0), 0xA5);
  EXPECT_EQ(PlaneByte(100, 1), 0x22);
  EXPECT_EQ(PlaneByte(100, 2), 0xA5);
  EXPECT_EQ(PlaneByte(100, 3), 0x44);
}

TEST_F(VgaTest, WriteModeTwoSetsOnePixelUnderTheBitMask) {
  // Pixel 3 of byte 7 of row 2 is screen pixel (59, 2); its neighbours keep colour 6.
  const uint32_t offset = 2 * vga::kBytesPerRow + 7;
  const uint8_t colour6[4] = {0x00, 0xFF, 0xFF, 0x00};
  StorePlanes(offset, colour6);
  vga::SetBitMask(0x80 >> 3);
  vga::SetWriteMode(2);
  vga::Read(offset);  // load the latches with the old pixels
  vga::Write(offset, 0x0B);
  vga::ResetRegisters();
  for (int x = 56; x < 64; ++x) {
    EXPECT_EQ(vga::PixelAt(x, 2), x == 59 ? 11 : 6) << "x " << x;
  }
}

TEST_F(VgaTest, LatchedBytesAreCopiedWhenTheBitMaskIsZero) {
  const uint8_t source[4] = {0x12, 0x34, 0x56, 0x78};
  StorePlanes(500, source);
  vga::Read(500);
  vga::SetBitMask(0x00);
  vga::Write(9000, 0xFF);  // the CPU byte is masked off entirely
  vga::SetBitMask(0xFF);
  for (uint8_t p = 0; p < 4; ++p) EXPECT_EQ(PlaneByte(9000, p), source[p]) << "plane " << int(p);
}

// The string moves must give exactly what the same number of single writes gives, in the
// fast path (write mode 0, bit mask FFh) and in the latch-merging ones.
struct StringWriteCase {
  uint8_t write_mode;
  uint8_t bit_mask;
  uint8_t map_mask;
};

class StringWriteTest : public VgaTest, public ::testing::WithParamInterface<StringWriteCase> {};

TEST_P(StringWriteTest, WriteBytesMatchesSingleWrites) {
  const StringWriteCase c = GetParam();
  constexpr uint32_t kStart = 1000, kCount = 300;
  std::vector<uint8_t> data(kCount);
  for (uint32_t i = 0; i < kCount; ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);

  // Same background at both places, latches from the same address.
  auto prepare = [&](uint32_t at) {
    for (uint32_t i = 0; i < kCount; ++i) {
      const uint8_t planes[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(~i),
                                 static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i ^ 0x5A)};
      StorePlanes(at + i, planes);
    }
  };
  constexpr uint32_t kOther = 20000;
  prepare(kStart);
  prepare(kOther);
  const uint8_t latch_source[4] = {0xF0, 0x0F, 0xCC, 0x33};
  StorePlanes(40000, latch_source);

  vga::SetWriteMode(c.write_mode);
  vga::SetBitMask(c.bit_mask);
  vga::SetMapMask(c.map_mask);
  vga::Read(40000);
  vga::WriteBytes(kStart, data.data(), kCount);
  for (uint32_t i = 0; i < kCount; ++i) vga::Write(kOther + i, data[i]);
  vga::ResetRegisters();

  for (uint32_t i = 0; i < kCount; ++i) {
    for (uint8_t p = 0; p < 4; ++p) {
      ASSERT_EQ(PlaneByte(kStart + i, p), PlaneByte(kOther + i, p))
          << "byte " << i << " plane " << int(p);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, StringWriteTest,
    ::testing::Values(StringWriteCase{0, 0xFF, 0x0F}, StringWriteCase{0, 0xFF, 0x04},
                      StringWriteCase{0, 0x81, 0x0F}, StringWriteCase{2, 0xFF, 0x0F},
                      StringWriteCase{2, 0x3C, 0x0B}, StringWriteCase{1, 0xFF, 0x0F}));

TEST_F(VgaTest, PlaneRowsGoThroughTheMapMaskAndComeBackThroughReadMap) {
  // The canvas copy: four plane rows written one plane at a time, read back the same way.
  constexpr size_t kCount = vga::kBytesPerRow * 3;
  std::vector<uint8_t> rows[4];
  for (uint8_t p = 0; p < 4; ++p) {
    rows[p].resize(kCount);
    for (size_t i = 0; i < kCount; ++i) rows[p][i] = static_cast<uint8_t>(i * (p + 3) + p);
    vga::SetMapMask(static_cast<uint8_t>(1u << p));
    vga::WriteBytes(160, rows[p].data(), kCount);
  }
  vga::SetMapMask(15);
  for (uint8_t p = 0; p < 4; ++p) {
    std::vector<uint8_t> back(kCount);
    vga::SetReadMap(p);
    vga::ReadBytes(160, back.data(), kCount);
    EXPECT_EQ(back, rows[p]) << "plane " << int(p);
  }
  // The latches hold the last address read.
  vga::SetBitMask(0);
  vga::Write(30000, 0);
  vga::SetBitMask(0xFF);
  for (uint8_t p = 0; p < 4; ++p) EXPECT_EQ(PlaneByte(30000, p), rows[p][kCount - 1]);
}

TEST_F(VgaTest, StringMovesWrapAtTheEndOfTheSegment) {
  const uint8_t data[4] = {1, 2, 3, 4};
  vga::WriteBytes(0xFFFE, data, 4);
  uint8_t back[4] = {};
  vga::ReadBytes(0xFFFE, back, 4);
  EXPECT_EQ(PlaneByte(0xFFFF, 0), 2);
  EXPECT_EQ(PlaneByte(0x0000, 0), 3);
  EXPECT_EQ(PlaneByte(0x0001, 0), 4);
  EXPECT_EQ(back[3], 4);
}

TEST_F(VgaTest, PixelAccessMatchesThePlaneBits) {
  vga::SetPixelDirect(13, 5, 9);  // planes 0 and 3
  const uint32_t offset = 5 * vga::kBytesPerRow + 1;
  EXPECT_EQ(PlaneByte(offset, 0), 0x80 >> 5);
  EXPECT_EQ(PlaneByte(offset, 1), 0);
  EXPECT_EQ(PlaneByte(offset, 3), 0x80 >> 5);
  EXPECT_EQ(vga::PixelAt(13, 5), 9);
  EXPECT_EQ(vga::PixelAt(12, 5), 0);
  EXPECT_EQ(vga::PixelAt(-1, 5), 0);
  EXPECT_EQ(vga::PixelAt(640, 5), 0);
  vga::SetPixelDirect(640, 0, 15);  // off the screen: nothing, not the next row
  EXPECT_EQ(vga::PixelAt(0, 1), 0);
}

TEST_F(VgaTest, WritesCountAsChanges) {
  const uint64_t before = vga::ChangeCount();
  vga::Write(0, 1);
  const uint64_t after_write = vga::ChangeCount();
  EXPECT_GT(after_write, before);
  vga::Read(0);
  EXPECT_EQ(vga::ChangeCount(), after_write);
  const uint8_t data[2] = {1, 2};
  vga::WriteBytes(0, data, 2);
  EXPECT_GT(vga::ChangeCount(), after_write);
}

}  // namespace

namespace {

// Video memory as it stands, every plane of every address.
std::vector<uint32_t> Memory() {
  return std::vector<uint32_t>(vga::PlaneWords(), vga::PlaneWords() + vga::kPlaneBytes);
}

void FillScreen(uint32_t seed) {
  uint32_t* words = vga::MutablePlaneWords();
  for (uint32_t i = 0; i < vga::kPlaneBytes; ++i) words[i] = (i + seed) * 2654435761u;
}

// The latches as they stand, stored at `scratch` (< 65536) by a write in write mode 1 (all
// planes), and read back as one word.
uint32_t Latches(uint32_t scratch) {
  const uint8_t map_mask = vga::MapMask(), write_mode = vga::WriteMode();
  vga::SetMapMask(15);
  vga::SetWriteMode(1);
  vga::Write(scratch, 0);
  vga::SetWriteMode(write_mode);
  vga::SetMapMask(map_mask);
  return vga::PlaneWords()[scratch];
}

// The paths this processor has, narrowest first, each once.
std::vector<vga::RowPath> AvailableRowPaths() {
  std::vector<vga::RowPath> paths;
  for (vga::RowPath asked : {vga::RowPath::kPlain, vga::RowPath::kSse2, vga::RowPath::kSsse3,
                             vga::RowPath::kAvx2, vga::RowPath::kAvx512}) {
    const vga::RowPath got = vga::LimitRowPath(asked);
    if (paths.empty() || paths.back() != got) paths.push_back(got);
  }
  return paths;  // the widest is in use again
}

// The one-pass row and block transfers give what the four single-plane moves give, row by row:
// the same memory (random rows, every length a screen row has, so every vector step and tail),
// the same registers and latches, for planes left out, at the end of the segment and through
// the write logic when the bit mask or the write mode is not plain, on every path the
// processor has.
TEST_F(VgaTest, AllPlaneTransfersMatchTheSinglePlaneMoves) {
  struct Case {
    uint32_t offset;
    size_t count;  // 0: every length from 1 to 80
    int rows;
    unsigned planes;  // bit p: plane p is given
    uint8_t bit_mask;
    uint8_t write_mode;
  };
  const Case cases[] = {
      {11 + 80 * 16, 0, 1, 15, 0xFF, 0},  // the windowed view's first row
      {3, 0, 1, 15, 0xFF, 0},
      {11 + 80 * 16, 67, 448, 15, 0xFF, 0},  // the whole windowed view
      {0, 80, 6, 15, 0xFF, 0},
      {7, 0, 2, 0b0101, 0xFF, 0},  // planes left out
      {7, 0, 1, 0b1000, 0xFF, 0},
      {7, 77, 3, 0b0110, 0xFF, 0},
      {7, 77, 3, 0, 0xFF, 0},
      {65536 - 37, 0, 1, 15, 0xFF, 0},  // runs past the end of the segment
      {65536 - 80 * 3 - 5, 67, 5, 0b1011, 0xFF, 0},
      {65536 + 40, 33, 2, 15, 0xFF, 0},  // an offset past the segment wraps
      {100, 40, 3, 15, 0x0F, 0},         // the write logic: bit mask, write mode 2
      {100, 67, 2, 0b0111, 0xFF, 2},
  };
  std::mt19937 random(18);
  for (vga::RowPath path : AvailableRowPaths()) {
    vga::LimitRowPath(path);
    for (const Case& c : cases) {
      for (size_t count = c.count ? c.count : 1; count <= (c.count ? c.count : 80); ++count) {
        SCOPED_TRACE(testing::Message()
                     << "path " << static_cast<int>(path) << " offset " << c.offset << " count "
                     << count << " rows " << c.rows << " planes " << c.planes << " bit mask "
                     << int{c.bit_mask} << " write mode " << int{c.write_mode});
        constexpr size_t kStride = 4 * 80 + 16;
        std::vector<uint8_t> source(kStride * static_cast<size_t>(c.rows));
        for (uint8_t& byte : source) byte = static_cast<uint8_t>(random());
        const uint8_t* planes[4] = {};
        for (int p = 0; p < 4; ++p)
          if (c.planes & (1u << p)) planes[p] = source.data() + 80 * p + 1;
        const uint32_t scratch = (c.offset - 1) & 0xFFFF;  // just before the first row
        auto row_offset = [&](int r) { return c.offset + static_cast<uint32_t>(r * 80); };
        auto set_registers = [&] {
          vga::SetBitMask(c.bit_mask);
          vga::SetWriteMode(c.write_mode);
          vga::Read(c.offset + 3);  // latches for the write logic
        };

        FillScreen(c.offset);
        set_registers();
        for (int r = 0; r < c.rows; ++r) {
          for (int p = 0; p < 4; ++p) {
            vga::SetMapMask(static_cast<uint8_t>(1u << p));
            if (planes[p]) {
              vga::WriteBytes(row_offset(r), planes[p] + r * kStride, count);
            } else {
              vga::FillBytes(row_offset(r), 0, count);
            }
          }
        }
        const std::vector<uint32_t> written = Memory();
        const uint8_t mask_after = vga::MapMask();

        FillScreen(c.offset);
        set_registers();
        vga::SetMapMask(15);
        const uint64_t before_rows = vga::ChangeCount();
        for (int r = 0; r < c.rows; ++r) {
          const uint8_t* row[4] = {};
          for (int p = 0; p < 4; ++p)
            if (planes[p]) row[p] = planes[p] + r * kStride;
          vga::WritePlaneRows(row_offset(r), row, count);
        }
        EXPECT_EQ(Memory(), written);
        EXPECT_EQ(vga::MapMask(), mask_after);
        const uint64_t row_changes = vga::ChangeCount() - before_rows;
        EXPECT_GE(row_changes, static_cast<uint64_t>(c.rows));

        FillScreen(c.offset);
        set_registers();
        vga::SetMapMask(15);
        const uint64_t before_block = vga::ChangeCount();
        vga::WritePlaneBlock(c.offset, planes, kStride, count, c.rows);
        EXPECT_EQ(Memory(), written);
        EXPECT_EQ(vga::MapMask(), mask_after);
        EXPECT_EQ(vga::ChangeCount() - before_block, row_changes);
        vga::SetBitMask(0xFF);
        vga::SetWriteMode(0);

        // Back again, into rows whose other bytes must keep their values.
        std::vector<uint8_t> one_by_one(source.size(), 0xAA), by_rows(one_by_one),
            by_block(one_by_one);
        auto into = [&](std::vector<uint8_t>& rows, int p) {
          return (c.planes & (1u << p)) ? rows.data() + 80 * p + 1 : nullptr;
        };
        int last = -1;
        for (int r = 0; r < c.rows; ++r) {
          for (int p = 0; p < 4; ++p) {
            if (!into(one_by_one, p)) continue;
            vga::SetReadMap(static_cast<uint8_t>(p));
            vga::ReadBytes(row_offset(r), into(one_by_one, p) + r * kStride, count);
            last = p;
          }
        }
        const uint8_t read_map = vga::ReadMap();
        const uint32_t latched = Latches(scratch);

        for (int r = 0; r < c.rows; ++r) {
          vga::SetReadMap(0);
          uint8_t* row[4] = {};
          for (int p = 0; p < 4; ++p)
            if (into(by_rows, p)) row[p] = into(by_rows, p) + r * kStride;
          vga::ReadPlaneRows(row_offset(r), row, count);
        }
        EXPECT_EQ(by_rows, one_by_one);
        if (last >= 0) {
          EXPECT_EQ(vga::ReadMap(), read_map);
          EXPECT_EQ(Latches(scratch), latched);
        }

        vga::SetReadMap(0);
        vga::Read(scratch + 1);
        const uint32_t untouched_latches = Latches(scratch);
        uint8_t* block_planes[4] = {into(by_block, 0), into(by_block, 1), into(by_block, 2),
                                    into(by_block, 3)};
        vga::ReadPlaneBlock(c.offset, block_planes, kStride, count, c.rows);
        EXPECT_EQ(by_block, one_by_one);
        EXPECT_EQ(vga::ReadMap(), last >= 0 ? read_map : 0);
        EXPECT_EQ(Latches(scratch), last >= 0 ? latched : untouched_latches);
      }
    }
  }
}

}  // namespace
