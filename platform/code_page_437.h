// The PC's character set: code page 437 codes and the Unicode characters they show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cp437 {

// The Unicode character shown for each code 0..255. Codes 1..31 and 127 are the ROM's
// pictures (faces, suits, arrows, the house); code 0 shows nothing and maps to U+0000.
extern const uint16_t kUnicode[256];

// The code 32..255 that shows the character, or -1 when the code page has none. The control
// range (below U+0020) is never a typed character and gives -1.
int FromUnicode(uint32_t character);

// The next character of UTF-8 text from byte `*at` on, moving `*at` past it. False (with `*at`
// past the bad byte) for a malformed or overlong sequence.
bool NextUtf8Character(std::string_view text, size_t* at, uint32_t* character);

}  // namespace cp437
