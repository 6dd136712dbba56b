// Dialog controls and the dialog keyboard handler, on the emulated screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/host_link.h"
#include "platform/keyboard.h"
#include "tests/support/played_input.h"
#include "ui/dialog.h"
#include "ui/icons.h"
#include "ui/interface_colours.h"

namespace {

using toolkit_test::Beeps;
using toolkit_test::PlayInput;
using toolkit_test::Snaps;

// BIOS codes as the keyboard buffer holds them.
constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kBackspace = 0x0E08, kCtrlX = 0x2D18;
// These keys have no character, so their low byte is 0 and the scan code in the high byte alone
// tells them apart.
constexpr uint16_t kLeft = 0x4B00, kRight = 0x4D00, kHome = 0x4700, kEnd = 0x4F00, kDel = 0x5300,
                   kF1 = 0x3B00;

// Going through uint8_t keeps a character above 7Fh from filling the high byte with sign bits; the
// scan code is left 0.
uint16_t CharKey(char c) { return static_cast<uint16_t>(static_cast<uint8_t>(c)); }

unsigned Role(InterfaceRole role) { return static_cast<unsigned>(g_interface_colours[role]); }

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    toolkit_test::PowerOnScreen();
    ASSERT_EQ(OpenWindow(&window, {40, 40, 500, 300}, kDialogStyle), 1);
  }
  void TearDown() override {
    CloseWindow(&window);
    InstallHost(nullptr);
  }
  // The dialog pattern for buttons (keys, poll, hit test, press) until a press is handled or
  // 100 turns pass without one. The pressed button, or null when there was no press or it
  // only beeped.
  Control* ButtonPress() {
    for (int turn = 0; turn < 100; ++turn) {
      // The keys come first because Enter and Esc turn into a posted press, which PollMouse can
      // then hand out in the same turn.
      DialogKeys(&window);
      Point point;
      if (!PollMouse(&point)) continue;
      // The hit is tested as a bit, and a press that does not count as one on a button ends the
      // wait with a beep instead of going on to the next turn.
      if (!(HitTest(point, &window) & kHitButton)) {
        Beep();
        return nullptr;
      }
      return PressButton(FindButton(&window, point));
    }
    return nullptr;
  }
  Window window;
};

TEST_F(DialogTest, ButtonIsRoundedToByteColumnsAndDrawnWithItsBevel) {
  ButtonControl button;
  SetButtonRect(&button.rect, "Ok", 45, 100);
  // The width is 8 pixels a letter plus 8 on either side, so "Ok" from 45 ends at 45 + 16 + 16 =
  // 77.
  EXPECT_EQ(button.rect.right, 45 + 16 + 16);
  AddButton(&window, &button, "Ok", kEnabled);
  // AddButton moves both edges down to a multiple of 8, 45 to 40 and 77 to 72, and writes them
  // back to the rectangle.
  EXPECT_EQ(button.rect.left, 40);
  EXPECT_EQ(button.rect.right, 72);
  // Around the inside (a, b)-(c, d) = (41, 101)-(71, 114).
  struct Probe {
    int x, y;
    InterfaceRole role;
  };
  // Paper along the top and left and dark shade along the bottom and right make the button look
  // raised. The probes near (71, 101) and (41, 114) pin down where one gives way to the other,
  // with light shade in between.
  const Probe probes[] = {
      {40, 100, kLightShade},  // the corners stay as they were (the window's fill)
      {72, 115, kLightShade}, {41, 100, kInk},        {40, 101, kInk},        {72, 114, kInk},
      {41, 101, kPaper},      {70, 101, kPaper},      {71, 101, kLightShade}, {41, 113, kPaper},
      {41, 114, kLightShade}, {44, 114, kDarkShade},  {71, 114, kDarkShade},  {71, 103, kDarkShade},
      {71, 102, kLightShade}, {66, 108, kLightShade},
  };
  for (const Probe& p : probes) EXPECT_EQ(getpixel(p.x, p.y), Role(p.role)) << p.x << "," << p.y;
  // The label's cell starts 8 pixels right of the edge and 4 below the top; one pixel further in
  // each way is a stroke of the letter.
  EXPECT_EQ(getpixel(48 + 1, 104 + 1), Role(kDarkShade)) << "the O of the label";
}

TEST_F(DialogTest, EnterAndEscPostAPressOnTheFirstAndSecondButton) {
  ButtonControl buttons[3];
  const char* labels[] = {"Yes", "No", "Cancel"};
  int16_t x = 48;
  for (int i = 0; i < 3; ++i) {
    SetButtonRect(&buttons[i].rect, labels[i], x, 200);
    AddButton(&window, &buttons[i], labels[i], kEnabled);
    // The next button starts 8 pixels after the edge that AddButton has settled: "Yes" runs
    // 48..88, "No" 96..128 and "Cancel" starts at 136.
    x = static_cast<int16_t>(buttons[i].rect.right + 8);
  }
  struct Case {
    uint16_t key;
    Control* pressed;
  };
  // The letter c posts no press, so ButtonPress runs through its 100 turns and returns null
  // without a beep, yet the key is still taken from the buffer.
  const Case cases[] = {
      {kEnter, &buttons[0].header}, {kEsc, &buttons[1].header}, {CharKey('c'), nullptr}};
  for (const Case& c : cases) {
    keyboard::HostPushKey(c.key);
    EXPECT_EQ(ButtonPress(), c.pressed) << c.key;
    EXPECT_FALSE(KeyWaiting());
    // An x of -1 means that no press is posted.
    EXPECT_EQ(g_posted_press.x, -1) << "the posted press is used once";
  }
  EXPECT_EQ(Beeps(), 0);
}

TEST_F(DialogTest, EnterWithTheFirstButtonDisabledBeeps) {
  ButtonControl off, on;
  SetButtonRect(&off.rect, "Ok", 48, 200);
  AddButton(&window, &off, "Ok", kDisabled);
  SetButtonRect(&on.rect, "Cancel", 88, 200);
  AddButton(&window, &on, "Cancel", kEnabled);
  EXPECT_EQ(getpixel(48 + 8 + 1, 204 + 1), Role(kPaper)) << "a disabled label is paper";
  keyboard::HostPushKey(kEnter);
  // Enter stays tied to the first button even when that is disabled; it does not pass on to the
  // enabled one after it.
  EXPECT_EQ(ButtonPress(), nullptr);
  EXPECT_EQ(Beeps(), 1);
}

TEST_F(DialogTest, PressButtonShowsThePressedLookUntilTheRelease) {
  ButtonControl button;
  SetButtonRect(&button.rect, "Ok", 48, 200);
  AddButton(&window, &button, "Ok", kEnabled);
  // The copy is taken after the button is drawn, so it holds the normal look to compare with.
  std::vector<uint8_t> before = toolkit_test::Screen();
  // The snap stands between down and up, so it catches the screen while PressButton waits for the
  // release.
  PlayInput({"move 60 205", "down", "snap", "up"});
  EXPECT_EQ(ButtonPress(), &button.header);
  ASSERT_EQ(Snaps().size(), 1u);
  const std::vector<uint8_t>& pressed = Snaps()[0];
  EXPECT_EQ(pressed[201 * 640 + 49], Role(kLightShade)) << "no paper bevel while pressed";
  EXPECT_EQ(pressed[214 * 640 + 60], Role(kLightShade)) << "no dark bevel while pressed";
  EXPECT_TRUE(toolkit_test::Screen() == before) << "the normal look again after the release";
}

// One edit run: `text` and `cursor` are the state before the keys, `result` and `result_cursor`
// the state after them. The capacity counts the closing NUL, so 5 leaves room for 4 characters.
struct KeyCase {
  const char* what;
  const char* text;
  int16_t capacity, cursor;
  std::vector<uint16_t> keys;
  const char* result;
  int16_t result_cursor;
};

TEST_F(DialogTest, EditFieldKeys) {
  // In "Home and End" the cursor goes from 1 to 0, x makes "xabc", End moves to 4, and y makes
  // "xabcy" with the cursor at 5. In the limits case it goes 1, 0, 0, 1, 2, 2. In the last case
  // 0x1E01 has character 01h, below the range, and E9h is above it.
  const KeyCase cases[] = {
      {"capacity 5 takes 4 characters",
       "",
       5,
       0,
       {CharKey('a'), CharKey('b'), CharKey('c'), CharKey('d'), CharKey('e')},
       "abcd",
       4},
      {"insert at the cursor", "ac", 8, 1, {CharKey('b')}, "abc", 2},
      {"Backspace at the end", "abc", 8, 3, {kBackspace}, "ab", 2},
      {"Backspace at the start", "abc", 8, 0, {kBackspace}, "abc", 0},
      {"Del at the end", "abc", 8, 3, {kDel}, "abc", 3},
      {"Del in the middle", "abc", 8, 1, {kDel}, "ac", 1},
      {"Ctrl-X anywhere", "abcdef", 8, 2, {kCtrlX}, "", 0},
      {"Left, Right and their limits", "ab", 8, 1, {kLeft, kLeft, kRight, kRight, kRight}, "ab", 2},
      {"Home and End", "abc", 8, 1, {kHome, CharKey('x'), kEnd, CharKey('y')}, "xabcy", 5},
      {"Enter and Esc are refused", "ab", 8, 2, {kEnter, kEsc}, "ab", 2},
      {"only 20h..7Eh without a filter", "", 8, 0, {0x1E01, CharKey('~'), 0x00E9}, "~", 1},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The field edits this buffer in place. Its 16 bytes exceed the largest capacity in the table,
    // 8.
    char text[16] = {};
    std::strcpy(text, c.text);
    EditFieldControl field;
    AddEditField(&window, &field, 80, 80, c.capacity, text, nullptr, kEnabled);
    // The field is made active and its cursor placed by hand, so the case needs no mouse.
    field.active = 0xFF;
    field.cursor = c.cursor;
    // Each key is handled before the next is pushed, one DialogKeys call a key.
    for (uint16_t key : c.keys) {
      keyboard::HostPushKey(key);
      DialogKeys(&window);
    }
    EXPECT_STREQ(text, c.result);
    EXPECT_EQ(field.cursor, c.result_cursor);
    // `field` and `text` end with this turn of the loop, so a window still linked to them would
    // lead the next DialogKeys call to dead objects.
    window.header.next = nullptr;  // the next case gets a chain of its own
  }
}

// A filter returns the key to let it in, or 0 to refuse it.
uint16_t DigitsOnly(uint16_t key) { return key >= '0' && key <= '9' ? key : 0; }

TEST_F(DialogTest, EditFieldFilterAndInactiveFields) {
  char digits[6] = "", other[6] = "";
  EditFieldControl field, idle;
  AddEditField(&window, &field, 80, 80, 6, digits, DigitsOnly, kEnabled);
  AddEditField(&window, &idle, 80, 120, 6, other, nullptr, kEnabled);
  // Both fields are enabled and hang on the same window; `active` alone decides which one gets the
  // keys.
  field.active = 0xFF;
  for (char c : std::string("1a2")) {
    keyboard::HostPushKey(CharKey(c));
    DialogKeys(&window);
  }
  EXPECT_STREQ(digits, "12");
  EXPECT_STREQ(other, "") << "an inactive field gets no keys";
  // The active field shows its text in ink with the caret; the inactive one in mid grey.
  EXPECT_EQ(getpixel(80 + 2, 80 + 1), Role(kInk)) << "the 1";
  // The idle field is empty, so a caret would be the only thing to colour this spot.
  EXPECT_EQ(getpixel(idle.box.left + 2, 120), Role(kPaper)) << "no caret";
}

TEST_F(DialogTest, AFunctionKeyStaysWaitingAndHoldsUpTheKeysBehindIt) {
  char text[8] = "";
  EditFieldControl field;
  AddEditField(&window, &field, 80, 80, 8, text, nullptr, kEnabled);
  field.active = 0xFF;
  keyboard::HostPushKey(kF1);
  keyboard::HostPushKey(CharKey('a'));
  // DialogKeys leaves a function key in the buffer for others to read. The second call finds F1
  // still in front, so the a behind it never reaches the field.
  DialogKeys(&window);
  DialogKeys(&window);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(PeekKey(), kF1);
}

TEST_F(DialogTest, ActivateEditFieldOnlyInItsBox) {
  char text[8] = "ab";
  EditFieldControl field;
  AddEditField(&window, &field, 80, 80, 8, text, nullptr, kEnabled);
  // The mouse position alone decides here, with no press played: (200, 200) is outside the field's
  // box and (90, 82) inside it.
  SetMousePosition({200, 200});
  EXPECT_EQ(ActivateEditField(&field), 0);
  EXPECT_EQ(field.active, 0);
  SetMousePosition({90, 82});
  EXPECT_EQ(ActivateEditField(&field), 1);
  EXPECT_NE(field.active, 0);
}

TEST_F(DialogTest, CheckBoxLooksAndTheTickComesFromTheCheckMarkPicture) {
  CheckBoxControl box;
  AddCheckBox(&window, &box, 100, 100, "Grid", 0xFF, kEnabled);
  // Four letters take 32 pixels, and the other 26 are for the box and the space around it.
  EXPECT_EQ(box.rect.right, 100 + 32 + 26);
  // The box's outline starts one pixel up and left of the given position, and its far edges lie 12
  // pixels on, at 111.
  const int a = 99, b = 99;
  EXPECT_EQ(getpixel(a, b), Role(kPaper));
  EXPECT_EQ(getpixel(a + 12, b + 12), Role(kDarkShade));
  EXPECT_EQ(getpixel(a, b + 12), Role(kMidGrey));
  EXPECT_EQ(getpixel(a + 12, b), Role(kMidGrey));
  // The picture's 0 bits are the black tick, its 1 bits leave the light-shade face.
  for (int row = 0; row < 10; ++row) {
    // The picture has 4 bytes ahead of its rows, then 2 bytes a row with the high byte first.
    // Column 0 is the top bit, and 10 of the 16 bits are compared.
    uint16_t bits =
        static_cast<uint16_t>(kCheckMarkPicture[4 + 2 * row] << 8 | kCheckMarkPicture[5 + 2 * row]);
    for (int col = 0; col < 10; ++col) {
      unsigned expected = bits & (0x8000 >> col) ? Role(kLightShade) : 0;
      ASSERT_EQ(getpixel(a + 1 + col, b + 1 + row), expected) << col << "," << row;
    }
  }
}

TEST_F(DialogTest, PressCheckBoxSinksOnlyOnTheBoxNotOnTheLabel) {
  CheckBoxControl box;
  AddCheckBox(&window, &box, 100, 100, "Grid", 0xFF, kEnabled);
  std::vector<uint8_t> before = toolkit_test::Screen();

  // On the label: the dialog sees a check-box hit, but the box does not sink.
  PlayInput({"move 140 104", "down"});
  Point point;
  // This spins until the scripted press arrives, so it would not end without a "down" in the
  // script.
  while (!PollMouse(&point)) {
  }
  EXPECT_EQ(HitTest(point, &window), kHitCheckBox);
  // The script holds no release yet, so a wait for one here would hang the test.
  PressCheckBox(&box);  // returns at once, the button still down
  EXPECT_TRUE(toolkit_test::Screen() == before);
  EXPECT_EQ(box.checked, 0xFF) << "toggling is the dialog's business";

  // The first step releases the button still held from the label press; the new press at (104,
  // 104) is inside the box, which spans 99..111.
  PlayInput({"up", "move 104 104", "down", "nop", "snap", "up"});
  while (!PollMouse(&point)) {
  }
  PressCheckBox(&box);
  ASSERT_EQ(Snaps().size(), 1u);
  const std::vector<uint8_t>& sunk = Snaps()[0];
  // The bevel's colours change places: dark shade moves to the top edge at 99 and paper to the
  // bottom edge at 111.
  EXPECT_EQ(sunk[99 * 640 + 105], Role(kDarkShade)) << "the top edge goes dark";
  EXPECT_EQ(sunk[111 * 640 + 105], Role(kPaper)) << "the bottom edge goes light";
  // The pressed check mark's 1 bits are white through OR on the mid-grey face.
  EXPECT_EQ(sunk[(99 + 1 + 4) * 640 + (99 + 1 + 2)], 15u);
  // A 0 bit changes nothing under OR, so the grey face shows through at the picture's first pixel.
  EXPECT_EQ(sunk[(99 + 1 + 0) * 640 + (99 + 1 + 0)], Role(kMidGrey));
  EXPECT_TRUE(toolkit_test::Screen() == before) << "redrawn after the release";
}

TEST_F(DialogTest, DisabledControlsAreGreyAndUnchecked) {
  CheckBoxControl box;
  // The box is passed in as checked, but a disabled one is drawn without its tick.
  AddCheckBox(&window, &box, 100, 100, "Grid", 0xFF, kDisabled);
  EXPECT_EQ(getpixel(105, 104), Role(kMidGrey)) << "the face, without a tick";
  StaticTextControl text;
  AddStaticText(&window, &text, 200, 100, "\xDB", kDisabled);  // a full block
  EXPECT_EQ(getpixel(203, 103), Role(kMidGrey));
  // Setting the state draws nothing by itself, so the text has to be drawn again before the colour
  // changes.
  text.state = kEnabled;
  DrawStaticText(&text);
  EXPECT_EQ(getpixel(203, 103), Role(kInk));
  TextBoxControl line;
  AddTextBox(&window, &line, 200, 150, 4, "\xDB", kEnabled);
  // The frame is sized by the 4 characters asked for, not by the text: 32 pixels and 2 more on the
  // right.
  EXPECT_EQ(line.frame.right, 200 + 32 + 2);
  EXPECT_EQ(getpixel(197, 150), Role(kInk)) << "the frame";
  // The one block character covers x 200..207, so 210 is past the text and shows the bare fill.
  EXPECT_EQ(getpixel(210, 150), Role(kPaper)) << "the paper fill";
  EXPECT_EQ(getpixel(203, 153), Role(kInk));
}

}  // namespace
