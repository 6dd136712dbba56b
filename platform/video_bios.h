// The DAC, the attribute controller's palette registers and the video BIOS calls the
// program makes (interrupt 10h): set one DAC register (1010h), set one palette register
// (1000h), cursor position (02h) and shape (01h), video mode (00h).
//
// A pixel of colour index i is shown as DAC register PaletteRegister(i); each DAC register
// holds 6-bit red, green and blue.
#pragma once

#include <cstdint>

namespace video_bios {

struct DacColour {
  uint8_t red, green, blue;  // 0..63
};

void SetDacRegister(int index, uint8_t red, uint8_t green, uint8_t blue);  // index 0..255
DacColour DacRegister(int index);
void SetPaletteRegister(int index, uint8_t value);  // index 0..15, value 0..63
uint8_t PaletteRegister(int index);

// Text cursor of the active page (row, column); row 31 is off the visible screen.
void SetCursorPosition(uint8_t page, uint8_t row, uint8_t column);
void CursorPosition(uint8_t page, uint8_t* row, uint8_t* column);

// The 16 colours as the screen shows them now: colour index -> 8-bit RGB, each 6-bit DAC
// component widened as (c << 2) | (c >> 4). out[i] = 0x00RRGGBB.
void ScreenColours(uint32_t out[16]);

// Power-on state: the default EGA colours in DAC 0..15 through palette registers 0..15
// identity, cursor at (0, 0).
void Reset();

}  // namespace video_bios
