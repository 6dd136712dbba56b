// Screen shots of the emulated PC: the graphics screen as a PNG, the text screen as text.
#pragma once

#include <cstdint>

namespace shot {

// An RGB PNG of `width` x `height` pixels given as 0x00RRGGBB, row 0 first.
bool WritePng(const char* path, const uint32_t* rgb, int width, int height);

// The graphics screen as the monitor shows it, with the current colours and without the
// mouse pointer.
bool WriteGraphicsScreen(const char* path);

// The text console: `path` gets 25 lines of the 80 characters of each row (code page 437
// bytes as they are, a NUL shown as a blank); `path`.attr gets 25 lines of 80 attributes,
// two upper-case hex digits each.
bool WriteTextScreen(const char* path);

}  // namespace shot
