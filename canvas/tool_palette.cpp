/*
 * Keeps one current tool and routes canvas presses to it. The palette icons and the menu cells are
 * two views of that choice, indexed by the same tool number and marked together. A press first
 * goes to a floating selection if there is one; otherwise it is snapped to the grid, older drawing
 * is settled as the tool requires, and the tool runs. Tools that drew leave their result pending,
 * to be stored in the picture later. The tool icons must be loaded before the menu or the palette
 * is built, since both take the pointers then.
 */
#include "canvas/tool_palette.h"

#include <cstring>

#include "canvas/canvas.h"
#include "canvas/flood_fill.h"
#include "canvas/magnifier.h"
#include "canvas/paint_tools.h"
#include "canvas/selection.h"
#include "canvas/shapes.h"
#include "colour/colours.h"
#include "imagestore/image_buffer.h"
#include "platform/graphics.h"
#include "shell/program_state.h"
#include "text/fonts.h"
#include "text/text_tool.h"
#include "ui/icons.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/message_table.h"

uint8_t* g_tool_icons[kToolCount] = {};

namespace {

constexpr uint8_t kSelected = 0xFF;
constexpr int kDefaultIconSize = 32;
constexpr int kPaletteColumns = 2;

struct State {
  IconControl palette_icons[kToolCount] = {};
  bool palette_added = false;  // the icons went into the main window's chain since set-up
  Menu tools_menu = {};
  MenuIcon tools_cells[kToolCount] = {};
  int16_t current_tool = kNoTool;
  int16_t previous_tool = kMarqueeTool;
};
State state;

// Width and height of an icon picture: its header words plus 1.
int IconWidth(const uint8_t* icon) {
  // The words are stored low byte first, so bytes 31 and 0 mean a width of 32. A missing icon
  // counts as 32 so that layout sums still work.
  return icon ? (icon[0] | icon[1] << 8) + 1 : kDefaultIconSize;
}
int IconHeight(const uint8_t* icon) {
  return icon ? (icon[2] | icon[3] << 8) + 1 : kDefaultIconSize;
}

bool PaletteShown() { return state.palette_added && !CanvasFullScreen(); }

// The tool's icon and cell drawn pressed (or raised); the icon redrawn while the palette shows.
void MarkTool(int tool, bool selected) {
  // Both marks are set even when nothing is drawn, because the menu cell must follow the choice in
  // full-screen mode too.
  state.palette_icons[tool].selected = selected ? kSelected : 0;
  state.tools_cells[tool].flag = selected ? kSelected : 0;
  if (PaletteShown() && state.palette_icons[tool].picture) {
    HidePointer();
    DrawIcon(&state.palette_icons[tool]);
    ShowPointer();
  }
}

// End text entry and store pending drawing: what a tool that draws on the picture's current
// state does before it starts.
void Prologue() {
  EndTextEntry();
  if (CanvasPendingDrawing()) StoreCanvas();
}

void PickColour(Point point, uint16_t buttons) {
  HidePointer();
  // The pointer is hidden so that its own pixels are not picked up. The mask keeps the colour
  // within the picture's planes: with 2 planes, screen colour 13 becomes 1.
  const auto colour = static_cast<uint16_t>(getpixel(point.x, point.y) & PictureColourMask());
  ShowPointer();
  if (buttons & 1) {
    SetForegroundColour(colour);
  } else {
    SetBackgroundColour(colour);
  }
}

}  // namespace

int PaletteIconIndex(const Control* icon) {
  if (!icon) return -1;
  for (int i = 0; i < kToolCount; ++i) {
    // The match is by address, so a copy of a palette icon's header is not recognised.
    if (icon == &state.palette_icons[i].header) return i;
  }
  return -1;
}

void SelectTool(int tool) {
  if (!g_document_open) return;
  if (tool < 0 || tool >= kToolCount) return;
  // Dropped before the tool changes, so the selection's pixels stay on the screen as pending
  // drawing.
  if (FloatingSelectionExists()) DropFloatingSelection();
  if (state.current_tool != kNoTool) {
    MarkTool(state.current_tool, false);
    state.previous_tool = state.current_tool;
  }
  state.current_tool = static_cast<int16_t>(tool);
  MarkTool(tool, true);
  EndTextEntry();
  // Undo is never left current. Chosen while the line tool (3) is current, it makes previous 3 and
  // current 14; the nested call then makes current 3 and previous 14.
  if (tool == kUndoTool) {
    RedrawCanvas();
    SelectTool(state.previous_tool);
  } else if (tool == kTextTool) {
    SetBusyPointer();
    LoadCurrentFont();
    SetArrowPointer();
  }
}

bool SelectToolFromMenu(uint16_t item, uint16_t) {
  SelectTool(item);
  return true;
}

uint16_t RunTool(Point point, uint16_t buttons) {
  // A floating selection uses up the whole press: outside it the press only drops it, and the
  // current tool does not run. The test uses the point before snapping, so grid rounding cannot
  // move a press across the edge.
  if (FloatingSelectionExists()) {
    if (PointInRect(point, FloatingSelectionRect())) {
      DragFloatingSelection(&point);
    } else {
      DropFloatingSelection();
    }
    return 0;
  }
  SnapToGrid(&point);
  // As an unsigned value kNoTool (-1) becomes 65535, so this one comparison turns away both it and
  // the spare tool 17.
  if (static_cast<uint16_t>(state.current_tool) > kColourPickTool) return 0;

  switch (state.current_tool) {
    case kTextTool:
    case kFillTool:
    case kUndoTool:
      break;  // their own conditions decide
    case kRevertBrushTool:
      // Ends text entry only; pending drawing is deliberately left unstored here, unlike in the
      // default case.
      EndTextEntry();
      break;
    default:
      Prologue();
      if (state.current_tool == kMarqueeTool || state.current_tool == kLassoTool)
        ClearPendingDrawing();
      break;
  }

  // Stays false for the selection, text and colour-pick tools, and for a box or oval whose drag
  // was refused, so those do not mark the canvas as pending.
  bool drew = false;
  switch (state.current_tool) {
    case kMarqueeTool:
      RunMarqueeTool(point, buttons);
      break;
    case kLassoTool:
      RunLassoTool(point, buttons);
      break;
    case kTextTool:
      StartTextAtClick(point, buttons);
      break;
    case kLineTool:
      RunLineTool(point, buttons);
      drew = true;
      break;
    case kFilledBoxTool:
    case kBoxTool:
      drew = RunBoxTool(point, buttons, state.current_tool == kFilledBoxTool);
      break;
    case kFilledOvalTool:
    case kOvalTool:
      drew = RunOvalTool(point, buttons, state.current_tool == kFilledOvalTool);
      break;
    case kGradientBoxTool:
      drew = RunGradientBoxTool(point, buttons);
      break;
    case kAirbrushTool:
      RunAirbrushTool(point, buttons);
      drew = true;
      break;
    case kBrushTool:
      RunBrushTool(point, buttons);
      drew = true;
      break;
    case kFillTool:
      drew = RunFillTool(point, buttons);
      break;
    case kEraserTool:
      RunEraserTool(point, buttons);
      drew = true;
      break;
    case kMagnifierTool:
      RunMagnifier(point);
      drew = true;
      break;
    case kRevertBrushTool:
      RunRevertBrushTool(point, buttons);
      drew = true;
      break;
    case kColourPickTool:
      PickColour(point, buttons);
      break;
    default:
      break;
  }
  if (drew) MarkPendingDrawing();
  return 0;
}

void BuildToolsMenu() {
  Menu* menu = &state.tools_menu;
  std::memset(menu, 0, sizeof *menu);
  menu->count = kToolCount;
  menu->kind = kGridMenu;
  menu->columns = kPaletteColumns;
  menu->rows = kToolCount / kPaletteColumns;
  // strncpy adds no zero when the text fills the limit; the cleared menu already supplies it.
  std::strncpy(menu->title, MessageText(kMsgToolsTitle), kMenuTitleBytes - 1);
  for (int i = 0; i < kToolCount; ++i) {
    state.tools_cells[i] = MenuIcon{1, 0, nullptr, g_tool_icons[i]};
    MenuItem& item = menu->items[i];
    item.mark = kMarkEnabled;
    item.handler.grid = SelectToolFromMenu;
    // The item keeps a pointer to its cell, which is why the cells live in the static state;
    // MarkTool's later changes reach the menu through it.
    item.picture = &state.tools_cells[i];
  }
  AddMenu(menu);
}

void AddToolPalette() {
  for (int i = 0; i < kToolCount; ++i) {
    const uint8_t* icon = g_tool_icons[i];
    // A missing icon leaves a gap, since places follow from the tool number and not from how many
    // icons were added.
    if (!icon) continue;
    // With 32 x 32 icons, tool 5 falls in column 1, row 2, at x = 12 + 33 = 45 and y = 19 + 66 =
    // 85.
    const int x = 12 + (IconWidth(icon) + 1) * (i % kPaletteColumns);
    const int y = 19 + (IconHeight(icon) + 1) * (i / kPaletteColumns);
    AddIcon(&g_main_window, &state.palette_icons[i], static_cast<int16_t>(x),
            static_cast<int16_t>(y), icon, 0, nullptr, kEnabled, 0);
  }
  state.palette_added = true;
  // The frame is sized from tool 0's icon alone, so the icons must share one size. For 32 x 32 it
  // ends at (80, 318); the 9 is the number of rows.
  const int w = IconWidth(g_tool_icons[0]);
  const int h = IconHeight(g_tool_icons[0]);
  DrawSunkenFrame(8, 15, static_cast<int16_t>(2 * w + 16), static_cast<int16_t>(9 * h + 30));
}

void ForgetCurrentTool() {
  for (int i = 0; i < kToolCount; ++i) {
    state.palette_icons[i].selected = 0;
    state.tools_cells[i].flag = 0;
  }
  // From here MarkTool changes marks without drawing icons, until AddToolPalette runs again.
  state.palette_added = false;
  state.current_tool = kNoTool;
}

int CurrentTool() { return state.current_tool; }
int PreviousTool() { return state.previous_tool; }

uint16_t PressColour(uint16_t buttons) {
  // With both buttons down, bit 0 decides and the foreground colour is used.
  return (buttons & 1) ? ForegroundColour() : BackgroundColour();
}

uint16_t PictureColourMask() {
  static const uint16_t kMasks[5] = {0, 1, 3, 7, 15};
  const ImageBuffer* picture = g_canvas.picture;
  const int planes = picture ? picture->planes : 4;
  // Without a picture, or with a plane count outside 0 to 4, the full 4-plane mask 15 applies,
  // which also keeps the index inside the table.
  return kMasks[planes < 0 || planes > 4 ? 4 : planes];
}
