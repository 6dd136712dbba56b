#pragma once

// A client's connection to the display, or null when the display does not answer. While one
// is held the server never sees its last client leave, so it never resets under a client that
// is still connecting.
void* ConnectToDisplay(const char* display_name);
void Disconnect(void* connection);

// Sends the close request a window manager sends when its close button is pressed.
bool SendCloseRequest(const char* display_name, unsigned long window);
