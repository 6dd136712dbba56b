// The eighteen tools, their icons and the dispatch of canvas presses to the current tool.
//
// One tool is current while a document is open. It is chosen from the palette (a column of
// icons left of the canvas, windowed mode only) or from the Tools menu (a 2 x 9 grid of the
// same icons, in both modes). A press strictly inside the press area goes to RunTool, which
// does the work every tool shares first (the prologue: end text entry, store pending drawing)
// and then runs the tool until the button is released.
#pragma once

#include <cstdint>

#include "ui/window.h"

constexpr int kToolCount = 18;

// The tool numbers: they index the tool icons, the palette icons and the Tools menu cells.
enum Tool : int16_t {
  kNoTool = -1,
  kMarqueeTool = 0,
  kLassoTool = 1,
  kTextTool = 2,
  kLineTool = 3,
  kFilledBoxTool = 4,
  kBoxTool = 5,
  kFilledOvalTool = 6,
  kOvalTool = 7,
  kAirbrushTool = 8,
  kBrushTool = 9,
  kGradientBoxTool = 10,
  kFillTool = 11,
  kEraserTool = 12,
  kMagnifierTool = 13,
  kUndoTool = 14,
  kRevertBrushTool = 15,
  kColourPickTool = 16,
  kSpareTool = 17,
};

// The tool icons loaded by the start-up scan (index = resource id), in-memory icon form.
extern uint8_t* g_tool_icons[kToolCount];

// The palette icon's tool number, or -1 when the control is not one of the palette icons.
int PaletteIconIndex(const Control* icon);
// Makes `tool` current (nothing while no document is open): drops a floating selection,
// raises the old tool's icon and cell, presses the new one's, ends text entry. Undo (14)
// redraws the canvas from the picture and reselects the tool that was current before it; the
// text tool loads the current font.
void SelectTool(int tool);
// The Tools menu's handler: the item is the tool; the buttons play no part.
bool SelectToolFromMenu(uint16_t item, uint16_t buttons);
// A press strictly inside the press area, with its button state (bit 0 left, bit 1 right).
// The point is snapped to the grid before the tool sees it. The result carries nothing.
uint16_t RunTool(Point point, uint16_t buttons);
// The Tools menu, installed on the menu bar; without memory for it there is none.
void BuildToolsMenu();
// Windowed mode: the 18 palette icons in the main window's chain, every one raised, two
// columns at x 12 and 12 + icon width + 1, rows icon height + 1 apart from y 19, in a sunken
// frame from (8, 15) to (2 x icon width + 16, 9 x icon height + 30).
void AddToolPalette();
// Document tear-down: every icon and cell raised, no tool current.
void ForgetCurrentTool();

int CurrentTool();   // -1 while no document is open
int PreviousTool();  // the tool current before the last selection (14 right after an Undo)

// The result code of "Error allocating memory", which the tools show when memory runs short.
constexpr uint16_t kErrorAllocatingMemory = 7;

// The colour a press paints with: the foreground colour for the left button (bit 0), the
// background colour otherwise.
uint16_t PressColour(uint16_t buttons);
// 2^planes - 1 for the document picture's plane count: what the screen pixels of a picture of
// fewer planes may hold.
uint16_t PictureColourMask();
