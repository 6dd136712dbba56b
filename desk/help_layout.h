// How a help page's text is laid out in the help window's text area, word by word: shared by
// the viewer, which draws the words, and the help compiler, which refuses a page that does not
// fit. Depends on nothing.
//
// The text: 13 (carriage return) ends a line, 0 ends the text, 19 (13h) opens and closes a
// link (the characters between a pair are the link's visible text); every other byte is a
// character of the screen font. A word is at most 48 characters; a longer one goes on as the
// next word.
#pragma once

#include <cstddef>
#include <cstdint>

namespace help_layout {

constexpr uint8_t kLineEnd = 13;
constexpr uint8_t kLinkMark = 0x13;
constexpr int kWordBytes = 48;
constexpr int kRowHeight = 10;

struct Word {
  int column, row;
  const uint8_t* text;  // valid during the call
  int length;
  bool link;
};

// Calls `place(word)` for every word in display order, `columns` characters a row and an area
// `area_height` pixels high; `size` bytes of text at most (a text without its 0 ends there).
// True when the whole text was placed, false when the page was full first.
template <typename Place>
bool Lay(const uint8_t* text, size_t size, int columns, int area_height, Place place) {
  size_t at = 0;
  int column = 0, row = 0;
  const auto end_of_text = [&] { return at >= size || text[at] == 0; };
  // A new row: false when the row being left was the last one that fits.
  const auto new_row = [&] {
    if (row * kRowHeight + kRowHeight >= area_height) return false;
    ++row;
    column = 0;
    return true;
  };
  for (;;) {
    uint8_t word[kWordBytes];
    int length = 0;
    bool link = false, line_end = false, text_end = false;
    while (length < kWordBytes) {
      if (end_of_text()) {
        text_end = true;
        break;
      }
      const uint8_t c = text[at++];
      if (c == kLineEnd) {
        line_end = true;
        break;
      }
      if (c == kLinkMark) {
        link = true;
        while (length < kWordBytes && !end_of_text() && text[at] != kLineEnd &&
               text[at] != kLinkMark) {
          word[length++] = text[at++];
        }
        if (!end_of_text() && text[at] == kLinkMark) ++at;
        break;
      }
      word[length++] = c;
      if (c == ' ') break;
    }
    while (!line_end && !text_end && length < kWordBytes && at < size && text[at] == ' ') {
      word[length++] = text[at++];
    }
    if (length > 0) {
      if (column + length >= columns - 1 && !new_row()) return false;
      place(Word{column, row, word, length, link});
      column += length;
    }
    if (line_end && !new_row()) return end_of_text();
    if (text_end || end_of_text()) return true;
  }
}

}  // namespace help_layout
