#include "canvas/tool_palette.h"

uint8_t* g_tool_icons[kToolCount] = {};

// The palette icons, the tools and the Tools menu arrive with the drawing tools; until then no
// control is a palette icon and no press reaches a tool.
int PaletteIconIndex(const Control*) { return -1; }
void SelectTool(int) {}
void RunTool(Point, uint16_t) {}
void BuildToolsMenu() {}
