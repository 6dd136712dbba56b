// The colour path of the adapter and the video BIOS calls around it.
//
// A pixel's colour index (0..15) selects an attribute palette register; the register's
// 6-bit value selects one of the DAC's colour registers; the DAC register holds 6-bit red,
// green and blue. The program loads its palette into DAC 0..15 and sets palette register i
// to i, so index i shows DAC register i. Colour select is not emulated: a palette value v
// always names DAC register v (0..63).
//
// Every change to the DAC or the palette registers counts as a change of the screen
// (vga::MarkChanged), because the next presented frame looks different.
#include "platform/video_bios.h"

#include "platform/vga.h"

namespace video_bios {
namespace {

constexpr int kDacRegisters = 256;
constexpr int kPaletteRegisters = 16;
constexpr int kPages = 8;

// The sixteen colours of the EGA, as 6-bit DAC values: black, blue, green, cyan, red,
// magenta, brown, light grey, dark grey, then the light forms of the first seven and white.
constexpr DacColour kDefaultColours[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                           {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                           {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                           {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

struct Cursor {
  uint8_t row = 0;
  uint8_t column = 0;
};

struct State {
  DacColour dac[kDacRegisters];
  uint8_t palette[kPaletteRegisters];
  Cursor cursors[kPages];
};

constexpr State PowerOnState() {
  State state{};
  for (int i = 0; i < 16; ++i) {
    state.dac[i] = kDefaultColours[i];
    state.palette[i] = static_cast<uint8_t>(i);
  }
  return state;
}

constinit State state = PowerOnState();

uint8_t Widen(uint8_t component) {
  return static_cast<uint8_t>((component << 2) | (component >> 4));
}

}  // namespace

void SetDacRegister(int index, uint8_t red, uint8_t green, uint8_t blue) {
  if (index < 0 || index >= kDacRegisters) return;
  state.dac[index] = {static_cast<uint8_t>(red & 63), static_cast<uint8_t>(green & 63),
                      static_cast<uint8_t>(blue & 63)};
  vga::MarkChanged();
}

DacColour DacRegister(int index) {
  if (index < 0 || index >= kDacRegisters) return {0, 0, 0};
  return state.dac[index];
}

void SetPaletteRegister(int index, uint8_t value) {
  if (index < 0 || index >= kPaletteRegisters) return;
  state.palette[index] = value & 63;
  vga::MarkChanged();
}

uint8_t PaletteRegister(int index) {
  if (index < 0 || index >= kPaletteRegisters) return 0;
  return state.palette[index];
}

void SetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  if (page >= kPages) return;
  state.cursors[page] = {row, column};
}

void CursorPosition(uint8_t page, uint8_t* row, uint8_t* column) {
  Cursor cursor = page < kPages ? state.cursors[page] : Cursor{};
  if (row) *row = cursor.row;
  if (column) *column = cursor.column;
}

void ScreenColours(uint32_t out[16]) {
  for (int i = 0; i < 16; ++i) {
    const DacColour& c = state.dac[state.palette[i]];
    out[i] = (uint32_t{Widen(c.red)} << 16) | (uint32_t{Widen(c.green)} << 8) | Widen(c.blue);
  }
}

void Reset() {
  state = PowerOnState();
  vga::MarkChanged();
}

}  // namespace video_bios
