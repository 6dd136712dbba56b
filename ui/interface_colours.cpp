/*
 * Keeps the palette index of each interface role, indexed by InterfaceRole; a change shows only in
 * what is drawn afterwards.
 */
#include "ui/interface_colours.h"

int16_t g_interface_colours[5] = {15, 0, 7, 12, 3};

void SetInterfaceColours(int16_t paper, int16_t ink, int16_t mid_grey, int16_t light_shade,
                         int16_t dark_shade) {
  g_interface_colours[kPaper] = paper;
  g_interface_colours[kInk] = ink;
  g_interface_colours[kMidGrey] = mid_grey;
  g_interface_colours[kLightShade] = light_shade;
  g_interface_colours[kDarkShade] = dark_shade;
}
