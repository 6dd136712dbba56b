// The picture's sixteen colours on the display, the interface colours chosen from them, and
// the palette editor of the Extra menu's "Set palette" with its palette files.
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

// --- The palette editor (palette_editor.cpp) ---------------------------------------------------
//
// A palette file is a resource file described "16/256 colour palette" holding one "CMAP"
// resource of 768 bytes: 256 entries of red, green and blue. The program writes its 16 colours
// as the first entries (the rest zero) and reads back the first 48 bytes of the first "CMAP".

constexpr uint16_t kPaletteFileBytes = 768;

// "Set palette": swatches of the picture's `colours` colours that choose the current colours,
// editing a working copy of `document_palette` that "Ok" copies back; "Cancel" restores the
// current colours. The display shows the document's palette again afterwards. Needs an open
// picture.
bool SetPalette(uint8_t document_palette[kPaletteBytes], uint16_t colours);

// The "Edit fill" colour dialog for entry `index` of `working`: the red, green and blue
// sliders change the colour register at once; "Ok" stores the values into the entry. Either
// way the colour register shows the entry afterwards.
void EditColour(uint8_t working[kPaletteBytes], uint16_t index);

// The palette files themselves: false, with `palette` unchanged, when the file is not a
// resource file, has no "CMAP" resource or fewer than 48 bytes of it. Writing keeps a file
// already at `path` until the new one is complete.
bool ReadPaletteFile(const char* path, uint8_t palette[kPaletteBytes]);
bool WritePaletteFile(const char* path, const uint8_t palette[kPaletteBytes]);
