// The two current drawing colours and the gradient settings the gradient box uses.
#pragma once

#include <cstdint>

uint16_t ForegroundColour();
uint16_t BackgroundColour();
void SetForegroundColour(uint16_t colour);
void SetBackgroundColour(uint16_t colour);

struct GradientSettings {
  int16_t angle = 0;       // 0, 90, 180 or 270
  uint16_t minimum = 0;    // coverage at the start edge, 0..255
  uint16_t maximum = 256;  // coverage at the end edge, minimum + 1..256
};
const GradientSettings& Gradient();

// Line width of lines and shape outlines: 0 (no line), 1, 3, 5, 7, 9 or 11.
int16_t LineWidth();
