// The floating selection: a capture buffer drawn over the screen with the pixels under it saved.
#pragma once

// If a floating selection exists and a cursor key is waiting, moves it one pixel.
void NudgeFloatingSelection();
bool FloatingSelectionExists();
// Leaves its pixels on the screen as pending drawing.
void DropFloatingSelection();
// Frees the selection's image and the save-under behind it.
void ReleaseFloatingSelection();
