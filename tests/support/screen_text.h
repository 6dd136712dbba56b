// Reading the interface's text off a screen shot.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/program_runner.h"
#include "ui/glyphs.h"

namespace e2e {

// The interface's 8 x 8 text at (x, y), every glyph pixel in `ink` and no other pixel of the
// cells.
inline ::testing::AssertionResult ShowsText(const Screen& screen, int x, int y,
                                            const std::string& text, uint32_t ink = 0x000000) {
  if (screen.width != 640) return ::testing::AssertionFailure() << "no screen";
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* glyph = kCp437Glyphs[static_cast<uint8_t>(text[i])];
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 8; ++column) {
        const bool on = glyph[row] & (0x80 >> column);
        const int px = x + 8 * static_cast<int>(i) + column;
        if (px >= 640 || (screen.At(px, y + row) == ink) != on)
          return ::testing::AssertionFailure() << "\"" << text << "\" is not at (" << x << ", " << y
                                               << "): character " << i << " differs";
      }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace e2e
