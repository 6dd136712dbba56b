// The BIOS keyboard buffer, the shift-state byte and DOS direct console input.
//
// The buffer is the BIOS's ring of 16 words, of which 15 can hold keys (one slot always stays
// empty so that head == tail means "no key"). A key typed into a full buffer is lost, as on
// the PC; the hosts check HostBufferFree first when they must not lose keys.
#include "platform/keyboard.h"

#include "platform/host_link.h"

namespace keyboard {
namespace {

constexpr int kSlots = kBufferCapacity + 1;

struct State {
  uint16_t ring[kSlots] = {};
  int head = 0;  // next key to read
  int tail = 0;  // next free slot
  uint8_t shift_state = 0;
  // Direct console input hands out an extended key in two calls; the scan code waits here.
  uint8_t pending_scan = 0;
  bool scan_pending = false;
};

State state;

int Count() { return (state.tail - state.head + kSlots) % kSlots; }

uint16_t TakeKey() {
  uint16_t code = state.ring[state.head];
  state.head = (state.head + 1) % kSlots;
  return code;
}

}  // namespace

bool KeyWaiting() {
  Host().poll();
  return state.scan_pending || Count() > 0;
}

uint16_t PeekKey() {
  Host().poll();
  return Count() > 0 ? state.ring[state.head] : 0;
}

// Function 00h returns at once when a key is waiting; only an empty buffer makes it wait, and
// that wait lets the host rest.
uint16_t ReadBiosKey() {
  while (Count() == 0) HostIdle();
  return TakeKey();
}

uint8_t ShiftState() { return state.shift_state; }

uint8_t DirectConsoleInput() {
  if (state.scan_pending) {
    state.scan_pending = false;
    return state.pending_scan;
  }
  uint16_t code = ReadBiosKey();
  if ((code & 0xFF) == 0) {
    state.pending_scan = static_cast<uint8_t>(code >> 8);
    state.scan_pending = true;
    return 0;
  }
  return static_cast<uint8_t>(code & 0xFF);
}

void Flush() {
  state.head = state.tail = 0;
  state.scan_pending = false;
}

bool HostPushKey(uint16_t code) {
  if (Count() == kBufferCapacity) return false;
  state.ring[state.tail] = code;
  state.tail = (state.tail + 1) % kSlots;
  return true;
}

int HostBufferFree() { return kBufferCapacity - Count(); }

void HostSetShiftState(uint8_t shift) { state.shift_state = shift; }

}  // namespace keyboard
