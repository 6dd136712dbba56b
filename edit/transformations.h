// The Edit menu's transformations of a rectangular floating selection: Invert, the flips, the
// three rotations, Scale and Smudge. They change the selection's own picture (through row
// address and write row, so pictures in EMS and XMS work) and show it at once; the document's
// picture changes when the selection is dropped and the screen stored. True when they did
// their work.
#pragma once

bool InvertSelection();
bool FlipSelectionHorizontally();
bool FlipSelectionVertically();
bool RotateSelection90();  // counter-clockwise; the result is as wide as the selection was tall
bool RotateSelection180();
bool RotateSelection270();  // clockwise
bool ScaleSelection();      // asks for the factors first
bool SmudgeSelection();
