// The toolkit's input operations: mouse polling with the posted press, keys through the key
// filter, and the error beep's wait for the release.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/host_link.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "tests/support/played_input.h"
#include "ui/input.h"

namespace {

class InputTest : public ::testing::Test {
 protected:
  // The posted press and the key filter are globals that outlive a test, so they are cleared here
  // and again in TearDown. The mouse is put at (300, 200) last, after the machine and mouse are
  // reset, because tests expect the real mouse there.
  void SetUp() override {
    host = toolkit_test::TimedHost{};
    InstallHost(toolkit_test::TimedHostOps());
    machine::PowerOn();
    ResetMouse();
    SetKeyFilter(nullptr);
    g_posted_press = {-1, -1};
    mouse::HostMouseInput(300, 200, 0);
  }
  void TearDown() override {
    SetKeyFilter(nullptr);
    g_posted_press = {-1, -1};
    machine::PowerOff();
    InstallHost(nullptr);
  }
  toolkit_test::TimedHost& host = toolkit_test::Timed();
};

TEST_F(InputTest, PostedPressIsOneLeftClickOnlyWhenBothCoordinatesAreSet) {
  struct Case {
    Point posted;
    bool press;
  };
  // (0, 0) is a valid place to press; -1 in either coordinate means that nothing is posted.
  const Case cases[] = {
      {{100, 50}, true}, {{0, 0}, true}, {{-1, 50}, false}, {{100, -1}, false}, {{-1, -1}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.posted.x << "," << c.posted.y);
    g_posted_press = c.posted;
    // Starts at a point that no case uses, so a poll that stored nothing would be noticed.
    Point point = {7, 7};
    if (c.press) {
      EXPECT_EQ(PollMouse(&point), 1) << "a left press, although no real button is down";
      EXPECT_EQ(point.x, c.posted.x);
      EXPECT_EQ(point.y, c.posted.y);
      EXPECT_EQ(g_posted_press.x, -1) << "consumed";
      EXPECT_EQ(g_posted_press.y, -1);
    }
    // Runs for each case: a press that was taken, or one only half set, must leave the real mouse
    // to be read.
    EXPECT_EQ(PollMouse(&point), 0) << "the real mouse";
    EXPECT_EQ(point.x, 300);
    EXPECT_EQ(point.y, 200);
    g_posted_press = {-1, -1};
  }
}

TEST_F(InputTest, PollReportsOnlyTheLeftAndRightButtons) {
  Point point;
  // Bits 1, 2 and 4 are down; the middle button's 4 is dropped and 3 remains.
  mouse::HostMouseInput(10, 20, 0x7);  // left, right and middle
  EXPECT_EQ(PollMouse(&point), 3);
  EXPECT_EQ(MouseButtons(), 3);
  g_posted_press = {40, 40};
  MousePosition(&point);
  EXPECT_EQ(point.x, 10) << "MousePosition ignores the posted press";
  EXPECT_EQ(g_posted_press.x, 40) << "and leaves it posted";
}

TEST_F(InputTest, KeysArriveWholeAndPassTheFilter) {
  keyboard::HostPushKey(0x7800);  // Alt+1: 0, then the scan code
  keyboard::HostPushKey(0x1E61);  // a
  EXPECT_EQ(PeekKey(), 0x7800);
  EXPECT_EQ(PeekKey(), 0x7800) << "peeking leaves the key waiting";
  // ReadKey keeps the whole word when the low byte is 0. Otherwise it returns the character alone,
  // so 1E61h becomes 61h, 'a'.
  EXPECT_EQ(ReadKey(), 0x7800);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_FALSE(KeyWaiting());

  SetKeyFilter([](uint16_t key) -> uint16_t { return key == 0x3B00 ? 0 : key; });
  keyboard::HostPushKey(0x3B00);  // F1, which the filter takes
  keyboard::HostPushKey(0x1C0D);  // Enter
  // A consumed key still ends the read: ReadKey returns 0 and does not go on to the Enter behind
  // it.
  EXPECT_EQ(ReadKey(), 0) << "the filter consumed it";
  EXPECT_EQ(ReadKey(), 13);
}

TEST_F(InputTest, BeepReturnsOnlyAfterTheButtonIsReleased) {
  mouse::HostMouseInput(300, 200, 1);
  // The release must be queued before Beep is called, as Beep does not return while the button is
  // down.
  host.inputs = {{40, 300, 200, 0}};
  Beep();
  EXPECT_GE(host.clock, 40u) << "Beep waited for the release";
  Point point;
  EXPECT_EQ(PollMouse(&point), 0);
}

}  // namespace
