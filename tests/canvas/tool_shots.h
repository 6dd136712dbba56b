// The drawing tools as a user meets them: the real program run headless with an input script
// on a new picture, and the screen shots it took.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/program_runner.h"

namespace tool_shots {

// A new 640 x 480 picture of 16 colours, all white, in windowed mode; the marquee is current.
inline const std::string kNewPicture = "key alt+n\nwait 50\nkey Enter\nwait 100\n";
inline const std::string kFullScreen = "key alt+f\nwait 50\n";

// The palette icon of a tool: 32 x 32 at x 12 or 45, rows 33 pixels apart from y 19.
inline int IconX(int tool) { return 12 + 33 * (tool % 2); }
inline int IconY(int tool) { return 19 + 33 * (tool / 2); }
inline std::string PickTool(int tool) {
  return "click " + std::to_string(IconX(tool) + 16) + " " + std::to_string(IconY(tool) + 16) +
         "\nwait 20\n";
}

inline std::string Drag(int x0, int y0, int x1, int y1, const char* button = "left") {
  return "drag " + std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) + " " +
         std::to_string(y1) + " " + button + "\nwait 20\n";
}
inline std::string Click(int x, int y, const char* button = "left") {
  return "click " + std::to_string(x) + " " + std::to_string(y) + " " + button + "\nwait 20\n";
}

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

// One run in a fresh directory; the shots are read back by name. With TSYE_TEST_SHOT_DIR set,
// they are kept there to be looked at.
class Session {
 public:
  void Run(const std::string& script) {
    e2e::Run run;
    run.script = script;
    const e2e::RunResult result = e2e::RunProgram(run, dir_.path);
    EXPECT_EQ(result.status, 0) << result.output;
    KeepShots();
  }
  e2e::Screen Shot(const std::string& name) const {
    e2e::Screen screen;
    EXPECT_TRUE(e2e::ReadPng(dir_.File(name), &screen)) << name;
    return screen;
  }

 private:
  void KeepShots() const {
    e2e::KeepShots(dir_.path, ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  e2e::TempDir dir_;
};

// The first pixel of a rectangle (inclusive corners) where two screens differ, or success.
inline ::testing::AssertionResult SameIn(const e2e::Screen& a, const e2e::Screen& b, int left,
                                         int top, int right, int bottom) {
  if (a.width != 640 || b.width != 640) return ::testing::AssertionFailure() << "no screen";
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (a.At(x, y) != b.At(x, y))
        return ::testing::AssertionFailure() << "they differ at (" << x << ", " << y << ")";
  return ::testing::AssertionSuccess();
}

}  // namespace tool_shots
