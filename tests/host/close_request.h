#pragma once

// Sends the close request a window manager sends when its close button is pressed.
bool SendCloseRequest(const char* display_name, unsigned long window);
