// The view of the picture: drawing area, scroll offsets, pending drawing and the mapping
// between screen and picture.
//
// The screen, not the picture, is what the tools draw on: they draw into video memory inside
// the drawing area and mark the canvas as holding pending drawing. StoreCanvas copies the
// drawing area back into the picture; whatever needs the picture to be current (the next tool
// action, scrolling, switching the mode, Save, Print, Paste) stores first, and until then
// RedrawCanvas takes the last action back.
//
// Two layouts, chosen by the settings block's full-screen field (0 windowed, FFFFh full
// screen), on a screen of maximum x and maximum y (getmaxx, getmaxy):
//
//                      windowed                      full screen
//   view origin        (88, 16)                      (0, 12)
//   visible width vw   min(width, max x - 103)       min(width, max x - 15)
//   visible height vh  min(height, max y - 31)       min(height, max y - 27)
//   drawing area       (88, 16, vw + 87, vh + 15)    (0, 12, vw - 1, vh + 11)
//   press area         drawing area grown by 4       the drawing area
//   vertical bar       x vw + 88, y 15, vh + 1 long  x vw, y 11, vh + 1 long
//   horizontal bar     x 87, y vh + 16, vw + 1 long  x 0, y vh + 12, vw + 1 long
//
// A bar is in the main window's chain only when the picture is taller (wider) than the view;
// otherwise its record is all zero. The bars' values are the offsets and live nowhere else:
// the vertical offset counts rows, the horizontal one bytes of 8 pixels, so that a picture
// byte always lands on a screen byte and both transfers are whole-byte plane copies.
//
// Document set-up and tear-down:
//   set-up     SetUpCanvas(picture)       allocates the work row; false (nothing changed)
//                                         when it cannot
//              ... palette, interface colours ...
//              SetCanvasMode(g_config.full_screen)   lays out and redraws
//   tear-down  TearDownCanvas()           empties the main window's chain, frees the work row
//                                         and forgets the picture
#pragma once

#include <cstdint>

#include "ui/input.h"
#include "ui/scroll_bars.h"
#include "ui/window.h"

struct ImageBuffer;

struct Canvas {
  ImageBuffer* picture;      // the document's picture from SetUpCanvas to TearDownCanvas
  uint16_t visible_width;    // picture columns shown
  uint16_t visible_height;   // picture rows shown
  uint16_t visible_bytes;    // (visible width + 7) >> 3: bytes of a plane row per screen row
  Rect drawing_area;         // inclusive; the tools clamp their points into it
  Rect press_area;           // a press strictly inside it goes to the current tool
  ScrollBar vertical_bar;    // value = first picture row shown; all zero while absent
  ScrollBar horizontal_bar;  // value = first picture byte column shown; all zero while absent
  uint8_t pending;           // kPendingDrawing: the drawing area holds drawing not yet stored
  uint8_t* work_row;         // 2 x stride bytes, used by StoreCanvas
};

constexpr uint8_t kPendingDrawing = 0xFF;
constexpr int16_t kWindowedMode = 0;
constexpr int16_t kFullScreenMode = -1;

// Meaningful while a document is open; all zero otherwise.
extern Canvas g_canvas;

// Takes `picture` as the canvas's picture, allocates the work row (2 x stride bytes from the
// far heap) and clears the pending-drawing flag. False, with nothing changed, for a null
// picture or when the work row cannot be allocated (document set-up then fails).
bool SetUpCanvas(ImageBuffer* picture);
// Lays the screen out for the mode (0 windowed, anything else full screen, stored back into
// the settings block's full-screen field as 0 or FFFFh): empties the main window's chain,
// fills the desktop in the light shade, sets the "Full scn" mark, adds the scroll bars that
// are needed (and the corner square when both are), frames the drawing area and redraws the
// canvas. Nothing happens before SetUpCanvas.
void SetCanvasMode(int16_t mode);
// Empties the main window's chain, frees the work row and forgets the picture and the layout.
void TearDownCanvas();

bool CanvasFullScreen();
// The drawing area's top-left corner: (88, 16) windowed, (0, 12) full screen.
Point CanvasOrigin();
int CanvasVerticalOffset();    // first picture row shown
int CanvasHorizontalOffset();  // first picture byte column shown (8 pixels each)

bool CanvasPendingDrawing();
void MarkPendingDrawing();   // set by a tool after it drew
void ClearPendingDrawing();  // the marquee and lasso after their store
// The visible part of the screen copied into the picture (bytes of a row outside the view
// keep their values); clears the pending-drawing flag. Ends any text entry first.
void StoreCanvas();
// The visible part of the picture copied to the screen; planes the picture does not have are
// written as zero. The pending-drawing flag is left alone.
void RedrawCanvas();

// The bars' records while they are in the main window's chain, otherwise null.
Control* CanvasVerticalBar();
Control* CanvasHorizontalBar();
Rect CanvasDrawingArea();
// Presses strictly inside it go to the current tool; empty while no picture is open.
Rect CanvasPressArea();

// The Extra menu's "Full scn" (Alt+F): drops a floating selection, stores pending drawing,
// ends text entry and lays the canvas out in the other mode. False when no document is open.
bool ToggleFullScreen();
// The mouse wheel over the view: how far `notches` (positive toward the user) would move the
// vertical bar, or with `horizontal` the horizontal one, at one arrow step per notch; arrow
// steps stay below the bar's maximum. 0 when that bar is absent or already at its end.
int CanvasWheelSteps(int notches, bool horizontal);
// Moves that bar by CanvasWheelSteps and redraws the view from the picture. The caller has
// stored pending drawing first, as before any scrolling.
void ScrollCanvasByWheel(int notches, bool horizontal);

// px = x - origin x + 8 x horizontal offset, py = y - origin y + vertical offset; and back.
Point ScreenToPicture(Point screen);
Point PictureToScreen(Point picture);
// While the grid is on (colour/grid.h), moves a screen point to the nearest grid point of the
// picture; a tie goes to the higher line. Callers clamp the result into the drawing area.
void SnapToGrid(Point* point);
// x becomes left if below it and right if at or beyond it; y likewise.
void ClampPoint(Point* point, const Rect& rect);
// Shifts the rectangle, keeping its size, to lie inside the bounds; one larger than the
// bounds ends with its right (bottom) edge on them.
void KeepRectInside(Rect* rect, const Rect& bounds);
void OffsetRect(Rect* rect, int16_t dx, int16_t dy);
// Both x values differ and both y values differ.
bool IsProperRect(Point a, Point b);
// Swaps x values, then y values, so that `first` becomes the top-left corner.
void OrderCorners(Point* first, Point* second);
// Lines and freehand strokes, with the shift state read at each call: left Shift keeps the
// point's y at the anchor's, right Shift its x, Alt puts it on a diagonal through the anchor.
void ConstrainLine(Point anchor, Point* point);
// Boxes: only Alt counts, and puts the point on a diagonal (a square, a circle).
void ConstrainBox(Point anchor, Point* point);
