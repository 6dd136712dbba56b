// The menu bar: tracking in both styles on the emulated screen with a host whose mouse and
// keys the test plays, the hot keys, the fixed menus' data, MENU resources, and the real
// program's bar and menus seen through its screen shots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "desk/fixed_menus.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/host_link.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/vga.h"
#include "resources/resource_file.h"
#include "tests/support/emulated_drive.h"
#include "tests/support/played_input.h"
#include "tests/support/program_runner.h"
#include "ui/input.h"
#include "ui/interface_colours.h"
#include "ui/menu.h"

namespace {

// The user: input at given times (tests/support/played_input.h).
toolkit_test::TimedHost& host = toolkit_test::Timed();

// SetUp paints the whole 640 x 480 screen in this colour. A probe that reads 7 where a menu stood
// therefore shows that the menu has gone and its background is back; open text menus show 15
// there.
constexpr int kDesktop = 7;

// What the handlers saw: the item, the buttons, and a pixel of the menu's area at that moment.
struct Call {
  int item;
  // RecordText stores -1 here because text handlers receive no buttons. RecordFixed reuses the
  // field for the number of the menu that was reached.
  int buttons;
  int screen;
};
// Shared by all the recording handlers. Tests that loop over cases clear it before each case,
// since a size of exactly one is how they prove that a command ran once.
std::vector<Call> calls;

bool RecordText(uint16_t item) {
  // The pixel is read inside the handler, not after tracking. (60, 30) lies in item 1's band of
  // the text menu, so a menu still on the screen at this moment would not read as the desktop.
  calls.push_back({item, -1, vga::PixelAt(60, 30)});
  return true;
}
bool RecordGrid(uint16_t item, uint16_t buttons) {
  calls.push_back({item, buttons, vga::PixelAt(100, 30)});
  return true;
}

// A 32 x 32 ready screen image in one colour.
std::vector<uint8_t> SolidImage(int colour) {
  // Width and height are stored less one, low byte first, so 31, 0 means 32. Pixel data follows
  // row by row, with plane 3 first and four bytes per plane: 4 + 32 * 16 = 516 bytes. For colour 2
  // just the plane 1 bytes of a row are 0xFF.
  std::vector<uint8_t> image = {31, 0, 31, 0};
  for (int row = 0; row < 32; ++row)
    for (int plane = 3; plane >= 0; --plane)
      for (int byte = 0; byte < 4; ++byte) image.push_back((colour >> plane & 1) ? 0xFF : 0);
  return image;
}

// Puts a two-menu bar on a freshly powered emulated screen: a text menu under the title at x = 0
// and a 2 x 2 grid under the one at x = 64. The menus, icons and images are members because the
// bar and the icons point at them for the whole test.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = toolkit_test::TimedHost{};
    calls.clear();
    InstallHost(toolkit_test::TimedHostOps());
    machine::PowerOn();
    ResetMouse();
    SetKeyFilter(nullptr);
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    SetInterfaceColours(15, 0, 7, 12, 3);
    setfillstyle(SOLID_FILL, kDesktop);
    bar(0, 0, 639, 479);

    text = Menu{3, kTextMenu, 0, 0, " Test", {}};
    text.items[0] = {kMarkEnabled, "Run \004S      ", {RecordText}, nullptr};
    // An octal escape takes at most three digits, so this is byte 4 followed by the character '1',
    // the item's hot key. The spaces bring the label to twelve characters.
    text.items[1] = {kMarkDisabled, "Off \0041      ", {RecordText}, nullptr};
    text.items[2] = {kMarkChecked, "Checked     ", {RecordText}, nullptr};

    // Four cells but three items: cell 3 stays empty, which the grid test uses to check that a
    // release there runs nothing.
    grid = Menu{3, kGridMenu, 2, 2, " Grid", {}};
    for (int i = 0; i < 3; ++i) {
      images[i] = SolidImage(i + 1);
      // The icon keeps a bare pointer into images[i], so that vector must not be resized or
      // reassigned while the menu is in use. The colours are 1, 2 and 3 for cells 0, 1 and 2, so a
      // pixel tells which image was drawn.
      icons[i] = {2, 0, nullptr, images[i].data()};
      grid.items[i].mark = kMarkEnabled;
      grid.items[i].handler.grid = RecordGrid;
      grid.items[i].picture = &icons[i];
    }
    // The order of adding fixes the title places that the tests press: x = 20 falls on the text
    // menu, x = 70 on the grid. TenthMenuIsRefused also counts on exactly two menus being present.
    InitMenuBar();
    AddMenu(&text);
    AddMenu(&grid);
  }
  void TearDown() override {
    closegraph();
    machine::PowerOff();
    InstallHost(nullptr);
  }

  // The text menu opens at (16, 11); item k's band starts at y = 11 + 10 k.
  static Point TextItem(int k) { return {40, static_cast<int16_t>(16 + 10 * k)}; }
  // x = 18 is in the margin left of the label, which starts at x = 24. No glyph reaches it, so the
  // pixel shows the band's paper, 15, or its inverse, 0.
  static Point TextProbe(int k) { return {18, static_cast<int16_t>(16 + 10 * k)}; }
  // The grid opens at (80, 11) with 33-pixel cells.
  static Point Cell(int k) {
    // The middle of a cell: 96 = 80 + 16 and 27 = 11 + 16. Cell 3, for example, gives (129, 60).
    return {static_cast<int16_t>(96 + 33 * (k % 2)), static_cast<int16_t>(27 + 33 * (k / 2))};
  }

  // Plays the changes with the first one as the press that reached the bar.
  int Run(std::vector<toolkit_test::TimedInput> changes) {
    // The list must not be empty, because its first entry becomes the press. Tests that call Run
    // again replace the host first, so that the new times start from a fresh clock.
    host.inputs = std::move(changes);
    const toolkit_test::TimedInput& press = host.inputs.front();
    mouse::HostMouseInput(press.x, press.y, press.buttons);
    // The button is already down in the mouse state when tracking starts. The result tells whether
    // a menu opened, not whether a command ran: a release on a disabled item still gives 1.
    return TrackMenu({press.x, press.y});
  }

  // Looks through the pixels recorded at the polls of the last run, so host.probe must be set
  // before Run. It tells that a colour was seen at some time, not when.
  bool Probed(uint8_t colour) const {
    for (uint8_t pixel : host.probed)
      if (pixel == colour) return true;
    return false;
  }

  Menu text, grid;
  std::vector<uint8_t> images[3];
  MenuIcon icons[3];
};

TEST_F(MenuTest, PullDownRunsTheItemUnderTheReleaseAfterTheMenuHasGone) {
  struct Case {
    const char* name;
    Point release;
    int expected;  // -1: nothing runs
  };
  const Case cases[] = {
      {"enabled item", TextItem(0), 0},
      {"checked item", TextItem(2), 2},
      {"disabled item", TextItem(1), -1},
      {"outside the menu after passing an item", {300, 300}, -1},
      {"on the bar", {20, 5}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    // A new host drops the previous case's inputs, clock and recorded pixels; without it the times
    // below would not start at 0.
    host = toolkit_test::TimedHost{};
    EXPECT_EQ(Run({{0, 20, 5, 1},
                   {20, TextItem(0).x, TextItem(0).y, 1},
                   {40, c.release.x, c.release.y, 1},
                   {60, c.release.x, c.release.y, 0}}),
              1);
    if (c.expected < 0) {
      EXPECT_TRUE(calls.empty());
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].item, c.expected);
      EXPECT_EQ(calls[0].screen, kDesktop) << "the command runs after the menu has closed";
    }
    // Checked for cases that run nothing as well, where no handler has sampled the screen.
    EXPECT_EQ(vga::PixelAt(60, 30), kDesktop);
  }
}

TEST_F(MenuTest, DisabledItemIsNeverInvertedWhileOthersAre) {
  struct Case {
    int item;
    bool inverted;
  };
  for (Case c : {Case{0, true}, Case{1, false}, Case{2, true}}) {
    SCOPED_TRACE(c.item);
    host = toolkit_test::TimedHost{};
    // One run watches one pixel, so the same path is played once for each item. The path enters
    // the items from above and from below, which covers both directions of changing the highlight.
    host.probe = TextProbe(c.item);
    // Down across every item and back up, then away.
    Run({{0, 20, 5, 1},
         {20, TextItem(0).x, TextItem(0).y, 1},
         {40, TextItem(1).x, TextItem(1).y, 1},
         {60, TextItem(2).x, TextItem(2).y, 1},
         {80, TextItem(1).x, TextItem(1).y, 1},
         {100, TextItem(0).x, TextItem(0).y, 1},
         {120, 300, 300, 1},
         {140, 300, 300, 0}});
    // Shows that the probe really hit the open menu. Without this, a menu that never opened would
    // pass for the disabled item, as the desktop's 7 is not 0 either.
    EXPECT_TRUE(Probed(15)) << "the band's paper";
    // Inverting is an XOR with 15, so the paper 15 turns into 0 while the band is highlighted.
    EXPECT_EQ(Probed(0), c.inverted);
  }
}

TEST_F(MenuTest, DropDownStaysOpenUntilASecondClick) {
  struct Case {
    const char* name;
    Point second_click;
    int expected;
  };
  const Case cases[] = {
      {"on an enabled item", TextItem(0), 0},
      {"on a disabled item", TextItem(1), -1},
      {"outside", {300, 300}, -1},
  };
  SetMenuStyle(kDropDown);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    host = toolkit_test::TimedHost{};
    host.probe = TextProbe(0);
    // Click the title; move over item 0 without a button; then the second click.
    Run({{0, 20, 5, 1},
         {5, 20, 5, 0},
         {20, TextItem(0).x, TextItem(0).y, 0},
         {100, c.second_click.x, c.second_click.y, 0},
         {120, c.second_click.x, c.second_click.y, 1},
         {130, c.second_click.x, c.second_click.y, 0}});
    // Until the second press the menu was open and item 0 was not highlighted.
    ASSERT_GT(host.probed.size(), 100u);
    // The first ten polls are left out to give the menu time to open. The range takes in the move
    // onto item 0 with no button down, which must leave its band at 15.
    for (size_t i = 10; i < 100; ++i) ASSERT_EQ(host.probed[i], 15) << "poll " << i;
    if (c.expected < 0) {
      EXPECT_TRUE(calls.empty());
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].item, c.expected);
    }
  }
}

TEST_F(MenuTest, GridHandlerGetsTheCellAndTheButtons) {
  struct Case {
    const char* name;
    uint16_t style;
    std::vector<toolkit_test::TimedInput> changes;
    // An item of -1 means that no handler may run; the buttons are then not compared.
    int item, buttons;
  };
  // Cell 2 is the first cell of the second row, so choosing it also proves that the row counts in
  // the item number: 2 * 1 + 0 = 2.
  Point c0 = Cell(0), c2 = Cell(2), c3 = Cell(3);
  const Case cases[] = {
      {"pull-down opened with the right button",
       kPullDown,
       {{0, 70, 5, 2}, {20, c2.x, c2.y, 2}, {40, c2.x, c2.y, 0}},
       2,
       2},
      {"pull-down with the left button",
       kPullDown,
       {{0, 70, 5, 1}, {20, c0.x, c0.y, 1}, {40, c0.x, c0.y, 0}},
       0,
       1},
      {"drop-down: the choosing press counts",
       kDropDown,
       {{0, 70, 5, 1},
        {5, 70, 5, 0},
        {20, c2.x, c2.y, 0},
        {30, c2.x, c2.y, 2},
        {40, c2.x, c2.y, 0}},
       2,
       2},
      {"a cell without an item",
       kPullDown,
       {{0, 70, 5, 1}, {20, c3.x, c3.y, 1}, {40, c3.x, c3.y, 0}},
       -1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    host = toolkit_test::TimedHost{};
    // Set for each case because the table mixes both styles. In the drop-down case the title is
    // clicked with button 1 and the cell with button 2, and the handler must get 2.
    SetMenuStyle(c.style);
    Run(c.changes);
    if (c.item < 0) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].item, c.item);
    EXPECT_EQ(calls[0].buttons, c.buttons);
  }
}

// A monochrome picture 32 pixels wide and `rows` high, every pixel set.
uint8_t* Label(uint16_t rows) {
  // Four header bytes, then four bytes for each row of 32 single-bit pixels: four rows need 20
  // bytes. The block comes from the far heap because the menu takes it over and frees it, which
  // the grid test checks through BytesInUse.
  auto* picture = static_cast<uint8_t*>(farheap::Allocate(4 + 4 * rows));
  picture[0] = 31;
  picture[1] = 0;
  // Just the low byte of the height less one is written, so `rows` must be from 1 to 256.
  picture[2] = static_cast<uint8_t>(rows - 1);
  picture[3] = 0;
  std::memset(picture + 4, 0xFF, 4 * rows);
  return picture;
}
int overlays_asked = 0;
// An overlay callback may answer nullptr, which means that the item has none. The counter shows
// how often the menu asks.
uint8_t* FourRowLabel(uint16_t item) {
  ++overlays_asked;
  return item == 2 ? Label(4) : nullptr;
}

TEST_F(MenuTest, GridCellsShowTheirImagesOverlaysAndHighlight) {
  // Cell k's image is drawn at its origin + (1, 1). Cell 0 has the inverted-edge flag, cell 2 an
  // overlay whose 4 rows land on the image's bottom rows with XOR.
  icons[0].flag = 1;
  // Set after AddMenu, yet it takes effect: the menu item points at icons[2], so changes made
  // before the menu opens are seen.
  icons[2].overlay = FourRowLabel;
  overlays_asked = 0;
  std::vector<std::vector<int>> seen;
  host.on_poll = [&] {
    // In order: cell 0's image, cell 0's corner edge, cell 1's image, then cell 2's image in rows
    // 27 and 28. A four-row overlay at the bottom of 32 rows starts at row 28, so the last two
    // samples sit on either side of its upper edge and should read 3 and 3 ^ 15 = 12.
    seen.push_back({vga::PixelAt(81 + 5, 12 + 5), vga::PixelAt(80, 11),
                    vga::PixelAt(114 + 5, 12 + 5), vga::PixelAt(81 + 5, 45 + 27),
                    vga::PixelAt(81 + 5, 45 + 28)});
  };
  // Taken before the menu opens, so that whatever the opening allocates must be gone again when
  // Run returns.
  uint32_t heap = farheap::BytesInUse();
  Run({{0, 70, 5, 1}, {20, Cell(1).x, Cell(1).y, 1}, {40, 300, 300, 1}, {50, 300, 300, 0}});
  ASSERT_GT(seen.size(), 30u);
  // Poll 10: open, nothing highlighted.
  EXPECT_EQ(seen[10], (std::vector<int>{1 ^ 15, 15 ^ 15, 2, 3, 3 ^ 15}));
  // Poll 30: cell 1 highlighted from its origin (113, 11) over 34 pixels.
  EXPECT_EQ(seen[30][2], 2 ^ 15);
  // One question for the whole time the menu is open: moving the highlight must not ask for the
  // overlay again.
  EXPECT_EQ(overlays_asked, 1);
  EXPECT_EQ(farheap::BytesInUse(), heap) << "the overlay and its image are freed";
  EXPECT_EQ(vga::PixelAt(120, 30), kDesktop) << "closed again";
}

TEST_F(MenuTest, PressRightOfTheLastTitleOrOnAnUnknownKindOpensNothing) {
  // Titles are 64 pixels apart, so two menus end at x = 128 and 130 is just past them.
  EXPECT_EQ(Run({{0, 130, 5, 1}, {10, 130, 5, 0}}), 0);
  // The bar holds a pointer to this menu, so the changed kind applies without adding it again. The
  // press is on a valid title this time, and it is the kind alone that stops the menu from
  // opening.
  text.kind = 3;
  host = toolkit_test::TimedHost{};
  EXPECT_EQ(Run({{0, 20, 5, 1}, {10, 20, 30, 1}, {20, 20, 30, 0}}), 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(vga::PixelAt(60, 30), kDesktop);
}

TEST_F(MenuTest, TenthMenuIsRefused) {
  // Starts at 2 for the two menus that SetUp added. Adding the same menu repeatedly is accepted,
  // so one object is enough to fill the bar.
  for (int i = 2; i < kMaxMenus; ++i) EXPECT_EQ(AddMenu(&text), 1);
  EXPECT_EQ(AddMenu(&text), 0);
  // A refused menu must leave the count alone, or later loops over the bar would run past its last
  // entry.
  EXPECT_EQ(g_menu_count, kMaxMenus);
}

TEST_F(MenuTest, HotKeysRunTheirItemWhateverTheMark) {
  struct Case {
    const char* name;
    uint16_t key;  // as the BIOS buffer holds it
    int expected;
    // Whether the key must still be in the buffer afterwards. The high byte is the scan code and
    // the low byte the character: 0x1F00 is Alt+S, while 0x1F73 is the same key typed as 's' and
    // has to stay for other readers.
    bool left_waiting;
  };
  const Case cases[] = {
      {"Alt+S", 0x1F00, 0, false},
      {"Alt+1 reaches a disabled item", 0x7800, 1, false},
      {"Alt+Q: no item carries it", 0x1000, -1, false},
      {"Left is consumed and lost", 0x4B00, -1, false},
      {"an ordinary key stays for others", 0x1F73, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    // The ordinary-key case leaves its key waiting, so the buffer is emptied before another key is
    // pushed.
    keyboard::Flush();
    keyboard::HostPushKey(c.key);
    MenuHotKeys();
    if (c.expected < 0) {
      EXPECT_TRUE(calls.empty());
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].item, c.expected);
    }
    EXPECT_EQ(KeyWaiting(), c.left_waiting);
  }
  keyboard::Flush();
  MenuHotKeys();
  EXPECT_TRUE(calls.empty()) << "no key, nothing runs";
}

// The fixed menus as the program shows them: mark, words and hot key of every item.
struct FixedItem {
  uint8_t mark;
  // nullptr stands for a separator, whose label is a row of underscores. Separators take up an
  // item number like other entries: Quit, for example, is item 10 of File.
  const char* words;
  char hot_key;  // 0: none
};

// In the order of kFixedMenus, one list for each menu. The byte 0xF8 in the Rotate labels is the
// degree sign of the PC character set.
const std::vector<FixedItem> kExpected[kFixedMenuCount] = {
    {{' ', "Clipboard", 0},
     {' ', "Save screen", 0},
     {' ', "Help", 'H'},
     {'.', nullptr, 0},
     {' ', "About...", 0}},
    {{' ', "New", 'N'},
     {' ', "Open", 'O'},
     {'.', "Close", 'Z'},
     {'.', "Save", 'S'},
     {'.', "Save as...", 0},
     {'.', nullptr, 0},
     {'.', "Print", 'P'},
     {' ', "Get info...", 0},
     {' ', "File type", 0},
     {'.', nullptr, 0},
     {' ', "Quit", 'Q'}},
    {{'.', "Cut", 'X'},
     {'.', "Copy", 'C'},
     {'.', "Paste", 'V'},
     {'.', "Clear", 0},
     {'.', nullptr, 0},
     {'.', "Invert", 0},
     {'.', "Flip vert", 0},
     {'.', "Flip hor", 0},
     {'.', "Rotate 90\xF8", 0},
     {'.', "Rotate 180\xF8", 0},
     {'.', "Rotate 270\xF8", 0},
     {'.', nullptr, 0},
     {'.', "Scale", 0},
     {'.', "Smudge", 0}},
    {{'.', "Gradient", 'D'},
     {'.', "Set palette", 0},
     {'.', "Grid", 'G'},
     {'.', "Grid setup", 0},
     {'.', nullptr, 0},
     {'.', "No line", 0},
     {'.', "1 pt line", 0},
     {'.', "3 pt line", 0},
     {'.', "5 pt line", 0},
     {'.', "7 pt line", 0},
     {'.', "9 pt line", 0},
     {'.', "11 pt line", 0},
     {'.', nullptr, 0},
     {'.', "Full scn", 'F'},
     {'.', "Set brush", 0}},
};

TEST(FixedMenus, TitlesMarksAndLabelsArePaddedToTwelveCharacters) {
  const char* titles[] = {" Desk", " File", " Edit", " Extra"};
  for (int m = 0; m < kFixedMenuCount; ++m) {
    const Menu& menu = *kFixedMenus[m];
    SCOPED_TRACE(titles[m]);
    EXPECT_STREQ(menu.title, titles[m]);
    EXPECT_EQ(menu.kind, kTextMenu);
    // Has to stop the test on a mismatch, because the loop below uses the expected size to index
    // the menu's items.
    ASSERT_EQ(menu.count, kExpected[m].size());
    for (size_t k = 0; k < kExpected[m].size(); ++k) {
      const FixedItem& e = kExpected[m][k];
      std::string label = e.words ? e.words : "___________";
      // Byte 4 and the letter follow one space. "Help" with 'H' becomes seven characters and is
      // then filled up with five spaces.
      if (e.hot_key) label += std::string(" \x04") + e.hot_key;
      label.resize(12, ' ');
      EXPECT_EQ(menu.items[k].mark, e.mark) << k;
      EXPECT_EQ(std::string(menu.items[k].label), label) << k;
      // Separators and disabled items need a handler too, as hot keys run an item without looking
      // at its mark.
      EXPECT_NE(menu.items[k].handler.text, nullptr) << k;
    }
  }
}

// Puts the program's own menus on the bar in place of the two test menus. They are global objects
// and the test overwrites their handlers, so they are copied first and written back afterwards.
class FixedMenuHotKeys : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // Empties the bar again. If the text menu stayed on it, its own Alt+S item would compete with
    // Save in the File menu.
    InitMenuBar();
    for (int m = 0; m < kFixedMenuCount; ++m) {
      saved[m] = *kFixedMenus[m];
      AddMenu(kFixedMenus[m]);
    }
  }
  void TearDown() override {
    for (int m = 0; m < kFixedMenuCount; ++m) *kFixedMenus[m] = saved[m];
    MenuTest::TearDown();
  }
  Menu saved[kFixedMenuCount];
};

// A handler is a plain function that is told the item but not its menu. Making the menu number a
// template argument gives each menu a function of its own that can report it.
template <int kMenu>
bool RecordFixed(uint16_t item) {
  calls.push_back({item, kMenu, 0});
  return true;
}

TEST_F(FixedMenuHotKeys, EveryAltKeyReachesItsItem) {
  TextMenuHandler recorders[] = {RecordFixed<0>, RecordFixed<1>, RecordFixed<2>, RecordFixed<3>};
  // Replaces the real commands, so that a hot key records its target and does not start the
  // program's action.
  for (int m = 0; m < kFixedMenuCount; ++m)
    for (int k = 0; k < kFixedMenus[m]->count; ++k)
      kFixedMenus[m]->items[k].handler.text = recorders[m];
  struct Case {
    uint16_t key;
    int menu, item;
  };
  // These thirteen keys are the hot keys listed in kExpected. Many of their items are marked
  // disabled and must be reached all the same.
  const Case cases[] = {
      {0x2300, 0, kDeskHelp},        {0x3100, 1, kFileNew},       {0x1800, 1, kFileOpen},
      {0x2C00, 1, kFileClose},       {0x1F00, 1, kFileSave},      {0x1900, 1, kFilePrint},
      {0x1000, 1, kFileQuit},        {0x2D00, 2, kEditCut},       {0x2E00, 2, kEditCopy},
      {0x2F00, 2, kEditPaste},       {0x2000, 3, kExtraGradient}, {0x2200, 3, kExtraGrid},
      {0x2100, 3, kExtraFullScreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    calls.clear();
    keyboard::HostPushKey(c.key);
    MenuHotKeys();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].buttons, c.menu);
    EXPECT_EQ(calls[0].item, c.item);
  }
}

// MENU resources.

std::vector<uint8_t> MenuResource(const Menu& menu, const char* title,
                                  const std::vector<std::string>& texts) {
  // Eight header bytes, a nine-byte title at offset 8, then 22 bytes per item from offset 17: five
  // items make 127 bytes. The zero fill ends each text that is shorter than its field, and items
  // without a given text stay zero.
  std::vector<uint8_t> data(17 + 22 * menu.count, 0);
  data[0] = 99;  // counts, kinds and handlers in the resource are not used
  std::memcpy(&data[8], title, std::strlen(title));
  // Each text begins with the item's mark, followed directly by its label. There must be no more
  // texts than the menu has items.
  for (size_t k = 0; k < texts.size(); ++k)
    std::memcpy(&data[17 + 22 * k], texts[k].data(), texts[k].size());
  return data;
}

TEST(MenuResources, ReplaceTextsOnlyWhenEveryFieldFits) {
  struct Case {
    const char* name;
    // Added to the size of a complete record. -(22 * 5) leaves 17 bytes, which is the header and
    // title without a single item.
    int length_change;
    int unterminated;  // -1 none, 0 the title, k + 1 item k
    bool replaced;
  };
  const Case cases[] = {
      {"whole record", 0, -1, true},
      {"longer than needed", 5, -1, true},
      {"one byte short", -1, -1, false},
      {"only a title", -(22 * 5), -1, false},
      {"title runs into the items", 0, 0, false},
      {"last item's text fills its field", 0, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Works on a copy, so that the global menu stays intact as the reference for the comparisons
    // below.
    Menu menu = g_desk_menu;
    std::vector<std::string> texts = {" Zwischenabl", " Bildschirm", " Hilfe \x04H", "._____",
                                      " Info..."};
    std::vector<uint8_t> data = MenuResource(menu, " Tisch", texts);
    // Nine characters fill the title field to its last byte and leave no room for the terminating
    // zero.
    if (c.unterminated == 0) std::memset(&data[8], 'T', 9);
    // For the value 5 this is item 4, at offset 17 + 88 = 105. Fourteen characters cover the mark,
    // the twelve-character label and its terminator.
    if (c.unterminated > 0) std::memset(&data[17 + 22 * (c.unterminated - 1)], 'X', 14);
    data.resize(data.size() + c.length_change);
    ReplaceMenuTexts(&menu, data.data(), static_cast<uint16_t>(data.size()));
    if (c.replaced) {
      EXPECT_STREQ(menu.title, " Tisch");
      EXPECT_EQ(menu.items[2].mark, ' ');
      EXPECT_STREQ(menu.items[2].label, "Hilfe \x04H");
      EXPECT_EQ(menu.items[3].mark, '.');
      // The resource supplies marks and texts; the handler must still be the program's own.
      EXPECT_EQ(menu.items[4].handler.text, g_desk_menu.items[4].handler.text);
    } else {
      EXPECT_STREQ(menu.title, g_desk_menu.title);
      // Replacement is all or nothing. Even when the last item is the faulty one, the title and
      // the earlier labels must not have changed.
      for (int k = 0; k < menu.count; ++k)
        EXPECT_STREQ(menu.items[k].label, g_desk_menu.items[k].label);
    }
  }
}

// The real program.

uint32_t Grey(int index) {
  // The value 16 * index is cut to six bits and widened to eight by repeating its top bits. Index
  // 7 gives 28, then 112 | 1 = 113; index 15 gives 60, then 240 | 3 = 243. The sixteen levels
  // differ, so equal greys mean equal indices.
  uint32_t level = (16u * index) >> 2;
  level = level << 2 | level >> 4;
  return level << 16 | level << 8 | level;
}

// Text as the program draws it, rendered on the emulated screen of this process.
struct Rendered {
  Rendered() {
    InstallHost(nullptr);
    machine::PowerOn();
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    SetInterfaceColours(15, 0, 7, 12, 3);
  }
  ~Rendered() {
    closegraph();
    machine::PowerOff();
  }
  // Expects the text's pixels of (x, y) .. (x + 8 length - 1, y + 7) in the shot.
  void Expect(const e2e::Screen& shot, int x, int y, const char* text, int fg, int bg,
              bool inverted = false) {
    DrawText(static_cast<int16_t>(x), static_cast<int16_t>(y), text, fg, bg);
    int mismatches = 0;
    for (int dy = 0; dy < 8; ++dy)
      for (int dx = 0; dx < 8 * static_cast<int>(std::strlen(text)); ++dx) {
        // The text is drawn normally and inverted here in the comparison, which matches a
        // highlighted band: ink 0 becomes 15 and paper 15 becomes 0.
        int index = vga::PixelAt(x + dx, y + dy) ^ (inverted ? 15 : 0);
        mismatches += shot.At(x + dx, y + dy) != Grey(index);
      }
    // One count for the whole text, so that a wrong label gives one message and not one for each
    // pixel.
    EXPECT_EQ(mismatches, 0) << "\"" << text << "\" at " << x << "," << y;
  }
};

// Differences between two shots inside a rectangle (inclusive corners).
int Differences(const e2e::Screen& a, const e2e::Screen& b, int left, int top, int right,
                int bottom) {
  int count = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) count += a.At(x, y) != b.At(x, y);
  return count;
}

class ProgramMenus : public ::testing::Test {
 protected:
  e2e::RunResult RunScript(const std::string& script, std::vector<std::string> arguments = {}) {
    e2e::Run run;
    run.arguments = std::move(arguments);
    // A shot before any input comes first in each script. Tests use start.png as the picture to
    // which the screen must return.
    run.script = "wait 100\nshot start.png\n" + script;
    run.environment = environment;
    return e2e::RunProgram(run, work.path);
  }
  e2e::Screen Shot(const std::string& name) {
    e2e::Screen screen;
    EXPECT_TRUE(e2e::ReadPng(work.File(name), &screen)) << name;
    if (screen.pixels.empty()) screen = {640, 480, std::vector<uint32_t>(640 * 480, 0xFF00FF)};
    return screen;
  }
  // A menu window: the inner rectangle's frame one pixel outside it, in ink.
  static void ExpectFrame(const e2e::Screen& shot, int left, int top, int right, int bottom) {
    for (int x = left - 1; x <= right + 1; x += 8) {
      EXPECT_EQ(shot.At(x, top - 1), Grey(0)) << x;
      EXPECT_EQ(shot.At(x, bottom + 1), Grey(0)) << x;
    }
    EXPECT_EQ(shot.At(left - 1, (top + bottom) / 2), Grey(0));
    EXPECT_EQ(shot.At(right + 1, (top + bottom) / 2), Grey(0));
    EXPECT_EQ(shot.At(right + 3, bottom), Grey(0)) << "the drop shadow";
  }

  e2e::TempDir work;
  std::vector<std::pair<std::string, std::string>> environment;
};

TEST_F(ProgramMenus, BarShowsItsTitlesAboveTwoInkLines) {
  e2e::RunResult result = RunScript("");
  ASSERT_EQ(result.status, 0) << result.output;
  e2e::Screen start = Shot("start.png");
  // Created after the program has finished and its shots have been read; it draws on this
  // process's own emulated screen.
  Rendered rendered;
  // The four fixed menus, then the Fonts and Text menus; Colour and Tools follow them.
  const char* titles[] = {" Desk", " File", " Edit", " Extra", " Fonts", " Text"};
  for (int i = 0; i < 6; ++i) rendered.Expect(start, 64 * i, 1, titles[i], 0, 15);
  for (int x = 0; x < 640; x += 7) {
    EXPECT_EQ(start.At(x, 0), Grey(15)) << x;
    EXPECT_EQ(start.At(x, 9), Grey(15)) << x;
    EXPECT_EQ(start.At(x, 10), Grey(0)) << x;
    EXPECT_EQ(start.At(x, 11), Grey(0)) << x;
    EXPECT_EQ(start.At(x, 12), Grey(7)) << x;
  }
  // Eight menus in all: nothing right of the eighth title's place.
  for (int x = 64 * 8; x < 640; ++x)
    for (int y = 0; y < 10; ++y) ASSERT_EQ(start.At(x, y), Grey(15)) << "no title at " << x;
}

// Each fixed menu opened in both styles: its items, its highlight, and the screen afterwards.
TEST_F(ProgramMenus, EachMenuOpensHighlightsAndClosesInBothStyles) {
  struct Style {
    const char* option;
    bool drop_down;
  };
  for (Style style : {Style{"/PDM", false}, Style{"/DDM", true}}) {
    SCOPED_TRACE(style.option);
    std::string script;
    for (int m = 0; m < kFixedMenuCount; ++m) {
      std::string title = std::to_string(64 * m + 20) + " 5\n";
      std::string item0 = std::to_string(64 * m + 40) + " 16\n";
      std::string n = std::to_string(m);
      // Desk's first item is the clipboard viewer, which Enter (Done) closes; File's is New,
      // whose dialog Esc cancels, both before the screen is compared.
      std::string cancel = m == 0 ? "key Enter\nwait 30\n" : m == 1 ? "key Esc\nwait 30\n" : "";
      // Needed in the drop-down branch, where item 0 is really chosen. In the last two menus it is
      // disabled, so nothing opens. The pull-down branch releases at (300, 300), so no command
      // runs there at all.
      if (style.drop_down) {
        script += "click " + title + "wait 30\nshot open" + n + ".png\n";
        script += "move " + item0 + "wait 30\nshot moved" + n + ".png\n";
        script += "down\nwait 30\nshot item" + n + ".png\nup\nwait 30\n" + cancel + "shot closed" +
                  n + ".png\n";
      } else {
        script += "move " + title + "down\nwait 30\nshot open" + n + ".png\n";
        script += "move " + item0 + "wait 30\nshot item" + n + ".png\n";
        script += "move 300 300\nwait 30\nshot moved" + n + ".png\n";
        script += "up\nwait 30\nshot closed" + n + ".png\n";
      }
    }
    e2e::RunResult result = RunScript(script, {style.option});
    ASSERT_EQ(result.status, 0) << result.output;
    e2e::Screen start = Shot("start.png");
    Rendered rendered;
    for (int m = 0; m < kFixedMenuCount; ++m) {
      const Menu& menu = *kFixedMenus[m];
      SCOPED_TRACE(menu.title);
      std::string n = std::to_string(m);
      e2e::Screen open = Shot("open" + n + ".png");
      e2e::Screen item = Shot("item" + n + ".png");
      e2e::Screen moved = Shot("moved" + n + ".png");
      e2e::Screen closed = Shot("closed" + n + ".png");
      // The window starts 16 pixels right of its title's place. For Desk with five items this
      // gives 16, 11, 120, 61.
      int left = 64 * m + 16, top = 11, right = left + 104, bottom = top + 10 * menu.count;
      ExpectFrame(open, left, top, right, bottom);
      for (int k = 0; k < menu.count; ++k) {
        const MenuItem& it = menu.items[k];
        int ink = it.mark == kMarkEnabled ? 0 : 7;
        rendered.Expect(open, left + 8, top + 10 * k + 1, it.label, ink, 15);
      }
      // Item 0's band is inverted only when the item is enabled.
      bool enabled = menu.items[0].mark != kMarkDisabled;
      rendered.Expect(item, left + 8, top + 1, menu.items[0].label, enabled ? 0 : 7, 15, enabled);
      // Two pixels from the left edge, outside the label, so this shows that the highlight covers
      // the band's margin as well as the text.
      EXPECT_EQ(item.At(left + 2, top + 5), Grey(enabled ? 0 : 15));
      // Drop-down: moving without a button changes nothing. Pull-down: leaving keeps the
      // highlight.
      EXPECT_EQ(Differences(moved, style.drop_down ? open : item, 0, 0, 639, 479), 0);
      EXPECT_EQ(Differences(closed, start, 0, 0, 639, 479), 0) << "the screen as it was";
    }
  }
}

TEST_F(ProgramMenus, PressesOffTheTitlesChangeNothingAndDeskWindowsCloseCleanly) {
  // y = 10 is the bar's bottom edge, outside it; x = 600 is right of the last title. Then the
  // About box and the clipboard viewer are opened (drop-down) and closed with Enter.
  std::string script =
      "click 20 10\nwait 30\nshot edge.png\n"
      "click 600 5\nwait 30\nshot right.png\n"
      "click 20 5\nwait 30\nclick 40 56\nwait 30\nkey Enter\nwait 30\nshot about.png\n"
      "click 20 5\nwait 30\nclick 40 16\nwait 30\nkey Enter\nwait 30\nshot clipboard.png\n"
      "click 20 9\nwait 30\nshot bar.png\n";
  e2e::RunResult result = RunScript(script, {"/DDM"});
  ASSERT_EQ(result.status, 0) << result.output;
  e2e::Screen start = Shot("start.png");
  for (const char* name : {"edge.png", "right.png", "about.png", "clipboard.png"})
    EXPECT_EQ(Differences(Shot(name), start, 0, 0, 639, 479), 0) << name;
  // y = 9 is the last row that still belongs to the bar: one row higher than the click at y = 10,
  // it opens the Desk menu.
  ExpectFrame(Shot("bar.png"), 16, 11, 120, 61);
}

TEST_F(ProgramMenus, MenuResourceReplacesTextsAndAShortOneIsIgnored) {
  e2e::EmulatedDrive drive;
  // The resources are added to a copy, so the distributed file stays as it was for the other
  // tests.
  std::filesystem::copy_file(e2e::DistDir() + "/TSYE.RES", drive.HostFile("TSYE.RES"));
  resources::ResourceHandle handle = resources::OpenResourceFile("D:\\TSYE.RES");
  ASSERT_NE(handle, 0);
  std::vector<uint8_t> file = MenuResource(g_file_menu, " Datei", {" Neu \x04N"});
  // Items 1 onwards keep their present marks and labels. Left at zero, they would count as empty
  // texts and the replacement would blank them.
  for (int k = 1; k < g_file_menu.count; ++k) {
    std::string text =
        std::string(1, static_cast<char>(g_file_menu.items[k].mark)) + g_file_menu.items[k].label;
    std::memcpy(&file[17 + 22 * k], text.data(), text.size());
  }
  std::vector<uint8_t> short_desk = MenuResource(g_desk_menu, " Tisch", {});
  // Room for four of Desk's five items, 105 bytes where 127 are needed, so the record must be
  // ignored as a whole.
  short_desk.resize(17 + 22 * 4);
  ASSERT_EQ(
      resources::AddResource(handle, "MENU", 1, static_cast<uint16_t>(file.size()), file.data()),
      1);
  ASSERT_EQ(resources::AddResource(handle, "MENU", 0, static_cast<uint16_t>(short_desk.size()),
                                   short_desk.data()),
            1);
  // Closed before the program is started, since the program reads the same file.
  resources::CloseResourceFile(handle);
  environment = {{"TSYE_DRIVE_Z", drive.dir.path}};

  e2e::RunResult result = RunScript("move 84 5\ndown\nwait 30\nshot file.png\nup\n", {"/PDM"});
  ASSERT_EQ(result.status, 0) << result.output;
  e2e::Screen start = Shot("start.png");
  e2e::Screen file_menu = Shot("file.png");
  Rendered rendered;
  // The short record was named " Tisch"; the old title shows that no part of it was used.
  rendered.Expect(start, 0, 1, " Desk", 0, 15);
  rendered.Expect(start, 64, 1, " Datei", 0, 15);
  rendered.Expect(file_menu, 88, 12, "Neu \x04N", 0, 15);
}

// The titles of the menus built at start-up come from their message slots, so TEXT resources
// rename them like every other text.
TEST_F(ProgramMenus, TextResourcesRenameTheBuiltMenusTitles) {
  e2e::EmulatedDrive drive;
  std::filesystem::copy_file(e2e::DistDir() + "/TSYE.RES", drive.HostFile("TSYE.RES"));
  resources::ResourceHandle handle = resources::OpenResourceFile("D:\\TSYE.RES");
  ASSERT_NE(handle, 0);
  struct Title {
    uint16_t slot;
    const char* text;
    // Where the title stands on the bar, 64 pixels for each menu before it: 256 is the fifth
    // place, 384 the seventh and 448 the eighth.
    int x;
  };
  const Title titles[] = {{76, " Schrift", 256}, {79, " Farbe", 384}, {83, " Werkz", 448}};
  for (const Title& title : titles) {
    // The whole zero-filled 43-byte buffer is stored, not just the characters, so the text is
    // followed by its terminator.
    char text[43] = {};
    std::strcpy(text, title.text);
    ASSERT_NE(resources::AddResource(handle, "TEXT", title.slot, sizeof text, text), 0);
  }
  resources::CloseResourceFile(handle);
  environment = {{"TSYE_DRIVE_Z", drive.dir.path}};

  e2e::RunResult result = RunScript("");
  ASSERT_EQ(result.status, 0) << result.output;
  e2e::Screen start = Shot("start.png");
  Rendered rendered;
  for (const Title& title : titles) rendered.Expect(start, title.x, 1, title.text, 0, 15);
}

}  // namespace
