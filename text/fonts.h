// Bitmap fonts ("FONT" resources) and the Fonts menu.
#pragma once

#include "resources/resource_file.h"

// During the start-up scan: counts the font for the Fonts menu.
void NoteFont(const resources::ResourceEntry& entry, resources::ResourceHandle handle);
int FontCount();
void BuildFontsMenu();
// Selecting the text tool: the current font's data loaded (nothing while no font is chosen).
void LoadCurrentFont();
