// The timer and the PC speaker. Time is whatever the host says it is: real milliseconds in
// the window and the terminal, virtual ones headless, so a headless run sees the same clock
// every time.
#include "platform/timer.h"

#include "platform/host_link.h"

namespace timer {
namespace {

struct State {
  uint32_t speaker_hz = 0;  // 0: the speaker is off
};
State state;

// The BIOS tick runs at 1193182 / 65536 Hz and wraps at midnight after 1800B0h ticks.
constexpr uint64_t kTicksPerDay = 0x1800B0;

}  // namespace

void Delay(uint32_t milliseconds) { Host().wait(milliseconds); }

uint32_t ClockMs() { return static_cast<uint32_t>(Host().now_ms()); }

// The machine is switched on at midnight: the tick count follows the machine's own clock
// rather than the host's time of day, so that a headless run is repeatable.
uint32_t BiosTicks() {
  uint64_t ticks = Host().now_ms() * 1193182 / (65536ull * 1000);
  return static_cast<uint32_t>(ticks % kTicksPerDay);
}

void Sound(uint32_t frequency_hz) {
  state.speaker_hz = frequency_hz;
  Host().tone(frequency_hz);
}

void NoSound() {
  state.speaker_hz = 0;
  Host().tone(0);
}

uint32_t SpeakerFrequency() { return state.speaker_hz; }

}  // namespace timer
