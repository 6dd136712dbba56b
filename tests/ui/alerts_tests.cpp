// The message table and the alert windows, on the emulated screen with scripted input.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/host_link.h"
#include "platform/mouse.h"
#include "resources/resource_file.h"
#include "tests/support/emulated_drive.h"
#include "tests/support/played_input.h"
#include "tests/support/program_runner.h"
#include "ui/alerts.h"
#include "ui/glyphs.h"
#include "ui/interface_colours.h"
#include "ui/message_table.h"
#include "ui/window.h"

namespace {

using toolkit_test::Beeps;
using toolkit_test::PlayInput;
using toolkit_test::Snaps;

// A key step carries the BIOS code in hex, the scan code in the high byte and the character in the
// low one: 1C0D is scan code 1C with character 0D.
const std::string kEnter = "key 1C0D", kEsc = "key 011B";

std::vector<std::string> Click(int x, int y) {
  return {"move " + std::to_string(x) + " " + std::to_string(y), "down", "up"};
}

// The colour is looked up at each call, so it follows whatever the interface colour table holds at
// that moment.
unsigned Role(InterfaceRole role) { return static_cast<unsigned>(g_interface_colours[role]); }

class AlertTest : public ::testing::Test {
 protected:
  void SetUp() override { toolkit_test::PowerOnScreen(); }
  void TearDown() override {
    // The message table is shared by the whole process, so a text replaced in one test would show
    // up in the next one unless the built-in texts are put back.
    for (uint16_t slot = 0; slot < kMessageSlots; ++slot)
      ReplaceMessage(slot, kBuiltInMessages[slot]);
    InstallHost(nullptr);
  }
  // Whether `snap` shows `text` at (x, y) in `ink` on the light shade, as DrawText puts it (the
  // text is drawn on the live screen to compare).
  static bool ShowsText(const std::vector<uint8_t>& snap, int x, int y, const char* text,
                        InterfaceRole ink = kInk) {
    // This leaves the text on the live screen, so a test that compares the screen with an earlier
    // copy has to do that before it calls ShowsText.
    DrawText(static_cast<int16_t>(x), static_cast<int16_t>(y), text, Role(ink), Role(kLightShade));
    std::vector<uint8_t> now = toolkit_test::Screen();
    // Only the text's own cells are compared, 8 rows high and 8 pixels wide for each character, in
    // a screen copy of 640 bytes a row.
    for (int row = y; row < y + 8; ++row) {
      for (int col = x; col < x + 8 * static_cast<int>(std::strlen(text)); ++col) {
        if (snap[row * 640 + col] != now[row * 640 + col]) return false;
      }
    }
    return true;
  }
};

// The codes sit at the edges of two ranges: 13 and 0x4002 still have messages of their own, while
// their neighbours 14 and 0x4003 fall back to "Unknown error".
TEST_F(AlertTest, ErrorCodesMapToTheirMessages) {
  const std::pair<uint16_t, const char*> cases[] = {
      {0, "Ok"},
      {1, "Error opening file"},
      {7, "Error allocating memory"},
      {13, "Bad data"},
      {14, "Unknown error"},
      {0x4000, "Image too large"},
      {0x4001, "Damaged resource file"},
      {0x4002, "Area too large"},
      {0x4003, "Unknown error"},
      {0xFFFF, "Unknown error"},
  };
  for (auto [code, text] : cases) EXPECT_STREQ(MessageText(ErrorMessageSlot(code)), text) << code;
}

TEST_F(AlertTest, ErrorBoxLayout) {
  std::vector<uint8_t> before = toolkit_test::Screen();
  // The input is queued first because ShowError returns only once the box is answered. The snap is
  // taken while the box is open, and Enter then closes it.
  PlayInput({"snap", kEnter});
  ShowError(7);
  ASSERT_EQ(Snaps().size(), 1u);
  const std::vector<uint8_t>& box = Snaps()[0];
  EXPECT_TRUE(toolkit_test::Screen() == before) << "the box closed and restored the screen";
  EXPECT_EQ(Beeps(), 0);
  struct Probe {
    int x, y;
    unsigned colour;
  };
  // Dark shade on the top and left of the text panel (96..330 by 78..114) with paper on the right
  // and bottom makes it look sunk, with mid grey where the two meet. The symbol has them the other
  // way round and looks raised. The last three probes are the Ok button's ink outline and the
  // light shade just right of it.
  const Probe probes[] = {
      {47, 69, Role(kInk)},       {351, 146, Role(kInk)},      {340, 140, Role(kLightShade)},
      {353, 100, Role(kInk)},     {200, 148, Role(kInk)},  // the drop shadow
      {96, 78, Role(kDarkShade)}, {96, 100, Role(kDarkShade)}, {330, 114, Role(kPaper)},
      {330, 100, Role(kPaper)},   {96, 114, Role(kMidGrey)},   {330, 78, Role(kMidGrey)},
      {56, 80, Role(kPaper)},     {87, 111, Role(kDarkShade)},  // the symbol's bevel
      {57, 122, Role(kInk)},      {88, 130, Role(kInk)},       {89, 130, Role(kLightShade)},
  };
  for (const Probe& p : probes) EXPECT_EQ(box[p.y * 640 + p.x], p.colour) << p.x << "," << p.y;
  EXPECT_TRUE(ShowsText(box, 104, 90, "Error allocating memory"));
}

TEST_F(AlertTest, MessageBoxAnswersOnlyItsButton) {
  // A press on the symbol (disabled) and one outside the window beep; the Ok button ends it.
  std::vector<std::string> steps = Click(70, 95);
  for (const std::string& s : Click(500, 300)) steps.push_back(s);
  for (const std::string& s : Click(70, 130)) steps.push_back(s);
  PlayInput(steps);
  // The busy pointer is put up first, so that the arrow found at the end is the box's own doing.
  SetBusyPointer();
  ShowMessage("Hello");
  // One beep for each of the two refused presses; the box stays open through both and closes
  // silently on the third.
  EXPECT_EQ(Beeps(), 2);
  EXPECT_EQ(mouse::CurrentShape().hot_x, 0) << "the box selected the arrow pointer";
}

// The text starts at x 104 and needs 35 * 8 = 280 pixels, so it reaches x 383, well past the
// panel's right edge at 330. It is neither cut nor wrapped, and the edge stays whole because it is
// drawn after the text.
TEST_F(AlertTest, LongMessageRunsPastTheFrameWhichIsDrawnOverIt) {
  const char* text = "This message is thirty-five chars..";
  ASSERT_EQ(std::strlen(text), 35u);
  PlayInput({"snap", kEnter});
  ShowMessage(text);
  const std::vector<uint8_t>& box = Snaps()[0];
  int ink_past_frame = 0;
  // Each comparison adds 0 or 1, so the sum is the number of ink pixels to the right of the
  // panel's edge.
  for (int y = 90; y < 98; ++y)
    for (int x = 331; x < 104 + 8 * 35; ++x) ink_past_frame += box[y * 640 + x] == Role(kInk);
  EXPECT_GT(ink_past_frame, 0);
  for (int y = 90; y < 98; ++y) EXPECT_EQ(box[y * 640 + 330], Role(kPaper)) << y;
}

// AskOkCancel gives 1 for Ok and 0 for Cancel; AskSaveChanges gives 1 for Yes, 2 for No and 3 for
// Cancel. Esc stands for the second button, so it means Cancel in the first question but No in the
// second.
TEST_F(AlertTest, QuestionsAnswerByButtonEnterAndEsc) {
  struct Case {
    const char* what;
    std::vector<std::string> input;
    int ok_cancel, save_changes;
  };
  // Buttons: Ok (56..88), Cancel (96..160); Yes (56..96), No (104..136), Cancel (144..208).
  const Case cases[] = {
      {"Enter", {kEnter}, 1, 1},
      {"Esc", {kEsc}, 0, 2},
      {"the first button", Click(60, 130), 1, 1},
      {"the third button", Click(150, 130), 0, 3},
  };
  // The same input serves both questions, since the click positions fit both layouts: x 60 is in
  // Ok and in Yes, and x 150 is in the Cancel of either box.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    toolkit_test::PowerOnScreen();
    // The script is used up by the first question, so it is queued again for the second.
    PlayInput(c.input);
    EXPECT_EQ(AskOkCancel("Overwrite existing file?", "PICTURE.PCX"), c.ok_cancel);
    PlayInput(c.input);
    EXPECT_EQ(AskSaveChanges(MessageText(kMsgQuitting)), c.save_changes);
  }
  toolkit_test::PowerOnScreen();
  // x 110 lies in No (104..136) here, but between the ranges of the two-button box no third answer
  // exists, so this case stands apart from the table.
  PlayInput(Click(110, 130));
  EXPECT_EQ(AskSaveChanges(MessageText(kMsgClosing)), 2) << "the No button";
}

TEST_F(AlertTest, QuestionTexts) {
  PlayInput({"snap", kEnter});
  AskSaveChanges(MessageText(kMsgClosing));
  const std::vector<uint8_t>& box = Snaps()[0];
  EXPECT_TRUE(ShowsText(box, 104, 82, "Do you want to save the"));
  EXPECT_TRUE(ShowsText(box, 104, 92, "changes to this picture"));
  EXPECT_TRUE(ShowsText(box, 104, 102, "before closing?"));
  EXPECT_TRUE(ShowsText(box, 152, 126, "Cancel", kDarkShade)) << "the third button's label";

  // Only "%s" is filled in: a replaced text with other conversions shows them as they are.
  ReplaceMessage(kMsgSaveChanges3, "%d %s %n%s");
  PlayInput({"snap", kEnter});
  // With an empty second text the question stands on the middle line, at y 92.
  AskOkCancel("Do you want to quit?", "");
  PlayInput({"snap", kEnter});
  AskSaveChanges("quitting");
  // The shots add up over the whole test, so 1 is the quit question and 2 the replaced text.
  ASSERT_EQ(Snaps().size(), 3u);
  EXPECT_TRUE(ShowsText(Snaps()[1], 104, 92, "Do you want to quit?"));
  // Only the first %s takes the word; the second one, like %d and %n, is shown as plain
  // characters.
  EXPECT_TRUE(ShowsText(Snaps()[2], 104, 102, "%d quitting %n%s"));
}

// This slot takes 41 characters and the closing NUL. A text that is too long is refused whole, not
// cut, so the earlier one stays.
TEST_F(AlertTest, ReplaceMessageTakesTextsThatFitTheSlot) {
  const std::string fits(41, 'x'), too_long(42, 'y');
  ReplaceMessage(kMsgOverwriteFile, fits.c_str());
  EXPECT_EQ(MessageText(kMsgOverwriteFile), fits);
  ReplaceMessage(kMsgOverwriteFile, too_long.c_str());
  EXPECT_EQ(MessageText(kMsgOverwriteFile), fits) << "42 characters leave no room for the NUL";
  // kMessageSlots is one past the last slot: writing there does nothing and reading gives an empty
  // text.
  ReplaceMessage(kMessageSlots, "nowhere");
  EXPECT_STREQ(MessageText(kMessageSlots), "");
  // A null text leaves the slot as it was.
  ReplaceMessage(kMsgOk, nullptr);
  EXPECT_STREQ(MessageText(kMsgOk), "Ok");
  EXPECT_STREQ(MessageText(kMsgEmptyGallery), "Empty gallery        ") << "trailing spaces stay";

  // A replaced label is what the boxes show, and the button is sized by it.
  ReplaceMessage(kMsgOk, "Fine");
  PlayInput({"snap", kEnter});
  ShowMessage("x");
  EXPECT_TRUE(ShowsText(Snaps()[0], 64, 126, "Fine", kDarkShade));
  // The button starts at x 56 and takes 8 pixels a letter plus 16: "Fine" ends at 56 + 32 + 16 =
  // 104, where "Ok" ends at 88.
  EXPECT_EQ(Snaps()[0][130 * 640 + 104], Role(kInk)) << "the wider button's right edge";
}

// No input is queued, so each call has to return by itself: it beeps once, draws nothing and gives
// the answer of its Cancel button.
TEST_F(AlertTest, WithoutMemoryTheAlertsBeepAndAnswer) {
  farheap::SetCapacityKb(0);
  std::vector<uint8_t> before = toolkit_test::Screen();
  ShowMessage("Nothing");
  EXPECT_EQ(AskOkCancel("a", "b"), 0);
  EXPECT_EQ(AskSaveChanges("closing"), 3);
  EXPECT_EQ(Beeps(), 3);
  EXPECT_TRUE(toolkit_test::Screen() == before);
}

// The start-up grey of palette entry i as the screen shot shows it (6-bit DAC widened).
uint32_t StartupGrey(int index) {
  // For entry 12 the 6-bit level is 192 >> 2 = 48. Widening repeats its top bits at the bottom,
  // 192 | 3 = 195, so the shot shows C3C3C3.
  uint32_t level = (16u * index) >> 2;
  level = level << 2 | level >> 4;
  return level << 16 | level << 8 | level;
}

// Whether the shot shows `text` at (x, y) in ink (black) on the light shade of the start-up
// colours.
bool ShotShowsText(const e2e::Screen& screen, int x, int y, const char* text) {
  for (int i = 0; text[i]; ++i) {
    // The cast keeps a character above 7Fh from becoming a negative index where char is signed.
    const uint8_t* glyph = kCp437Glyphs[static_cast<uint8_t>(text[i])];
    for (int row = 0; row < 8; ++row) {
      for (int bit = 0; bit < 8; ++bit) {
        // The top bit of a glyph row is its leftmost pixel. Background pixels are checked as well
        // as ink, so stray pixels in a cell also count as a mismatch.
        uint32_t expected = glyph[row] & (0x80 >> bit) ? StartupGrey(0) : StartupGrey(12);
        if (screen.At(x + 8 * i + bit, y + row) != expected) return false;
      }
    }
  }
  return true;
}

// Through the real program: a resource file without tool icon 17 makes start-up show the
// "Damaged resource file" box, and TEXT resources of exactly 43 bytes replace its text.
TEST(AlertProgram, TextResourcesReplaceTheMessagesTheProgramShows) {
  struct Case {
    const char* what;
    uint16_t text_length;  // 0: no TEXT resource
    const char* shown;
  };
  const Case cases[] = {
      {"built-in", 0, "Damaged resource file"},
      {"replaced by a 43-byte TEXT", 43, "Resource file damaged!"},
      {"a 42-byte TEXT is ignored", 42, "Damaged resource file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case works on a fresh copy of the resource file, since it deletes an icon from it and
    // may add a text.
    e2e::TempDir work;
    e2e::EmulatedDrive drive;
    std::filesystem::copy_file(e2e::DistDir() + "/TSYE.RES", drive.HostFile("TSYE.RES"));
    resources::ResourceHandle handle = resources::OpenResourceFile("D:\\TSYE.RES");
    ASSERT_NE(handle, 0);
    resources::ResourceEntry icon = {{'I', 'C', 'O', 'N'}, 17, 0};
    ASSERT_NE(resources::DeleteResource(handle, icon), 0);
    if (c.text_length) {
      // The text has 22 characters and the rest of the array is zero. The 42-byte case stores the
      // same text one byte shorter, so the length alone decides whether it is used.
      char text[43] = "Resource file damaged!";
      ASSERT_NE(
          resources::AddResource(handle, "TEXT", kMsgDamagedResourceFile, c.text_length, text), 0);
    }
    // The file is closed before the program is started and opens it for itself.
    resources::CloseResourceFile(handle);

    e2e::Run run;
    run.environment = {{"TSYE_DRIVE_Z", drive.dir.path}};
    // The shot is taken while the box waits, and Enter then lets the program end, with status 1.
    run.script = "wait 100\nshot box.png\nkey Enter\nwait 100\n";
    e2e::RunResult result = e2e::RunProgram(run, work.path);
    EXPECT_EQ(result.status, 1) << result.output;
    e2e::Screen screen;
    ASSERT_TRUE(e2e::ReadPng(work.File("box.png"), &screen));
    // The text and the frame are looked for at the same places as in ErrorBoxLayout.
    EXPECT_TRUE(ShotShowsText(screen, 104, 90, c.shown));
    EXPECT_EQ(screen.At(47, 69), StartupGrey(0)) << "the box's frame";
  }
}

}  // namespace
