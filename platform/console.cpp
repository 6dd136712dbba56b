// The text console as the console routines of a DOS compiler drive it: output goes straight
// into the 80 x 25 cells at the cursor in the current attribute, a carriage return goes to
// column 1, a line feed one row down (without a carriage return), the screen scrolls up when
// output runs past the last row, backspace moves left without erasing and the bell sounds
// the speaker. Every other byte, control characters included, is a glyph of code page 437.
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/keyboard.h"
#include "platform/timer.h"

namespace console {
namespace {

// The BIOS bell: the speaker at 896 Hz for about a quarter of a second.
constexpr uint32_t kBellHz = 896;
constexpr uint32_t kBellMs = 250;

struct State {
  Cell cells[kRows * kColumns];
  int column = 1;  // 1-based; a row beyond kRows parks the cursor below the screen
  int row = 1;
  uint8_t attribute = 0x07;
  uint8_t cursor_start = 6, cursor_end = 7;
  bool line_mode = false;
  uint64_t changes = 0;

  State() {
    for (Cell& cell : cells) cell = {' ', 0x07};
  }
};

State state;

void Changed() { ++state.changes; }

void ScrollUp() {
  std::memmove(state.cells, state.cells + kColumns, sizeof(Cell) * kColumns * (kRows - 1));
  for (int column = 0; column < kColumns; ++column)
    state.cells[(kRows - 1) * kColumns + column] = {' ', state.attribute};
}

void LineFeed() {
  ++state.row;
  if (state.row > kRows) {
    ScrollUp();
    state.row = kRows;
  }
}

// Line mode: what a user sees of the paint program's text output is plain lines, so only
// printable ASCII, tabs and line ends go to standard output.
void EchoToStdout(char character) {
  unsigned char byte = static_cast<unsigned char>(character);
  if (byte == '\n') {
    std::fputc('\n', stdout);
    std::fflush(stdout);
  } else if (byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
    std::fputc(byte, stdout);
  }
}

}  // namespace

void SetLineMode(bool lines_to_stdout) {
  if (state.line_mode && !lines_to_stdout) std::fflush(stdout);
  state.line_mode = lines_to_stdout;
}

void Clear() {
  for (Cell& cell : state.cells) cell = {' ', state.attribute};
  state.column = 1;
  state.row = 1;
  Changed();
}

void ClearToEndOfLine() {
  if (state.row > kRows) return;
  Cell* row = state.cells + (state.row - 1) * kColumns;
  for (int column = state.column - 1; column < kColumns; ++column)
    row[column] = {' ', state.attribute};
  Changed();
}

void GotoXY(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > 255) return;
  state.column = column;
  state.row = row;
  Changed();
}

int WhereX() { return state.column; }
int WhereY() { return state.row; }

void SetAttribute(uint8_t attribute) { state.attribute = attribute; }
uint8_t Attribute() { return state.attribute; }

void SetCursorShape(uint8_t start_line, uint8_t end_line) {
  state.cursor_start = start_line;
  state.cursor_end = end_line;
  Changed();
}

void CursorShape(uint8_t* start_line, uint8_t* end_line) {
  *start_line = state.cursor_start;
  *end_line = state.cursor_end;
}

void Put(char character) {
  if (state.line_mode) EchoToStdout(character);
  switch (character) {
    case '\a':
      timer::Sound(kBellHz);
      timer::Delay(kBellMs);
      timer::NoSound();
      return;
    case '\b':
      if (state.column > 1) --state.column;
      break;
    case '\r':
      state.column = 1;
      break;
    case '\n':
      if (state.row > kRows) state.row = kRows;
      LineFeed();
      break;
    default:
      // Output while the cursor is parked below the screen appears on the last row, after
      // the screen has moved up to make room, as with a line feed at the bottom.
      if (state.row > kRows) {
        ScrollUp();
        state.row = kRows;
      }
      state.cells[(state.row - 1) * kColumns + (state.column - 1)] = {
          static_cast<uint8_t>(character), state.attribute};
      if (++state.column > kColumns) {
        state.column = 1;
        LineFeed();
      }
      break;
  }
  Changed();
}

void Puts(const char* text) {
  while (*text) Put(*text++);
}

void Printf(const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof small) {
    for (int i = 0; i < length; ++i) Put(small[i]);
    return;
  }
  // Longer than the screen can even hold, but print it all: a scrolled console shows the end.
  std::vector<char> large(static_cast<size_t>(length) + 1);
  va_start(args, format);
  std::vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  for (int i = 0; i < length; ++i) Put(large[i]);
}

int GetKey() { return keyboard::DirectConsoleInput(); }

const Cell* Cells() { return state.cells; }

uint64_t ChangeCount() { return state.changes; }

}  // namespace console
