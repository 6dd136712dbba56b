// What a window manager's close button sends: WM_DELETE_WINDOW in a WM_PROTOCOLS message, and a
// probe of the display. Kept apart from the tests because Xlib's macros clash with GoogleTest's
// names.
#include "tests/host/close_request.h"

#include <X11/Xlib.h>

void* ConnectToDisplay(const char* display_name) { return XOpenDisplay(display_name); }

void Disconnect(void* connection) {
  if (connection) XCloseDisplay(static_cast<Display*>(connection));
}

bool SendCloseRequest(const char* display_name, unsigned long window) {
  Display* display = XOpenDisplay(display_name);
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
  XCloseDisplay(display);
  return sent;
}
