#include "text/fonts.h"

namespace {
int font_count = 0;
}

void NoteFont(const resources::ResourceEntry&, resources::ResourceHandle) { ++font_count; }
int FontCount() { return font_count; }

// The Fonts menu is built with the text tool.
void BuildFontsMenu() {}

// Font data arrives with the text tool.
void LoadCurrentFont() {}
