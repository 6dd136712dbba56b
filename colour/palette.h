// The picture's sixteen colours on the display, and the interface colours chosen from them.
//
// A palette is 16 entries of red, green and blue bytes (0..255), 48 bytes in all. The display
// holds it in the DAC with 6-bit precision: colour register i gets each byte shifted right by 2,
// and palette register i points at colour register i.
#pragma once

#include <cstdint>

constexpr int kPaletteEntries = 16;
constexpr int kPaletteBytes = 3 * kPaletteEntries;

// Loads the 16 entries into colour registers 0..15 and points palette register i at i.
void ApplyPalette(const uint8_t palette[kPaletteBytes]);

// The index i < count nearest to (red, green, blue) by 3 dR^2 + 4 dG^2 + 2 dB^2: the lowest
// index wins ties and an exact match ends the search. 0 for a count of 0 or less.
int NearestPaletteEntry(uint8_t red, uint8_t green, uint8_t blue, const uint8_t* palette,
                        int count);

// The five interface roles set to the entries nearest to white, black and the greys 128, 192
// and 64; then the desktop is repainted in the light shade, the palette applied, and the menu
// bar and the main window's standing controls redrawn. Run when a picture is created, opened
// or closed.
void ChooseInterfaceColours(const uint8_t palette[kPaletteBytes]);

// The grey ramp shown while no picture is open: entry i = (16 i, 16 i, 16 i).
void StartupPalette(uint8_t palette[kPaletteBytes]);
