/*
 * Puts a palette on the display and picks the entries the interface is drawn in.
 * ChooseInterfaceColours searches the palette by weighted distance for five grey levels, then
 * repaints with the indexes found.
 */
#include "colour/palette.h"

#include "platform/video_bios.h"
#include "ui/interface_colours.h"
#include "ui/menu.h"
#include "ui/window.h"

void ApplyPalette(const uint8_t palette[kPaletteBytes]) {
  for (int i = 0; i < kPaletteEntries; ++i) {
    const uint8_t* entry = palette + 3 * i;
    video_bios::SetDacRegister(i, entry[0] >> 2, entry[1] >> 2, entry[2] >> 2);
  }
  for (int i = 0; i < kPaletteEntries; ++i)
    video_bios::SetPaletteRegister(i, static_cast<uint8_t>(i));
}

int NearestPaletteEntry(uint8_t red, uint8_t green, uint8_t blue, const uint8_t* palette,
                        int count) {
  // Above the largest possible distance, (3 + 4 + 2) * 255 * 255 = 585225, so entry 0 is taken on
  // the first pass whatever its colour.
  int32_t best_distance = 1000000;
  int best = 0;
  for (int i = 0; i < count; ++i) {
    const int32_t dr = red - palette[3 * i];
    const int32_t dg = green - palette[3 * i + 1];
    const int32_t db = blue - palette[3 * i + 2];
    const int32_t distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
      if (distance == 0) break;
    }
  }
  return best;
}

void ChooseInterfaceColours(const uint8_t palette[kPaletteBytes]) {
  auto nearest_grey = [palette](uint8_t level) {
    return static_cast<int16_t>(NearestPaletteEntry(level, level, level, palette, kPaletteEntries));
  };
  // The roles are set first because the desktop fill below reads its colour index from them.
  SetInterfaceColours(nearest_grey(255), nearest_grey(0), nearest_grey(128), nearest_grey(192),
                      nearest_grey(64));
  FillDesktop(g_interface_colours[kLightShade]);
  ApplyPalette(palette);
  DrawMenuBar();
  RedrawControls(g_main_window.header.next);
}

void StartupPalette(uint8_t palette[kPaletteBytes]) {
  for (int i = 0; i < kPaletteEntries; ++i) {
    // Entry 15 comes to 240, so the ramp fits a byte and ends short of full white.
    const uint8_t grey = static_cast<uint8_t>(16 * i);
    palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = grey;
  }
}
