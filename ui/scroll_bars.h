// Scroll bars and lists.
#pragma once

#include "ui/window.h"

// Tracks a press on a scroll bar (either kind) until the button is released.
void TrackScrollBar(Control* bar, Point point);
