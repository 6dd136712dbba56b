// Scroll bars and lists on the emulated screen, driven by a host whose clock and mouse the
// test controls.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/graphics.h"
#include "platform/host_link.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/vga.h"
#include "ui/input.h"
#include "ui/interface_colours.h"
#include "ui/scroll_bars.h"

namespace {

// The mouse as a list of changes at given times. Every poll takes poll_ms milliseconds; a wait
// takes its length and is logged with the watched bar's value at that moment.
struct MouseChange {
  uint64_t at;
  int16_t x, y;
  uint16_t buttons;
};

struct Wait {
  uint64_t at;
  uint32_t milliseconds;
  int16_t value;
};

struct TimedHost {
  std::vector<MouseChange> changes;
  size_t next = 0;
  uint64_t clock = 0;
  uint64_t poll_ms = 1;
  const ScrollBar* watched = nullptr;
  std::vector<Wait> waits;
  Point probe = {-1, -1};  // a pixel recorded at every poll
  std::vector<uint8_t> probed;
};

TimedHost host;

void ApplyChanges() {
  while (host.next < host.changes.size() && host.changes[host.next].at <= host.clock) {
    const MouseChange& c = host.changes[host.next++];
    mouse::HostMouseInput(c.x, c.y, c.buttons);
  }
  if (host.clock > 600000) {
    std::fprintf(stderr, "the control never let go of the mouse\n");
    std::abort();
  }
}

void HostPoll() {
  host.clock += host.poll_ms;
  ApplyChanges();
  if (host.probe.x >= 0) host.probed.push_back(vga::PixelAt(host.probe.x, host.probe.y));
}

void HostWait(uint32_t milliseconds) {
  host.waits.push_back({host.clock, milliseconds, host.watched ? host.watched->value : int16_t{0}});
  host.clock += milliseconds;
  ApplyChanges();
}

uint64_t HostNow() { return host.clock; }
void HostTone(uint32_t) {}
bool HostOpenScreen() { return true; }
void HostCloseScreen() {}
void HostPointerMoved(int16_t, int16_t) {}

const HostOps kTimedHost = {HostPoll,       HostWait,        HostNow,         HostTone,
                            HostOpenScreen, HostCloseScreen, HostPointerMoved};

// A press at time 0 held until `release`.
void Hold(Point at, uint64_t release) {
  host.changes.push_back({0, at.x, at.y, 1});
  host.changes.push_back({release, at.x, at.y, 0});
}

// A press on `from`, then one pixel a millisecond to each point of `path`, then the release.
void Drag(Point from, const std::vector<Point>& path) {
  uint64_t t = 0;
  host.changes.push_back({t, from.x, from.y, 1});
  Point at = from;
  for (Point to : path) {
    while (at.x != to.x || at.y != to.y) {
      at.x = static_cast<int16_t>(at.x + (to.x > at.x) - (to.x < at.x));
      at.y = static_cast<int16_t>(at.y + (to.y > at.y) - (to.y < at.y));
      host.changes.push_back({t += 3, at.x, at.y, 1});
    }
  }
  host.changes.push_back({t + 3, at.x, at.y, 0});
}

constexpr int16_t kX = 100, kY = 50, kLength = 200;  // travel 152

class ScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = TimedHost{};
    InstallHost(&kTimedHost);
    machine::PowerOn();
    ResetMouse();
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    SetInterfaceColours(15, 0, 7, 12, 3);
    window = Window{};
    window.header.kind = kWindowKind;
  }
  void TearDown() override {
    closegraph();
    machine::PowerOff();
    InstallHost(nullptr);
  }

  void AddBar(int16_t maximum, int16_t value, int16_t state = kEnabled) {
    window.header.next = nullptr;
    AddVScrollBar(&window, &bar, kX, kY, kLength, 0, maximum, value, state);
    host.watched = &bar;
  }
  // The press point is where the bar is held; the host plays its changes meanwhile.
  void Track(Point press) {
    mouse::HostMouseInput(press.x, press.y, 1);
    TrackScrollBar(&bar.header, press);
  }
  static Point At(int dy) { return {static_cast<int16_t>(kX + 7), static_cast<int16_t>(kY + dy)}; }

  Window window;
  ScrollBar bar;
};

TEST_F(ScrollBarTest, StepsStayBelowTheMaximumAndAboveTheMinimum) {
  struct Case {
    int16_t maximum, value, delta, expected;
    bool thumb_at_end;
  };
  const Case cases[] = {
      {255, 250, 10, 254, true},  // arrows and pages stop at maximum - 1
      {255, 3, -8, 0, false},     // ... and at the minimum
      {255, 254, 0, 254, true},
      {0, 0, 0, -1, true},  // a bar with nothing to scroll puts its thumb at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maximum * 1000 + c.value);
    AddBar(c.maximum, 0);
    bar.value = c.value;
    EXPECT_EQ(StepScrollBar(&bar, c.delta), c.expected);
    EXPECT_EQ(bar.value, c.expected);
    int16_t end_top = static_cast<int16_t>(bar.second_arrow.top - 16);
    int16_t start_top = static_cast<int16_t>(bar.first_arrow.bottom + 1);
    EXPECT_EQ(bar.thumb.top, c.thumb_at_end ? end_top : start_top);
    EXPECT_EQ(bar.thumb.bottom, bar.thumb.top + 16);
  }
}

// A wait begins right after a step, so the waits' start times are the steps' times. The
// rhythm holds also where every pointer query takes time (a window's host rests in it).
TEST_F(ScrollBarTest, HeldArrowStepsAtOnceThenAfter250MsThenEvery25Ms) {
  for (uint64_t poll_ms : {1u, 20u}) {
    SCOPED_TRACE(poll_ms);
    host = TimedHost{};
    host.poll_ms = poll_ms;
    AddBar(100, 20);
    Hold(At(7), 400);
    Track(At(7));
    ASSERT_GE(host.waits.size(), 5u);
    EXPECT_LE(host.waits[0].at, poll_ms + 5) << "the first step comes at once";
    for (size_t i = 0; i < host.waits.size(); ++i) {
      SCOPED_TRACE(i);
      if (i > 0) {
        EXPECT_EQ(host.waits[i].at - host.waits[i - 1].at, i == 1 ? 250u : 25u);
      }
      EXPECT_EQ(host.waits[i].value, 20 - static_cast<int>(i) - 1) << "one step per pause";
      EXPECT_LT(host.waits[i].at, 400u) << "no step after the release";
    }
    EXPECT_EQ(bar.value, 20 - static_cast<int>(host.waits.size()));
  }
}

TEST_F(ScrollBarTest, HeldArrowStopsAtTheLimitOrWhenThePointerLeaves) {
  struct Case {
    const char* name;
    int dy;  // where the arrow is held
    int16_t value;
    bool leave_at_300;
    int16_t expected;
  };
  const Case cases[] = {
      {"up arrow to the minimum", 7, 2, false, 0},
      // The steps stop at 254 with the thumb at the track's end, and the value read back from
      // a thumb at the end is the maximum.
      {"down arrow to the end", kLength - 7, 252, false, 255},
      {"pointer leaves the up arrow", 7, 100, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = TimedHost{};
    AddBar(255, c.value);
    Point arrow = At(c.dy);
    Hold(arrow, 2000);
    if (c.leave_at_300) host.changes.insert(host.changes.begin() + 1, {300, kX + 7, kY + 100, 1});
    Track(arrow);
    for (const Wait& wait : host.waits) {
      EXPECT_GE(wait.value, 0);
      EXPECT_LE(wait.value, 254) << "arrow steps stay below the maximum";
    }
    if (c.expected >= 0) {
      EXPECT_EQ(bar.value, c.expected);
    } else {
      // Steps at once, after 250 ms and every 25 ms after that, until the pointer left.
      EXPECT_EQ(bar.value, c.value - static_cast<int>(host.waits.size()));
      for (const Wait& wait : host.waits) EXPECT_LT(wait.at, 300u);
    }
    EXPECT_GE(host.clock, 2000u) << "tracking lasts until the button is up";
  }
}

TEST_F(ScrollBarTest, PageStepsAreEightBeforeTheThumbAndCorrectedAfterIt) {
  struct Case {
    const char* name;
    int16_t value;
    int dy;
    int16_t expected;
  };
  const Case cases[] = {
      // 500 - 8, kept as stepped.
      {"before the thumb", 500, 50, 492},
      // 0 + 8 puts the thumb at d = trunc(152 / (1000 / 8)) = 1, offset 2 from the track;
      // that offset reads back as trunc(1000 / (152 / 2)) = 13.
      {"after the thumb", 0, 100, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = TimedHost{};
    AddBar(1000, c.value);
    Hold(At(c.dy), 500);
    Track(At(c.dy));
    EXPECT_EQ(bar.value, c.expected);
    EXPECT_TRUE(host.waits.empty()) << "a page step does not repeat";
  }
}

// After a forward step the value is read back from the thumb, and that place may stand for less
// than the stepped value: a thumb that has not yet left the start of the track reads as the
// minimum, and a rounded quotient can read one below. The click still moves by its step.
TEST_F(ScrollBarTest, AForwardClickMovesAtLeastByItsStepWhateverTheRange) {
  struct Case {
    const char* name;
    int16_t maximum, value;
    int dy;  // where the bar is pressed
    int16_t expected;
  };
  const Case cases[] = {
      // 1 of 1000 leaves the thumb at the start of the track, which reads back as 0.
      {"down arrow at the start of a long range", 1000, 0, kLength - 7, 1},
      {"down arrow still at the start", 1000, 5, kLength - 7, 6},
      // 113 of 152 puts the thumb at offset 113 (trunc(152 / (152 / 113)) = 112, plus 1), which
      // reads back as trunc(152 / (152 / 113)) = 112.
      {"down arrow where the quotient rounds down", 152, 112, kLength - 7, 113},
      // 8 of 2000 also leaves the thumb at the start.
      {"page after the thumb at the start", 2000, 0, 100, 8},
      // Where the thumb's place stands for more, the value follows the thumb as before:
      // 21 of 1000 gives offset trunc(152 / (1000 / 21)) + 1 = 4, read as trunc(1000 / 38) = 26.
      {"down arrow read forward from the thumb", 1000, 20, kLength - 7, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = TimedHost{};
    AddBar(c.maximum, c.value);
    Hold(At(c.dy), 100);
    Track(At(c.dy));
    EXPECT_EQ(bar.value, c.expected);
  }
}

// A click so short that the button is up again before the bar first looks at it (a tap, a
// scripted click) still steps once, in both directions, and does not wait for a repeat.
TEST_F(ScrollBarTest, AClickReleasedAtOnceStillStepsOnce) {
  struct Case {
    int dy;
    int16_t expected;
  };
  for (Case c : {Case{7, 99}, Case{kLength - 7, 101}}) {
    SCOPED_TRACE(c.dy);
    host = TimedHost{};
    AddBar(200, 100);
    Hold(At(c.dy), 1);
    Track(At(c.dy));
    EXPECT_EQ(bar.value, c.expected);
    EXPECT_TRUE(host.waits.empty());
  }
}

TEST_F(ScrollBarTest, DraggingTheThumbReachesTheMaximumAndTheMinimum) {
  AddBar(255, 100);
  int16_t middle = static_cast<int16_t>(bar.thumb.top + 8);
  Drag(At(middle - kY), {At(kLength - 16)});
  Track(At(middle - kY));
  EXPECT_EQ(bar.value, 255) << "only a drag reaches the maximum";
  EXPECT_EQ(bar.thumb.bottom, bar.track.bottom);

  host = TimedHost{};
  host.watched = &bar;
  middle = static_cast<int16_t>(bar.thumb.top + 8);
  Drag(At(middle - kY), {At(16)});
  Track(At(middle - kY));
  EXPECT_EQ(bar.value, 0);
  EXPECT_EQ(bar.thumb.top, bar.track.top + 1);
}

// A thumb dragged to one pixel short of the track's end stands for more than the maximum
// (offset 153 of travel 152 reads as trunc(255 / (152 / 153)) = 256). A down-arrow click
// there reads the value back from the same place: it stays the maximum, as after the drag.
TEST_F(ScrollBarTest, ADownArrowClickAfterADragStaysAtTheMaximum) {
  AddBar(255, 100);
  const int grab = bar.thumb.top + 8 - kY;
  const int short_of_end = bar.track.top + 153 - bar.thumb.top;
  Drag(At(grab), {At(grab + short_of_end)});
  Track(At(grab));
  ASSERT_EQ(bar.thumb.bottom, bar.track.bottom - 1);
  ASSERT_EQ(bar.value, 255);

  host = TimedHost{};
  host.watched = &bar;
  Hold(At(kLength - 7), 100);
  Track(At(kLength - 7));
  EXPECT_EQ(bar.value, 255);
}

TEST_F(ScrollBarTest, AMovementThatWouldPushTheThumbPastAnEdgeIsIgnored) {
  // At the minimum the thumb starts directly after the track's start: one pixel up is refused,
  // but the pointer's new place is remembered, so five down from there moves it by five.
  AddBar(255, 0);
  int16_t top = bar.thumb.top;
  Drag(At(24), {At(23), At(28)});
  Track(At(24));
  EXPECT_EQ(bar.thumb.top, top + 5);
  // Offset 6 of 152: trunc(255 / (152 / 6)) = 10.
  EXPECT_EQ(bar.value, 10);

  // One jump that would end below the track's end does not move the thumb.
  host = TimedHost{};
  AddBar(255, 100);
  top = bar.thumb.top;
  int16_t grab = static_cast<int16_t>(top + 5 - kY);
  host.changes = {{0, kX + 7, static_cast<int16_t>(kY + grab), 1},
                  {10, kX + 7, kY + kLength - 20, 1},
                  {20, kX + 7, kY + kLength - 20, 0}};
  Track(At(grab));
  EXPECT_EQ(bar.thumb.top, top);
}

TEST_F(ScrollBarTest, DisabledBarShowsPaperAndNoThumbAndIgnoresPresses) {
  struct Case {
    int16_t state;
    int track_colour;
  };
  for (Case c : {Case{kEnabled, 7}, Case{kDisabled, 15}}) {
    SCOPED_TRACE(c.state);
    AddBar(255, 0, c.state);
    const Rect& t = bar.thumb;
    EXPECT_EQ(vga::PixelAt(kX + 7, kY + 150), c.track_colour);
    EXPECT_EQ(vga::PixelAt(kX, kY + 150), 0) << "the ink outline";
    bool thumb = c.state == kEnabled;
    EXPECT_EQ(vga::PixelAt(t.left + 1, t.top + 1), thumb ? 15 : c.track_colour);
    EXPECT_EQ(vga::PixelAt(t.right - 1, t.bottom - 1), thumb ? 3 : c.track_colour);
    EXPECT_EQ(vga::PixelAt(t.left + 7, t.top + 7), c.track_colour);
  }
  Hold(At(100), 500);
  Track(At(100));
  EXPECT_EQ(bar.value, 0) << "a disabled bar does not step";
  TrackScrollBar(nullptr, At(100));
}

// Lists.

class ListTest : public ScrollBarTest {
 protected:
  void AddNames(int16_t count) {
    window.header.next = nullptr;
    AddList(&window, &list, 45, 60, 14, 4, count, 0, items[0]);
  }
  ListControl list;
  char items[3][15] = {"ALPHA.PCX", "\\SUB", "[ A ]"};
};

TEST_F(ListTest, FrameAndRowsFollowTheOrigin) {
  AddNames(3);
  EXPECT_EQ(list.x, 40) << "x rounded down to a multiple of 8";
  EXPECT_EQ(list.frame.left, 38);
  EXPECT_EQ(list.frame.top, 58);
  EXPECT_EQ(list.frame.right, 40 + 8 * 14 + 18);
  EXPECT_EQ(list.frame.bottom, 60 + 40 + 2);
  EXPECT_EQ(vga::PixelAt(38, 80), 0) << "ink frame";
  EXPECT_EQ(vga::PixelAt(39, 80), 15) << "paper inside";
  // Row 1 ("\SUB") starts at (x + 8, y + 12): the backslash glyph has ink in its rows.
  bool ink = false;
  for (int dy = 0; dy < 8; ++dy)
    for (int dx = 0; dx < 8; ++dx) ink |= vga::PixelAt(48 + dx, 72 + dy) == 0;
  EXPECT_TRUE(ink);
}

TEST_F(ListTest, ClickCopiesTheItemUnderThePointerAndIgnoresEmptyRows) {
  struct Case {
    int row;
    const char* expected;
  };
  const Case cases[] = {{0, "ALPHA.PCX"}, {2, "[ A ]"}, {3, "unchanged"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    host = TimedHost{};
    AddNames(3);
    Point point = {60, static_cast<int16_t>(list.frame.top + 10 * c.row + 5)};
    int16_t band_x = static_cast<int16_t>(list.frame.right - 2);
    int16_t band_y = static_cast<int16_t>(list.frame.top + 10 * c.row + 2);
    host.changes = {{0, point.x, point.y, 1}, {50, point.x, point.y, 0}};
    host.probe = {band_x, band_y};
    mouse::HostMouseInput(point.x, point.y, 1);
    char name[13] = "unchanged";
    ClickList(&list, name, sizeof name, nullptr);
    EXPECT_STREQ(name, c.expected);
    bool inverted = false;
    for (uint8_t pixel : host.probed) inverted |= pixel == 0;
    EXPECT_EQ(inverted, c.row < 3) << "the row shows inverted while the button is held";
    EXPECT_EQ(vga::PixelAt(band_x, band_y), 15);
  }
}

TEST_F(ListTest, ClickCopiesNoMoreThanTheDestinationHolds) {
  AddNames(3);
  mouse::HostMouseInput(60, list.frame.top + 5, 0);
  char name[6] = "xxxxx";
  ClickList(&list, name, sizeof name, nullptr);
  EXPECT_STREQ(name, "ALPHA");
}

}  // namespace
