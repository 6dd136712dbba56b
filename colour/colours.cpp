#include "colour/colours.h"

namespace {
struct State {
  uint16_t foreground = 0;
  uint16_t background = 15;
  GradientSettings gradient;
  int16_t line_width = 1;
};
State state;
}  // namespace

uint16_t ForegroundColour() { return state.foreground; }
uint16_t BackgroundColour() { return state.background; }
void SetForegroundColour(uint16_t colour) { state.foreground = colour; }
void SetBackgroundColour(uint16_t colour) { state.background = colour; }
const GradientSettings& Gradient() { return state.gradient; }
int16_t LineWidth() { return state.line_width; }
