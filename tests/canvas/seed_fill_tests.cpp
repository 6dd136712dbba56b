// The scanline seed fill on bitmaps whose regions need far more pending segments than the first
// stack holds: every 4-connected pixel of the seed's value is filled, and nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <utility>
#include <vector>

#include "canvas/seed_fill.h"
#include "platform/farheap.h"
#include "platform/machine.h"

namespace {

using Bitmap = std::vector<std::vector<uint8_t>>;  // 1 = wall

// The region of the seed found the plain way, breadth first.
Bitmap Reference(const Bitmap& walls, int x, int y) {
  const int h = static_cast<int>(walls.size()), w = static_cast<int>(walls[0].size());
  Bitmap filled(walls.size(), std::vector<uint8_t>(walls[0].size(), 0));
  std::deque<std::pair<int, int>> queue = {{x, y}};
  filled[y][x] = 1;
  while (!queue.empty()) {
    auto [px, py] = queue.front();
    queue.pop_front();
    for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
      const int nx = px + dx, ny = py + dy;
      if (nx < 0 || ny < 0 || nx >= w || ny >= h || walls[ny][nx] || filled[ny][nx]) continue;
      filled[ny][nx] = 1;
      queue.push_back({nx, ny});
    }
  }
  return filled;
}

Bitmap Fill(const Bitmap& walls, int x, int y) {
  const int h = static_cast<int>(walls.size()), w = static_cast<int>(walls[0].size());
  Bitmap state = walls;  // 1 wall, 2 filled
  EXPECT_TRUE(seed_fill::Run(
      x, y, w, h, [&](int px, int py) { return state[py][px] == 0; },
      [&](int px, int py) { state[py][px] = 2; }));
  Bitmap filled(walls.size(), std::vector<uint8_t>(walls[0].size(), 0));
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px) filled[py][px] = state[py][px] == 2;
  return filled;
}

class SeedFill : public ::testing::Test {
 protected:
  void SetUp() override { machine::PowerOn(); }
  void TearDown() override { machine::PowerOff(); }
};

TEST_F(SeedFill, ConvolutedRegionsAreFilledCompletely) {
  struct Case {
    const char* name;
    Bitmap walls;
  };
  std::vector<Case> cases;
  // A comb: a spine along the top and 1-pixel teeth between 1-pixel walls, each tooth's
  // bottom a separate pending segment.
  Bitmap comb(400, std::vector<uint8_t>(1600, 0));
  for (int y = 1; y < 400; ++y)
    for (int x = 1; x < 1600; x += 2) comb[y][x] = 1;
  cases.push_back({"comb", comb});
  // A serpentine of walls with alternating gaps.
  Bitmap serpentine(300, std::vector<uint8_t>(300, 0));
  for (int x = 1; x < 300; x += 2)
    for (int y = 0; y < 300; ++y) serpentine[y][x] = (x / 2) % 2 ? y != 0 : y != 299;
  cases.push_back({"serpentine", serpentine});
  // Noise: walls scattered at random, a maze of small and large pockets.
  std::mt19937 random(7);
  Bitmap noise(600, std::vector<uint8_t>(600, 0));
  for (auto& row : noise)
    for (auto& pixel : row) pixel = random() % 100 < 38;
  noise[0][0] = 0;
  cases.push_back({"noise", noise});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Fill(c.walls, 0, 0) == Reference(c.walls, 0, 0));
  }
}

TEST_F(SeedFill, ASeedOnAWallOrOutsideFillsNothingAndNoStackMeansNoFill) {
  Bitmap walls(4, std::vector<uint8_t>(4, 0));
  walls[1][1] = 1;
  int fills = 0;
  const auto fillable = [&](int x, int y) { return walls[y][x] == 0; };
  const auto count = [&](int, int) { ++fills; };
  EXPECT_TRUE(seed_fill::Run(1, 1, 4, 4, fillable, count));
  EXPECT_TRUE(seed_fill::Run(4, 0, 4, 4, fillable, count));
  EXPECT_TRUE(seed_fill::Run(0, -1, 4, 4, fillable, count));
  EXPECT_EQ(fills, 0);
  // Less far heap than the first stack needs: the fill reports it and touches nothing.
  farheap::SetCapacityKb(0);
  EXPECT_FALSE(seed_fill::Run(0, 0, 4, 4, fillable, count));
  EXPECT_EQ(fills, 0);
}

}  // namespace
