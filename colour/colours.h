// The two current drawing colours, the gradient settings the gradient box uses, and the line
// width of lines and shape outlines, with the Extra menu commands that change them.
#pragma once

#include <cstdint>

struct Menu;

uint16_t ForegroundColour();
uint16_t BackgroundColour();
void SetForegroundColour(uint16_t colour);
void SetBackgroundColour(uint16_t colour);

// A new or opened picture of `colours` colours: foreground 0, background colours - 1.
void ResetColours(uint16_t colours);
// No picture: foreground 0 and background 16, a colour no picture has, so no swatch of the
// Colour menu is labelled as the background.
void ClearColours();

struct GradientSettings {
  int16_t angle = 0;       // 0, 90, 180 or 270
  uint16_t minimum = 0;    // coverage at the start edge, 0..255
  uint16_t maximum = 256;  // coverage at the end edge, minimum + 1..256
};
constexpr uint16_t kFullCoverage = 256;
const GradientSettings& Gradient();
// Angle 0, minimum 0, maximum 256: the values of a new or opened picture.
void ResetGradient();
// The limits as typed, made usable: the maximum goes to 1..256, and a minimum that is not below
// it becomes maximum - 1. Afterwards 0 <= minimum < maximum <= 256.
void CorrectGradientLimits(uint16_t* minimum, uint16_t* maximum);
// A number typed into a digits-only field; an empty field reads 0 and anything above 65535
// reads 65535, so a long number never wraps round to a small one.
uint16_t FieldNumber(const char* text);
// "Set Gradient": the angle group and the two limits. Needs an open picture.
bool SetGradient();

// Line width: 0 (no line), 1, 3, 5, 7, 9 or 11.
int16_t LineWidth();
// The line items of the Extra menu: 5 "No line" to 11 "11 pt line".
constexpr uint16_t kFirstLineItem = 5;
constexpr uint16_t kLastLineItem = 11;
// The command of the seven line items of `menu` (the Extra menu): checks the chosen one, blanks
// the others and sets the width. False (and nothing changed) for an index outside 5..11.
bool SetLineWidth(Menu* menu, uint16_t item);
