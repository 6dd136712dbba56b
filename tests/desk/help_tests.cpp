// The help viewer and the About box: the page layout and the reading of HELP data in this
// process, and the real program run headless with its own pages or with test pages put into a
// copy of its resource file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "desk/help_layout.h"
#include "desk/help_viewer.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "resources/resource_file.h"
#include "tests/support/emulated_drive.h"
#include "tests/support/program_runner.h"
#include "tests/support/screen_text.h"
#include "ui/interface_colours.h"
#include "ui/window.h"

namespace {

// The help window's text area: (16, 40)-(624, 308), 76 columns; words start 8 pixels in.
constexpr int kAreaLeft = 16, kAreaTop = 40, kColumns = 76, kAreaHeight = 268;

// The words as placed; their text is copied, since a word's text lasts only for its call.
struct Placed {
  int column, row, length;
  bool link;
  std::string text;
};
std::vector<Placed> Layout(const std::string& text, bool* fitted = nullptr) {
  std::vector<Placed> words;
  const bool all =
      help_layout::Lay(reinterpret_cast<const uint8_t*>(text.data()), text.size(), kColumns,
                       kAreaHeight, [&](const help_layout::Word& word) {
                         words.push_back({word.column, word.row, word.length, word.link,
                                          std::string(reinterpret_cast<const char*>(word.text),
                                                      static_cast<size_t>(word.length))});
                       });
  if (fitted) *fitted = all;
  return words;
}

TEST(HelpLayout, WordsWrapAtTheRowEndAndALongWordIsSplitAfterFortyEight) {
  // Sixty letters: the first 48 are one word, the other 12 the next.
  const std::string sixty(60, 'x');
  std::vector<Placed> words = Layout(sixty);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].length, 48);
  EXPECT_EQ(words[1].length, 12);
  // 48 + 12 < 75 columns: the rest stays on the same row.
  EXPECT_EQ(words[1].row, 0);
  EXPECT_EQ(words[1].column, 48);

  // A word that would reach column 75 goes to the next row; spaces after a word belong to it.
  const std::string text = std::string(70, 'a') + " bbbbb  cc\rdd \x13link text\x13  e";
  words = Layout(text);
  ASSERT_EQ(words.size(), 7u);
  EXPECT_EQ(words[0].length, 48);
  EXPECT_EQ(words[1].length, 23);  // the other 22 a's and the space
  EXPECT_EQ(words[2].row, 1);      // "bbbbb  " would pass the row's end
  EXPECT_EQ(words[2].length, 7);
  EXPECT_EQ(words[3].length, 2);  // "cc", ended by the carriage return
  EXPECT_EQ(words[4].row, 2);
  EXPECT_EQ(words[4].column, 0);
  EXPECT_FALSE(words[4].link);
  EXPECT_TRUE(words[5].link);
  EXPECT_EQ(words[5].text, "link text  ");
  EXPECT_EQ(words[6].column, 3 + 11);
}

TEST(HelpLayout, APageThatDoesNotFitStopsAtTheLastRow) {
  std::string rows;
  for (int i = 0; i < 40; ++i) rows += "row\r";
  bool fitted = true;
  const std::vector<Placed> words = Layout(rows, &fitted);
  EXPECT_FALSE(fitted);
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.back().row, kAreaHeight / help_layout::kRowHeight);
  // 27 rows: the last one from y 260 to 268 of the area.
  Layout(std::string(27, '\r') + "x", &fitted);
  EXPECT_FALSE(fitted);
  Layout(std::string(26, '\r') + "x", &fitted);
  EXPECT_TRUE(fitted);
}

TEST(HelpPages, LyingResourcesAreReadOnlyInsideTheirData) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int links;
    uint32_t text_bytes;
  };
  std::vector<uint8_t> two_links = {2, 0};
  two_links.resize(2 + 28, 0);
  for (char c : std::string("Text\x13one\x13\x13two\x13"))
    two_links.push_back(static_cast<uint8_t>(c));
  std::vector<uint8_t> unended = two_links;  // no 0 at the end
  two_links.push_back(0);
  const Case cases[] = {
      {"honest", two_links, 2, 15},
      {"no terminating 0", unended, 2, 14},
      {"more links than records", {0xFF, 0x7F, 1, 2, 3}, 0, 3},
      {"a record cut short", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'x'}, 1, 2},
      {"only the count", {5, 0}, 0, 0},
      {"shorter than the count", {5}, 0, 0},
  };
  machine::PowerOn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A block of exactly the data's size, so that the sanitizers see any read past it.
    std::vector<uint8_t> exact(c.data);
    const HelpPage page = ParseHelpPage(exact.data(), static_cast<uint32_t>(exact.size()));
    EXPECT_EQ(page.link_count, c.links);
    EXPECT_EQ(page.text_bytes, c.text_bytes);
    if (page.text) {
      Layout(std::string(reinterpret_cast<const char*>(page.text), page.text_bytes));
    }
  }
  machine::PowerOff();
}

// --- The real program --------------------------------------------------------------------

// A HELP page: links to the given pages, then the text.
std::vector<uint8_t> HelpPageData(const std::vector<int>& targets, const std::string& text) {
  std::vector<uint8_t> data = {static_cast<uint8_t>(targets.size()), 0};
  for (int target : targets) {
    const uint8_t record[14] = {
        0, 0, 0, 0, static_cast<uint8_t>(target), static_cast<uint8_t>(target >> 8)};
    data.insert(data.end(), record, record + 14);
  }
  data.insert(data.end(), text.begin(), text.end());
  data.push_back(0);
  return data;
}

// A copy of the program's resource file with the given pages in place of its own.
class TestPages {
 public:
  explicit TestPages(const std::vector<std::vector<uint8_t>>& pages) {
    e2e::EmulatedDrive drive;
    std::filesystem::copy_file(e2e::DistDir() + "/TSYE.RES", drive.HostFile("TSYE.RES"));
    resources::ResourceHandle handle = resources::OpenResourceFile("D:\\TSYE.RES");
    EXPECT_NE(handle, 0);
    resources::ResourceEntry entry;
    while (resources::FindNthResource(handle, "HELP", 0, &entry)) {
      EXPECT_TRUE(resources::DeleteResource(handle, entry));
    }
    for (size_t id = 0; id < pages.size(); ++id) {
      EXPECT_TRUE(resources::AddResource(handle, "HELP", static_cast<uint32_t>(id),
                                         static_cast<uint16_t>(pages[id].size()),
                                         pages[id].data()));
    }
    resources::CloseResourceFile(handle);
    folder_ = drive.dir.path + "-program";
    std::filesystem::create_directories(folder_);
    std::filesystem::copy_file(drive.HostFile("TSYE.RES"), folder_ + "/TSYE.RES");
  }
  ~TestPages() { std::filesystem::remove_all(folder_); }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
};

class HelpViewer : public ::testing::Test {
 protected:
  void Run(const std::string& script, const std::string& program_folder = "") {
    e2e::Run run;
    run.script = "wait 100\nshot desktop.png\n" + script;
    if (!program_folder.empty()) run.environment = {{"TSYE_DRIVE_Z", program_folder}};
    const e2e::RunResult result = e2e::RunProgram(run, work_.path);
    ASSERT_EQ(result.status, 0) << result.output;
  }
  e2e::Screen Shot(const std::string& name) {
    e2e::Screen screen;
    EXPECT_TRUE(e2e::ReadPng(work_.File(name), &screen)) << name;
    if (screen.pixels.empty()) screen = {640, 480, std::vector<uint32_t>(640 * 480, 0xFF00FF)};
    return screen;
  }
  static bool Same(const e2e::Screen& a, const e2e::Screen& b) { return a.pixels == b.pixels; }
  e2e::TempDir work_;
};

// Link k of a page whose text is "Page N " followed by links: the first link word starts at
// column 7; each link is "go" and a space, so link k starts at column 7 + 3 k.
std::string ClickLink(int k, int dx = 2) {
  const int x = kAreaLeft + 8 + 8 * (7 + 3 * k) + dx;
  return "click " + std::to_string(x) + " " + std::to_string(kAreaTop + 4) + "\nwait 30\n";
}
const std::string kHelp = "key alt+h\nwait 100\n";
// The buttons: Done at (16, 321), Previous and Index to its right.
const std::string kDone = "click 30 328\nwait 50\n", kPrevious = "click 100 328\nwait 50\n",
                  kIndex = "click 180 328\nwait 50\n";

TEST_F(HelpViewer, IndexFromThreeLevelsDeepAndDoneFromAnyDepth) {
  // 0 -> 1 -> 2 -> 3, each page a link to the next.
  TestPages pages({HelpPageData({1}, "Page 0 \x13go\x13"), HelpPageData({2}, "Page 1 \x13go\x13"),
                   HelpPageData({3}, "Page 2 \x13go\x13"), HelpPageData({}, "Page 3")});
  Run(kHelp + "shot index.png\nkey Esc\nwait 30\nshot esc.png\n" + ClickLink(0) + "shot one.png\n" +
          ClickLink(0) + ClickLink(0) + "shot three.png\n" + kIndex + "shot back.png\n" +
          ClickLink(0) + kPrevious + "shot previous.png\n" + ClickLink(0) + ClickLink(0) +
          ClickLink(0) + kDone + "shot done.png\n",
      pages.Folder());
  const e2e::Screen index = Shot("index.png");
  EXPECT_FALSE(Same(index, Shot("desktop.png")));
  EXPECT_TRUE(Same(Shot("esc.png"), index)) << "Esc on the index only beeps";
  // Previous and Index are disabled on the index (their labels in the paper colour, as the
  // Done button's light edge) and enabled on a page (in the colour of Done's label, its D).
  const uint32_t paper = index.At(17, 322), enabled = index.At(24, 325);
  ASSERT_NE(paper, enabled);
  const e2e::Screen one = Shot("one.png");
  for (const auto& [label, x] : {std::pair{"Previous", 80}, std::pair{"Index", 168}}) {
    EXPECT_TRUE(e2e::ShowsText(index, x, 325, label, paper));
    EXPECT_TRUE(e2e::ShowsText(one, x, 325, label, enabled));
  }
  EXPECT_FALSE(Same(Shot("one.png"), index));
  EXPECT_FALSE(Same(Shot("three.png"), Shot("one.png")));
  EXPECT_TRUE(Same(Shot("back.png"), index)) << "Index returns straight to the index";
  EXPECT_TRUE(Same(Shot("previous.png"), index)) << "Previous from page 1";
  EXPECT_TRUE(Same(Shot("done.png"), Shot("desktop.png"))) << "Done from three deep";
}

TEST_F(HelpViewer, AClickOnALinksLeftEdgeDoesNotFollowIt) {
  TestPages pages({HelpPageData({1}, "Page 0 \x13go\x13"), HelpPageData({}, "Page 1")});
  Run(kHelp + "shot index.png\n" + ClickLink(0, 0) + "shot edge.png\n" + ClickLink(0, 1) +
          "shot inside.png\n",
      pages.Folder());
  EXPECT_TRUE(Same(Shot("edge.png"), Shot("index.png")));
  EXPECT_FALSE(Same(Shot("inside.png"), Shot("index.png")));
}

TEST_F(HelpViewer, ALinkThatWrapsIsUnderlinedAndFollowedOnItsNewRow) {
  // Seven ten-column words fill row 0 to column 70; the seven-letter link does not fit there.
  std::string text;
  for (int i = 0; i < 7; ++i) text += "abcdefghi ";
  TestPages pages({HelpPageData({1}, text + "\x13wrapped\x13"), HelpPageData({}, "Page 1")});
  const int x = kAreaLeft + 8, y = kAreaTop + 10;
  Run(kHelp + "shot index.png\nclick " + std::to_string(x + 2) + " " + std::to_string(y + 4) +
          "\nwait 30\nshot followed.png\n",
      pages.Folder());
  const e2e::Screen index = Shot("index.png");
  EXPECT_TRUE(e2e::ShowsText(index, x, y, "wrapped"));
  // The underline runs from the word's left edge to 8 x 7 pixels right of it, both included.
  int underlined = 0;
  for (int ux = x - 1; ux <= x + 8 * 7 + 1; ++ux) underlined += index.At(ux, y + 8) == 0;
  EXPECT_EQ(underlined, 8 * 7 + 1);
  EXPECT_FALSE(Same(Shot("followed.png"), index)) << "the link is followed on its new row";
}

TEST_F(HelpViewer, AThousandLevelsOfAPageLinkingToItselfAndBack) {
  TestPages pages({HelpPageData({1}, "Page 0 \x13go\x13"), HelpPageData({1}, "Page 1 \x13go\x13")});
  std::string clicks;
  for (int i = 0; i < 1000; ++i) clicks += ClickLink(0);
  Run(kHelp + "shot index.png\n" + ClickLink(0) + "shot one.png\n" + clicks + "shot deep.png\n" +
          kPrevious + "shot previous.png\n" + kIndex + "shot back.png\n" + kDone +
          "shot done.png\n",
      pages.Folder());
  EXPECT_TRUE(Same(Shot("deep.png"), Shot("one.png")));
  EXPECT_TRUE(Same(Shot("previous.png"), Shot("one.png")));
  EXPECT_TRUE(Same(Shot("back.png"), Shot("index.png")));
  EXPECT_TRUE(Same(Shot("done.png"), Shot("desktop.png")));
}

TEST_F(HelpViewer, AMissingPageSaysSoAndThePageBelowStays) {
  TestPages pages({HelpPageData({7}, "Page 0 \x13go\x13")});
  Run(kHelp + "shot index.png\n" + ClickLink(0) + "shot message.png\nkey Enter\nwait 50\n" +
          "shot after.png\n",
      pages.Folder());
  EXPECT_FALSE(Same(Shot("message.png"), Shot("index.png")));
  EXPECT_TRUE(Same(Shot("after.png"), Shot("index.png")));
}

// The pixels of screen text: where the shot shows the ink colour (black) in the text's cells,
// against the glyphs drawn on the emulated screen of this process.
int TextMismatches(const e2e::Screen& shot, int x, int y, const char* text) {
  machine::PowerOn();
  int driver = DETECT, mode = 0;
  initgraph(&driver, &mode, "");
  DrawText(static_cast<int16_t>(x), static_cast<int16_t>(y), text, 1, 0);
  int mismatches = 0;
  for (int dy = 0; dy < 8; ++dy)
    for (int dx = 0; dx < 8 * static_cast<int>(std::strlen(text)); ++dx)
      mismatches += (vga::PixelAt(x + dx, y + dy) == 1) != (shot.At(x + dx, y + dy) == 0);
  closegraph();
  machine::PowerOff();
  return mismatches;
}

TEST_F(HelpViewer, EveryMenuNameOnTheIndexLeadsToItsPage) {
  // The program's own pages: the index's menu lines are rows 6..12, their links at column 2.
  const char* titles[] = {"THE DESK MENU",
                          "THE FILE MENU",
                          "THE EDIT MENU",
                          "THE EXTRA MENU",
                          "THE FONTS AND TEXT MENUS",
                          "THE COLOUR MENU",
                          "THE TOOLS"};
  std::string script = kHelp;
  for (int row = 6; row <= 12; ++row) {
    script += "click " + std::to_string(kAreaLeft + 8 + 8 * 2 + 3) + " " +
              std::to_string(kAreaTop + 10 * row + 4) + "\nwait 50\nshot menu" +
              std::to_string(row) + ".png\n" + kPrevious;
  }
  Run(script);
  for (int row = 6; row <= 12; ++row) {
    SCOPED_TRACE(titles[row - 6]);
    EXPECT_EQ(TextMismatches(Shot("menu" + std::to_string(row) + ".png"), kAreaLeft + 8, kAreaTop,
                             titles[row - 6]),
              0);
  }
}

// The About box: inner (48, 56, 416, 248) with the 100-row emblem; the right-aligned lines end
// 16 pixels left of the inner right edge, from 79 above the inner bottom on, 10 apart.
int RightLineMismatches(const e2e::Screen& shot, int line, const char* text) {
  const int x = 416 - 8 * static_cast<int>(std::strlen(text)) - 16;
  return TextMismatches(shot, x, 248 - 79 + 10 * line, text);
}

TEST(AboutBox, TwoLinesWithoutAPictureAndTheImageMemoryWithOne) {
  const std::string about = "click 20 4\nwait 30\nclick 40 56\nwait 100\nshot about.png\n";
  {
    e2e::TempDir work;
    e2e::Run run;
    run.script = "wait 100\n" + about;
    ASSERT_EQ(e2e::RunProgram(run, work.path).status, 0);
    e2e::Screen shot;
    ASSERT_TRUE(e2e::ReadPng(work.File("about.png"), &shot));
    EXPECT_EQ(RightLineMismatches(shot, 1, "80486 processor"), 0);
    // No third line: the light shade only.
    for (int x = 272; x < 400; ++x) EXPECT_NE(shot.At(x, 192), 0u) << x;
  }
  for (const char* memory : {"DOS", "EMS", "XMS"}) {
    SCOPED_TRACE(memory);
    e2e::TempDir work;
    e2e::Run run;
    run.arguments = {std::string("/") + memory};
    run.script = "wait 100\nkey alt+n\nwait 50\nkey Enter\nwait 200\n" + about;
    ASSERT_EQ(e2e::RunProgram(run, work.path).status, 0);
    e2e::Screen shot;
    ASSERT_TRUE(e2e::ReadPng(work.File("about.png"), &shot));
    EXPECT_EQ(RightLineMismatches(shot, 1, "80486 processor"), 0);
    EXPECT_EQ(RightLineMismatches(shot, 2, (std::string(memory) + " image memory").c_str()), 0);
  }
}

}  // namespace
