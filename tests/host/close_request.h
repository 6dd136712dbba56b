#pragma once

// Whether a client can connect to the display.
bool DisplayAnswers(const char* display_name);

// Sends the close request a window manager sends when its close button is pressed.
bool SendCloseRequest(const char* display_name, unsigned long window);
