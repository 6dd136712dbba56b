// The input devices of the emulated PC as the program sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/host_link.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/vga.h"

namespace {

// A host that counts the polls the devices make.
int polls = 0;
void CountingPoll() { ++polls; }
void NoWait(uint32_t) {}
uint64_t ZeroClock() { return 0; }
void NoTone(uint32_t) {}
bool Screen() { return true; }
void NoScreen() {}
int16_t moved_x = -1, moved_y = -1;
void PointerMoved(int16_t x, int16_t y) {
  moved_x = x;
  moved_y = y;
}
const HostOps kCountingHost = {CountingPoll, NoWait,   ZeroClock,   NoTone,
                               Screen,       NoScreen, PointerMoved};

class Devices : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallHost(&kCountingHost);
    polls = 0;
    keyboard::Flush();
    mouse::SetPresent(true);
    mouse::Reset();
  }
  void TearDown() override { InstallHost(nullptr); }
};

TEST_F(Devices, PeekLeavesTheKeyAndReadTakesIt) {
  EXPECT_FALSE(keyboard::KeyWaiting());
  EXPECT_EQ(keyboard::PeekKey(), 0);
  ASSERT_TRUE(keyboard::HostPushKey(0x1E61));
  ASSERT_TRUE(keyboard::HostPushKey(0x4B00));
  EXPECT_TRUE(keyboard::KeyWaiting());
  EXPECT_EQ(keyboard::PeekKey(), 0x1E61);
  EXPECT_EQ(keyboard::PeekKey(), 0x1E61);
  EXPECT_EQ(keyboard::ReadBiosKey(), 0x1E61);
  EXPECT_EQ(keyboard::PeekKey(), 0x4B00);
  EXPECT_EQ(keyboard::ReadBiosKey(), 0x4B00);
  EXPECT_FALSE(keyboard::KeyWaiting());
  EXPECT_EQ(polls, 7);  // one per test; a read with a key waiting does not wait
}

TEST_F(Devices, ExtendedKeysReachConsoleInputInTwoCalls) {
  keyboard::HostPushKey(0x7800);  // Alt+1
  keyboard::HostPushKey(0x1C0D);  // Enter
  keyboard::HostPushKey(0x4400);  // F10
  EXPECT_EQ(keyboard::DirectConsoleInput(), 0);
  EXPECT_TRUE(keyboard::KeyWaiting());  // the scan code is still to come
  EXPECT_EQ(keyboard::DirectConsoleInput(), 0x78);
  EXPECT_EQ(keyboard::DirectConsoleInput(), 0x0D);
  EXPECT_EQ(console::GetKey(), 0);
  EXPECT_EQ(console::GetKey(), 0x44);
  EXPECT_FALSE(keyboard::KeyWaiting());
}

TEST_F(Devices, AFullBufferHoldsFifteenKeysAndLosesTheRest) {
  for (int i = 0; i < keyboard::kBufferCapacity; ++i) {
    EXPECT_EQ(keyboard::HostBufferFree(), keyboard::kBufferCapacity - i);
    ASSERT_TRUE(keyboard::HostPushKey(static_cast<uint16_t>(0x1000 + i)));
  }
  EXPECT_EQ(keyboard::HostBufferFree(), 0);
  EXPECT_FALSE(keyboard::HostPushKey(0x2000));
  for (int i = 0; i < keyboard::kBufferCapacity; ++i)
    EXPECT_EQ(keyboard::ReadBiosKey(), 0x1000 + i);
  EXPECT_FALSE(keyboard::KeyWaiting());
  // The ring keeps working after wrapping round.
  keyboard::HostPushKey(0x3920);
  EXPECT_EQ(keyboard::ReadBiosKey(), 0x3920);
}

TEST_F(Devices, ThePointerShowsOnlyWhenEveryHideIsUndone) {
  EXPECT_EQ(mouse::HideCounter(), -1);
  EXPECT_FALSE(mouse::PointerVisible());
  mouse::Show();
  EXPECT_TRUE(mouse::PointerVisible());
  mouse::Show();  // never above 0
  EXPECT_EQ(mouse::HideCounter(), 0);
  mouse::Hide();
  mouse::Hide();
  mouse::Show();
  EXPECT_FALSE(mouse::PointerVisible());
  mouse::Show();
  EXPECT_TRUE(mouse::PointerVisible());
  EXPECT_EQ(mouse::Reset(), 0xFFFF);
  EXPECT_FALSE(mouse::PointerVisible());
  mouse::SetPresent(false);
  EXPECT_EQ(mouse::Reset(), 0);
}

TEST_F(Devices, PositionsStayInsideTheRange) {
  int16_t x = 0, y = 0;
  EXPECT_EQ(mouse::Query(&x, &y), 0);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
  mouse::SetHorizontalRange(632, 0);  // either order
  mouse::SetVerticalRange(1, 472);
  mouse::HostMouseInput(639, 0, 3);
  EXPECT_EQ(mouse::Query(&x, &y), 3);
  EXPECT_EQ(x, 632);
  EXPECT_EQ(y, 1);
  mouse::SetPosition(-5, 500);
  mouse::CurrentPosition(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 472);
  EXPECT_EQ(moved_x, 0);  // the host is told where the pointer went
  EXPECT_EQ(moved_y, 472);
  mouse::SetHorizontalRange(100, 200);  // pulls the pointer in at once
  mouse::CurrentPosition(&x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(polls, 2);
}

std::string Row(int row) {
  std::string text;
  for (int column = 0; column < console::kColumns; ++column)
    text += static_cast<char>(console::Cells()[row * console::kColumns + column].character);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST_F(Devices, ConsoleWrapsScrollsAndKeepsGlyphs) {
  console::SetAttribute(0x70);
  console::Clear();
  console::GotoXY(80, 1);
  console::Puts("ab");  // wraps to row 2
  EXPECT_EQ(console::WhereX(), 2);
  EXPECT_EQ(console::WhereY(), 2);
  console::GotoXY(1, 25);
  console::Printf("%s\x11\xC4\xD9\r\n", "last");  // glyphs stay, the screen moves up
  EXPECT_EQ(console::WhereY(), 25);
  EXPECT_EQ(Row(0), "b");
  EXPECT_EQ(Row(23), "last\x11\xC4\xD9");
  EXPECT_EQ(console::Cells()[24 * console::kColumns].attribute, 0x70);
  console::SetAttribute(0x07);
  console::Clear();
}

}  // namespace

// Busy work asks whether a key waits and must not be slowed; only a read from an empty buffer
// and a mouse query are waits for input, where the host may rest.
int idles = 0;
void CountingIdle() { ++idles; }

TEST_F(Devices, OnlyWaitsForInputCallTheHostsIdle) {
  InstallIdler(CountingIdle);
  idles = 0;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(keyboard::KeyWaiting());
  EXPECT_EQ(keyboard::PeekKey(), 0);
  EXPECT_EQ(idles, 0);
  EXPECT_EQ(polls, 6);
  int16_t x, y;
  mouse::Query(&x, &y);
  EXPECT_EQ(idles, 1);
  keyboard::HostPushKey(0x1E61);
  EXPECT_EQ(keyboard::ReadBiosKey(), 0x1E61);  // a key waiting: no wait at all
  EXPECT_EQ(idles, 1);
  InstallHost(&kCountingHost);  // installing a host takes the idler away: a plain poll
  const int before = polls;
  mouse::Query(&x, &y);
  EXPECT_EQ(polls, before + 1);
  EXPECT_EQ(idles, 1);
}

// The wheel's notches come with the next function 3 (BH, signed) and only once.
TEST_F(Devices, TheWheelCounterIsReadAndClearedByFunctionThree) {
  int16_t x, y;
  mouse::HostMouseInput(100, 100, 1);
  mouse::HostWheel(2);
  mouse::HostWheel(1);
  EXPECT_EQ(mouse::Query(&x, &y), 0x0301);
  EXPECT_EQ(mouse::Query(&x, &y), 0x0001);
  mouse::HostWheel(-1);
  EXPECT_EQ(mouse::Query(&x, &y), 0xFF01);
  mouse::HostWheel(-500);  // a counter of one byte saturates
  EXPECT_EQ(mouse::Query(&x, &y) >> 8, 0x80);
  mouse::HostWheel(4);
  mouse::Reset();
  EXPECT_EQ(mouse::Query(&x, &y) >> 8, 0);
}

// What the window's cursor is built from changes when the shape or visibility changes, not
// when the pointer only moves.
TEST_F(Devices, OnlyShapeAndVisibilityChangeThePointersLook) {
  mouse::Show();
  const uint64_t shown = mouse::PointerChangeCount();
  const uint64_t screen = vga::ChangeCount();
  mouse::HostMouseInput(10, 20, 0);
  mouse::SetPosition(30, 40);
  EXPECT_EQ(mouse::PointerChangeCount(), shown);
  EXPECT_EQ(vga::ChangeCount(), screen);
  mouse::PointerShape shape = mouse::CurrentShape();
  shape.hot_x = 3;
  mouse::SetPointerShape(shape);
  EXPECT_GT(mouse::PointerChangeCount(), shown);
  const uint64_t reshaped = mouse::PointerChangeCount();
  mouse::Hide();
  EXPECT_GT(mouse::PointerChangeCount(), reshaped);
  EXPECT_EQ(vga::ChangeCount(), screen);
}
