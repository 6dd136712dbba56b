// The eighteen tools, their icons and the dispatch of canvas presses to the current tool.
#pragma once

#include <cstdint>

#include "ui/window.h"

constexpr int kToolCount = 18;

// The tool icons loaded by the start-up scan (index = resource id), in-memory icon form.
extern uint8_t* g_tool_icons[kToolCount];

// The palette icon's tool number, or -1 when the control is not one of the palette icons.
int PaletteIconIndex(const Control* icon);
void SelectTool(int tool);
void RunTool(Point point, uint16_t buttons);
void BuildToolsMenu();
