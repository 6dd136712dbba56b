// The five interface colour roles: palette indices the toolkit draws the interface with.
#pragma once

#include <cstdint>

enum InterfaceRole { kPaper = 0, kInk = 1, kMidGrey = 2, kLightShade = 3, kDarkShade = 4 };

extern int16_t g_interface_colours[5];

void SetInterfaceColours(int16_t paper, int16_t ink, int16_t mid_grey, int16_t light_shade,
                         int16_t dark_shade);
