// The BIOS keyboard (interrupt 16h) and DOS console input (interrupt 21h, function 07h).
//
// The BIOS buffer holds up to 15 16-bit codes: scan code * 256 + character. Ordinary keys
// carry their character (Enter 1C0Dh, 'a' 1E61h); extended keys have character 0 (F10 4400h,
// Left 4B00h, Ctrl+Left 7300h, Alt+A 1E00h, Alt+1 7800h). The shift-state byte has bit 0 right
// Shift, bit 1 left Shift, bit 2 Ctrl, bit 3 Alt.
#pragma once

#include <cstdint>

namespace keyboard {

constexpr int kBufferCapacity = 15;

bool KeyWaiting();       // function 01h's zero flag, inverted; one host poll
uint16_t PeekKey();      // function 01h: the waiting code, 0 when none
uint16_t ReadBiosKey();  // function 00h: waits for a key and removes it
uint8_t ShiftState();    // function 02h
// DOS direct console input without echo: waits for a key and returns its character; for an
// extended key it returns 0, and the next call returns the scan code.
uint8_t DirectConsoleInput();
void Flush();  // read away every waiting key

// Host side.
bool HostPushKey(uint16_t code);  // false when the buffer is full (the key is lost)
int HostBufferFree();
void HostSetShiftState(uint8_t state);

// The bits of the shift-state byte.
namespace shift {
constexpr uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08;
constexpr uint8_t kEitherShift = kRightShift | kLeftShift;
}  // namespace shift

// PC key codes of the keys the hosts translate. Scan codes of the PC keyboard.
namespace scan {
constexpr uint8_t kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C, kSpace = 0x39;
constexpr uint8_t kF1 = 0x3B;  // F1..F10 are 3Bh..44h
constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F,
                  kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
}  // namespace scan

}  // namespace keyboard
