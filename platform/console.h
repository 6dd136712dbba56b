// The 80 x 25 text console: cells of a character and an attribute (high nibble background,
// low nibble foreground), a cursor and its shape. The hosts show it: the terminal host draws
// it with curses, headless it lives only in memory. In line mode (the paint program, whose
// only text output is start-up and exit messages) output also goes to standard output as
// plain lines.
#pragma once

#include <cstdint>

namespace console {

constexpr int kColumns = 80;
constexpr int kRows = 25;

struct Cell {
  uint8_t character;
  uint8_t attribute;
};

void SetLineMode(bool lines_to_stdout);

void Clear();                      // blanks in the current attribute, cursor home
void ClearToEndOfLine();           // blanks from the cursor to the row's end; the cursor stays
void GotoXY(int column, int row);  // 1-based, as conio's gotoxy; a row beyond
                                   // kRows parks the cursor below the screen
int WhereX();
int WhereY();
void SetAttribute(uint8_t attribute);
uint8_t Attribute();
void SetCursorShape(uint8_t start_line, uint8_t end_line);  // start > end hides the cursor
void CursorShape(uint8_t* start_line, uint8_t* end_line);   // for the terminal host
void Put(char character);  // at the cursor, with \n, \r handling and scroll
void Puts(const char* text);
void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Key input without echo (conio's getch): DOS direct console input.
int GetKey();

const Cell* Cells();  // kRows * kColumns, row-major
uint64_t ChangeCount();

}  // namespace console
