// The text tool: typing at an insertion point in the current font, and the Text menu.
#pragma once

// If text entry is active and a key other than a menu hot key is waiting, types it.
void TextToolKey();
void EndTextEntry();
void BuildTextMenu();
