/*
 * Feeds the toolkit's loops from two scripted hosts, one paced by mouse queries and one by a
 * virtual clock. The loop under test calls the installed host's operations, and a poll pushes the
 * next input into the emulated keyboard or mouse, so a loop that stops polling gets no more input.
 * PowerOnScreen throws away the earlier script and installs the first host, so it has to come
 * before PlayInput. No wait really sleeps, and a loop that never ends aborts the test process.
 */
#include "tests/support/played_input.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/graphics.h"
#include "platform/host_link.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/vga.h"
#include "ui/input.h"
#include "ui/interface_colours.h"
#include "ui/window.h"

namespace toolkit_test {

namespace {

struct Player {
  std::vector<std::string> steps;
  size_t next = 0;
  bool started = false;
  uint64_t queries_at_step = 0;
  uint64_t clock_ms = 0;
  uint64_t idle_polls = 0;
  int beeps = 0;
  int16_t x = 320, y = 240;
  uint16_t buttons = 0;
  std::vector<std::vector<uint8_t>> snaps;
};

Player player;

void TakeStep(const std::string& step) {
  std::istringstream in(step);
  std::string verb;
  in >> verb;
  if (verb == "move") {
    in >> player.x >> player.y;
  } else if (verb == "down") {
    player.buttons = 1;
  } else if (verb == "up") {
    player.buttons = 0;
  } else if (verb == "key") {
    unsigned code = 0;
    in >> std::hex >> code;
    keyboard::HostPushKey(static_cast<uint16_t>(code));
  } else if (verb == "nop") {
  } else if (verb == "snap") {
    player.snaps.push_back(Screen());
  } else {
    std::fprintf(stderr, "unknown input step: %s\n", step.c_str());
    std::abort();
  }
  // Sent after each step, even a key or a snap, with the whole remembered state: "move 10 20" then
  // "down" reports (10, 20, 0) and then (10, 20, 1).
  mouse::HostMouseInput(player.x, player.y, player.buttons);
}

void Poll() {
  ++player.clock_ms;
  if (player.next >= player.steps.size()) {
    // A loop still polling long after the script ran out would wait for ever.
    if (++player.idle_polls > 2000000) {
      std::fprintf(stderr, "the toolkit kept polling after the last input step\n");
      std::abort();
    }
    return;
  }
  // The count has to pass the one stored at the last step: with 7 stored, polls at 7 do nothing
  // and the first at 8 takes a step. The first step needs no query, whatever the count is by then.
  uint64_t queries = mouse::QueryCount();
  if (player.started && queries <= player.queries_at_step) return;
  player.started = true;
  player.queries_at_step = queries;
  TakeStep(player.steps[player.next++]);
}

void Wait(uint32_t milliseconds) {
  // Poll adds a millisecond of its own, so a wait of 10 moves the clock by 11 and may also take a
  // step.
  player.clock_ms += milliseconds;
  Poll();
}
uint64_t Now() { return player.clock_ms; }
void Tone(uint32_t frequency) {
  if (frequency) ++player.beeps;
}
bool OpenScreen() { return true; }
void CloseScreen() {}
// Takes over the position it is given, so that a "down" without a "move" before it presses there
// and not at the script's old place.
void PointerMoved(int16_t x, int16_t y) {
  player.x = x;
  player.y = y;
}

const HostOps kPlayerHost = {Poll, Wait, Now, Tone, OpenScreen, CloseScreen, PointerMoved};

}  // namespace

void PowerOnScreen() {
  player = Player{};
  InstallHost(&kPlayerHost);
  machine::PowerOn();
  int driver = DETECT, mode = 0;
  initgraph(&driver, &mode, "");
  SetInterfaceColours(15, 0, 7, 12, 3);
  ResetMouse();
  mouse::HostMouseInput(player.x, player.y, 0);  // no button left down by an earlier test
  g_posted_press = {-1, -1};
  InitMainWindow();
}

// Steps go behind those not yet taken, so a second call continues the script. The idle count
// starts again, or polls made between two scripts would use up the limit.
void PlayInput(const std::vector<std::string>& steps) {
  player.steps.insert(player.steps.end(), steps.begin(), steps.end());
  player.idle_polls = 0;
}

int Beeps() { return player.beeps; }

std::vector<uint8_t> Screen() {
  std::vector<uint8_t> pixels(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) pixels[y * 640 + x] = vga::PixelAt(x, y);
  return pixels;
}

const std::vector<std::vector<uint8_t>>& Snaps() { return player.snaps; }

namespace {

TimedHost timed;

void TimedPoll() {
  timed.clock += 1;
  // Inputs are taken in list order, so their times must not decrease: one for 50 listed before one
  // for 10 holds the latter back until 50. When a wait has jumped past several, this one poll
  // delivers them all.
  while (timed.next < timed.inputs.size() && timed.inputs[timed.next].at <= timed.clock) {
    const TimedInput& in = timed.inputs[timed.next++];
    if (in.key) {
      keyboard::HostPushKey(in.key);
    } else {
      mouse::HostMouseInput(in.x, in.y, in.buttons);
    }
  }
  if (timed.probe.x >= 0) timed.probed.push_back(vga::PixelAt(timed.probe.x, timed.probe.y));
  if (timed.on_poll) timed.on_poll();
  if (timed.clock > 600000) {
    std::fprintf(stderr, "the loop under test never finished\n");
    std::abort();
  }
}
void TimedWait(uint32_t milliseconds) { timed.clock += milliseconds; }
uint64_t TimedNow() { return timed.clock; }
void NoTone(uint32_t) {}
void NoPointerMove(int16_t, int16_t) {}

const HostOps kTimedHost = {TimedPoll,  TimedWait,   TimedNow,     NoTone,
                            OpenScreen, CloseScreen, NoPointerMove};

}  // namespace

TimedHost& Timed() { return timed; }
const HostOps* TimedHostOps() { return &kTimedHost; }

}  // namespace toolkit_test
