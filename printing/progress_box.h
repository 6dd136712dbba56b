// The progress box of long jobs (printing, loading a picture): "Wait...", a message, a bar of up
// to 20 blocks and "Hit Esc to abort", centred on the screen. When there is no memory for it the
// job runs without a box: Update and Close are then harmless.
#pragma once

#include <cstdint>

// False, with nothing drawn, when the box cannot be opened.
bool OpenProgressBox(const char* message);
// The bar shows row * 21 / total blocks (at most 20), redrawn only when that changes.
void UpdateProgressBox(uint32_t row, uint32_t total);
void CloseProgressBox();
