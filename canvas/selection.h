// The floating selection: a capture buffer drawn over the screen with the pixels under it saved.
//
// While a selection floats, its picture stands on the screen at its rectangle, framed by an
// exclusive-or rectangle in the paper colour; the screen under it is kept in the save-under, so
// that moving it restores what was there. A lasso selection also has a selection mask with its
// exact shape. Every drawing of the picture combines by AND while Ctrl is down, and replaces
// the screen otherwise.
#pragma once

#include <cstdint>

#include "imagestore/image_buffer.h"
#include "ui/window.h"

// Makes `picture` (a capture buffer of the rectangle's size) the floating selection at the
// inclusive corners, taking the save-under there and drawing the frame; the picture itself is
// not drawn. A mask must be set before (SetFloatingSelectionMask). False when the corners are
// not proper or the save-under cannot be had; the picture then still belongs to the caller.
bool MakeFloatingSelection(ImageBuffer* picture, int x0, int y0, int x1, int y1);

// If a floating selection exists and a cursor key is waiting, moves it one pixel.
void NudgeFloatingSelection();
bool FloatingSelectionExists();
// Leaves its pixels on the screen as pending drawing.
void DropFloatingSelection();
// Frees the selection's image and the save-under behind it.
void ReleaseFloatingSelection();
// The screen rectangle the floating selection covers (inclusive); meaningful while one exists.
Rect FloatingSelectionRect();
// A press strictly inside the floating selection: drags it until the button is released.
void DragFloatingSelection(Point* press);

// The selection's picture and mask (null while none floats, or for a rectangular selection).
ImageBuffer* FloatingSelectionPicture();
const uint8_t* FloatingSelectionMask();
// Hands a far-heap mask to the next selection (or null), freeing the one held.
void SetFloatingSelectionMask(uint8_t* mask);
// A new picture of the same size in place of the selection's own, which is freed.
void ReplaceFloatingSelectionPicture(ImageBuffer* picture);
// The picture drawn again at its place by the combine rule, inside its frame.
void RedisplayFloatingSelection();
// Removes the selection without drawing it: the frame goes, its place shows the save-under
// again, the picture and save-under are freed and the items that need a selection disabled.
void LiftFloatingSelection();
// Draws a picture that could not be made a floating selection at (x, y) by the combine rule,
// as pending drawing, so that its pixels stay on the screen; the picture remains the caller's.
void StampPicture(ImageBuffer* picture, int x, int y);

// The marquee and the lasso, run by the tool dispatch after it stored the canvas: a press on
// the canvas lifts a rectangle (an outline) off the screen as a floating selection.
void RunMarqueeTool(Point press, uint16_t buttons);
void RunLassoTool(Point press, uint16_t buttons);
