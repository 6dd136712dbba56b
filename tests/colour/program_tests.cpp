// The drawing settings as a user meets them: the real program run headless with input
// scripts, its screen shots and the palette and brush set files it leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "ui/glyphs.h"

namespace {

constexpr uint32_t kBlack = 0x000000;

const std::string kNew = "key alt+n\nwait 50\nkey Enter\nwait 200\n";

std::string Click(int x, int y, const char* button = "left") {
  return "click " + std::to_string(x) + " " + std::to_string(y) + " " + button + "\nwait 50\n";
}

// One working directory for one or more runs. With TSYE_TEST_SHOT_DIR set, the shots are kept
// there to be looked at.
class Session {
 public:
  e2e::RunResult Run(const std::string& script) {
    e2e::Run run;
    run.script = script;
    e2e::RunResult result = e2e::RunProgram(run, dir_.path);
    if (const char* keep = std::getenv("TSYE_TEST_SHOT_DIR")) {
      const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
      std::filesystem::create_directories(keep);
      for (const auto& entry : std::filesystem::directory_iterator(dir_.path))
        if (entry.path().extension() == ".png")
          std::filesystem::copy_file(
              entry.path(),
              std::filesystem::path(keep) /
                  (std::string(test->name()) + "-" + entry.path().filename().string()),
              std::filesystem::copy_options::overwrite_existing);
    }
    return result;
  }
  std::string File(const std::string& name) const { return dir_.File(name); }
  e2e::Screen Shot(const std::string& name) const {
    e2e::Screen screen;
    EXPECT_TRUE(e2e::ReadPng(File(name), &screen)) << name;
    return screen;
  }

 private:
  e2e::TempDir dir_;
};

// The 8 x 8 glyphs of `text` at (x, y): true where a glyph has ink.
bool GlyphInk(const std::string& text, int dx, int dy) {
  const uint8_t row = kCp437Glyphs[static_cast<uint8_t>(text[dx / 8])][dy];
  return row & (0x80 >> (dx % 8));
}

// Where the menu bar shows `title` (drawn at x = 64 i, y 1, ink on paper); -1 when it does not.
int MenuTitleX(const e2e::Screen& screen, const std::string& title) {
  for (int x = 0; x + 8 * static_cast<int>(title.size()) <= 640; x += 64) {
    bool same = true;
    for (int dy = 0; dy < 8 && same; ++dy)
      for (int dx = 0; dx < 8 * static_cast<int>(title.size()) && same; ++dx)
        same = (screen.At(x + dx, 1 + dy) == kBlack) == GlyphInk(title, dx, dy);
    if (same) return x;
  }
  return -1;
}

// A label laid over a swatch with XOR from (x, y): the glyph pixels differ from the swatch's
// colour and every other pixel of the swatch's 32 x 32 has it. An empty label: a plain swatch.
::testing::AssertionResult Labelled(const e2e::Screen& screen, int left, int top,
                                    const std::string& label, int x, int y) {
  const uint32_t colour = screen.At(left + 31, top);
  for (int py = top; py < top + 32; ++py)
    for (int px = left; px < left + 32; ++px) {
      const int dx = px - x, dy = py - y;
      const bool ink = dx >= 0 && dy >= 0 && dy < 8 && dx < 8 * static_cast<int>(label.size()) &&
                       GlyphInk(label, dx, dy);
      if ((screen.At(px, py) != colour) != ink)
        return ::testing::AssertionFailure()
               << "\"" << label << "\" not on the swatch at (" << left << ", " << top
               << "): pixel (" << px << ", " << py << ")";
    }
  return ::testing::AssertionSuccess();
}

// --- The Colour menu ---------------------------------------------------------------------------

TEST(ColourMenu, LeftThenRightOnOneSwatchLabelsItFB) {
  Session session;
  const e2e::RunResult first = session.Run(kNew + "shot bar.png\n");
  ASSERT_EQ(first.status, 0) << first.output;
  const int title = MenuTitleX(session.Shot("bar.png"), " Colour");
  ASSERT_GE(title, 0) << "no Colour menu on the bar";
  // Cell k's picture at (title + 17 + 33 (k mod 2), 12 + 33 (k div 2)).
  const auto cell_x = [&](int k) { return title + 17 + 33 * (k % 2); };
  const auto cell_y = [&](int k) { return 12 + 33 * (k / 2); };
  const std::string open = Click(title + 4, 4);
  const e2e::RunResult run =
      session.Run(kNew + open + "shot fresh.png\n" + Click(cell_x(3) + 10, cell_y(3) + 10) + open +
                  Click(cell_x(3) + 10, cell_y(3) + 10, "right") + open + "shot both.png\n" +
                  Click(cell_x(6) + 10, cell_y(6) + 10, "right") + open + "shot split.png\n");
  ASSERT_EQ(run.status, 0) << run.output;

  struct Expect {
    const char* shot;
    std::vector<std::pair<int, std::string>> labels;  // cell, label; every other cell plain
  };
  const Expect expects[] = {
      {"fresh.png", {{0, "FORE"}, {15, "BACK"}}},
      {"both.png", {{3, "F/B"}}},
      {"split.png", {{3, "FORE"}, {6, "BACK"}}},
  };
  for (const Expect& e : expects) {
    const e2e::Screen screen = session.Shot(e.shot);
    for (int k = 0; k < 16; ++k) {
      std::string label;
      for (const auto& [cell, text] : e.labels)
        if (cell == k) label = text;
      EXPECT_TRUE(Labelled(screen, cell_x(k), cell_y(k), label, cell_x(k), cell_y(k) + 24))
          << e.shot << " cell " << k;
    }
  }
}

}  // namespace
