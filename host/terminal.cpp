// The terminal front end of the configurator: the text console drawn with curses, the
// terminal's keys typed into the BIOS buffer.
//
// The 16 PC colours go to curses colours as far as the terminal has them: with 16 colours
// exactly; with 8, bright foregrounds become bold; without colour, a non-black background
// becomes reverse video. Code page 437 is shown as the Unicode characters of its glyphs (box
// drawing, arrows, the ROM's pictures) when the locale speaks UTF-8, and with the terminal's
// line-drawing set and ASCII otherwise; characters typed beyond ASCII arrive as their code
// page 437 codes. A terminal smaller than the 80 x 25 screen is told so instead of showing part
// of it; keys still reach the program meanwhile.
#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/front_ends.h"
#include "host/keys.h"
#include "platform/code_page_437.h"
#include "platform/console.h"
#include "platform/host_link.h"
#include "platform/keyboard.h"

namespace front_ends {
namespace {

constexpr int kIdleTimeoutMs = 15;
constexpr int kEmptyPollsBeforeTimeout = 8;

enum class Colours { kNone, kEight, kSixteen };

struct Terminal {
  SCREEN* screen = nullptr;
  Colours colours = Colours::kNone;
  bool unicode = false;  // the locale's characters are UTF-8
  uint64_t shown_changes = 0;
  bool redraw = true;
  int empty_polls = 0;
};

Terminal term;

// PC colour (blue in bit 0, green 1, red 2) to the curses colour number.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Colour pair numbers: background times the number of foregrounds plus the foreground, so 64
// pairs for 8 colours (what terminals of 8 colours offer) and 128 for 16. Pair 0, black on
// black, is the terminal's own and never defined: such a cell shows only its background and is
// drawn as a blank in the terminal's colours.
int ForegroundCount() { return term.colours == Colours::kSixteen ? 16 : 8; }

short PairNumber(int background, int foreground) {
  return static_cast<short>(background * ForegroundCount() + foreground);
}

short CursesForeground(int foreground) {
  return static_cast<short>(kCursesColour[foreground & 7] + (foreground & 8));
}

void SetUpColours() {
  term.colours = Colours::kNone;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 8 * 16) {
    term.colours = Colours::kSixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
    term.colours = Colours::kEight;
  } else {
    return;
  }
  for (int background = 0; background < 8; ++background)
    for (int foreground = 0; foreground < ForegroundCount(); ++foreground)
      if (PairNumber(background, foreground) != 0)
        init_pair(PairNumber(background, foreground), CursesForeground(foreground),
                  kCursesColour[background]);
}

// The curses attribute of a PC attribute; `blank` is set when the cell's character cannot be
// seen (its colour is the background's).
attr_t AttributeOf(uint8_t attribute, bool* blank) {
  int foreground = attribute & 15;
  int background = (attribute >> 4) & 7;
  switch (term.colours) {
    case Colours::kSixteen:
      *blank = foreground == background;
      return COLOR_PAIR(PairNumber(background, foreground));
    case Colours::kEight: {
      // Bright foregrounds are bold, which most terminals show brighter.
      attr_t bold = foreground & 8 ? A_BOLD : A_NORMAL;
      *blank = foreground == background;
      return COLOR_PAIR(PairNumber(background, foreground & 7)) | bold;
    }
    case Colours::kNone:
      break;
  }
  *blank = false;
  attr_t plain = A_NORMAL;
  if (background != 0) plain |= A_REVERSE;
  if (foreground & 8) plain |= A_BOLD;
  return plain;
}

chtype GlyphOf(uint8_t character) {
  if (character >= 0x20 && character < 0x7F) return character;
  switch (character) {
    case 0x00:
      return ' ';
    case 0x10:
    case 0x1A:
      return ACS_RARROW;
    case 0x11:
    case 0x1B:
      return ACS_LARROW;
    case 0x12:
    case 0x17:
    case 0x18:
    case 0x1E:
      return ACS_UARROW;
    case 0x19:
    case 0x1F:
      return ACS_DARROW;
    case 0x04:
      return ACS_DIAMOND;
    case 0x07:
    case 0x09:
    case 0xF9:
    case 0xFA:
      return ACS_BULLET;
    case 0xB0:
      return ACS_BOARD;
    case 0xB1:
    case 0xB2:
      return ACS_CKBOARD;
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      return ACS_BLOCK;
    case 0xB3:
    case 0xBA:
      return ACS_VLINE;
    case 0xC4:
    case 0xCD:
      return ACS_HLINE;
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6:
      return ACS_ULCORNER;
    case 0xBF:
    case 0xBB:
    case 0xB7:
    case 0xB8:
      return ACS_URCORNER;
    case 0xC0:
    case 0xC8:
    case 0xD3:
    case 0xD4:
      return ACS_LLCORNER;
    case 0xD9:
    case 0xBC:
    case 0xBD:
    case 0xBE:
      return ACS_LRCORNER;
    case 0xC3:
    case 0xCC:
    case 0xC6:
    case 0xC7:
      return ACS_LTEE;
    case 0xB4:
    case 0xB9:
    case 0xB5:
    case 0xB6:
      return ACS_RTEE;
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
      return ACS_TTEE;
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
      return ACS_BTEE;
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8:
      return ACS_PLUS;
    case 0xF0:
      return '=';
    case 0xF1:
      return ACS_PLMINUS;
    case 0xF2:
      return ACS_GEQUAL;
    case 0xF3:
      return ACS_LEQUAL;
    case 0xF8:
      return ACS_DEGREE;
    case 0xE3:
      return ACS_PI;
    case 0x9C:
      return ACS_STERLING;
    default:
      return '?';
  }
}

void PutCell(int row, int column, const console::Cell& cell) {
  bool blank = false;
  attr_t attribute = AttributeOf(cell.attribute, &blank);
  uint8_t character = blank ? ' ' : cell.character;
  if (!term.unicode) {
    mvaddch(row, column, GlyphOf(character) | attribute);
    return;
  }
  wchar_t text[2] = {static_cast<wchar_t>(character == 0 ? ' ' : cp437::kUnicode[character]), 0};
  cchar_t wide;
  setcchar(&wide, text, attribute, static_cast<short>(PAIR_NUMBER(attribute)), nullptr);
  // Writing the terminal's last cell cannot move the cursor on, which curses reports as an
  // error although the cell is drawn.
  mvadd_wch(row, column, &wide);
}

// Instead of a part of the screen: what the terminal lacks.
void DrawTooSmall() {
  erase();
  char line[2][96];
  std::snprintf(line[0], sizeof line[0], "The configurator needs a terminal of %d x %d;",
                console::kColumns, console::kRows);
  std::snprintf(line[1], sizeof line[1], "this one is %d x %d. Please make it larger.", COLS,
                LINES);
  for (int i = 0; i < 2; ++i) {
    int length = static_cast<int>(std::strlen(line[i]));
    int column = COLS > length ? (COLS - length) / 2 : 0;
    int row = LINES / 2 - 1 + i;
    if (row >= 0 && row < LINES) mvaddnstr(row, column, line[i], COLS - column);
  }
  curs_set(0);
}

void Draw() {
  uint64_t changes = console::ChangeCount();
  if (!term.redraw && changes == term.shown_changes) return;
  if (term.redraw) clearok(stdscr, TRUE);
  if (LINES < console::kRows || COLS < console::kColumns) {
    DrawTooSmall();
  } else {
    const console::Cell* cells = console::Cells();
    for (int row = 0; row < console::kRows; ++row)
      for (int column = 0; column < console::kColumns; ++column)
        PutCell(row, column, cells[row * console::kColumns + column]);
    uint8_t start = 0, end = 0;
    console::CursorShape(&start, &end);
    int row = console::WhereY() - 1, column = console::WhereX() - 1;
    if (start > end || row >= console::kRows || column >= console::kColumns) {
      curs_set(0);
    } else {
      curs_set(end - start >= 3 ? 2 : 1);
      move(row, column);
    }
  }
  refresh();
  term.shown_changes = changes;
  term.redraw = false;
}

void Push(host_keys::Key key, char character, host_keys::Modifiers modifiers) {
  uint16_t code = host_keys::Translate(key, character, modifiers);
  if (code != 0) keyboard::HostPushKey(code);  // a full buffer loses the key, as on the PC
}

// Keys beyond curses's own names, by their terminfo names: kLFT5 is Ctrl+Left, kLFT3
// Alt+Left, kLFT2 Shift+Left and so on.
bool PushNamedKey(int code) {
  using host_keys::Key;
  const char* name = keyname(code);
  if (!name || name[0] != 'k') return false;
  struct Named {
    const char* stem;
    Key key;
  };
  static constexpr Named kStems[] = {
      {"kLFT", Key::kLeft}, {"kRIT", Key::kRight}, {"kUP", Key::kUp},    {"kDN", Key::kDown},
      {"kHOM", Key::kHome}, {"kEND", Key::kEnd},   {"kPRV", Key::kPgUp}, {"kNXT", Key::kPgDn},
      {"kIC", Key::kIns},   {"kDC", Key::kDel},
  };
  for (const Named& stem : kStems) {
    size_t length = std::strlen(stem.stem);
    if (std::strncmp(name, stem.stem, length) != 0) continue;
    if (name[length] < '2' || name[length] > '8' || name[length + 1] != '\0') return false;
    // xterm's modifier number minus one: bit 0 Shift, bit 1 Alt, bit 2 Ctrl.
    int bits = name[length] - '1';
    host_keys::Modifiers modifiers;
    modifiers.shift = bits & 1;
    modifiers.alt = bits & 2;
    modifiers.ctrl = bits & 4;
    Push(stem.key, 0, modifiers);
    return true;
  }
  return false;
}

void TakeKey(int code) {
  using host_keys::Key;
  host_keys::Modifiers none;
  host_keys::Modifiers shift;
  shift.shift = true;
  if (code >= KEY_F(1) && code <= KEY_F(10)) {
    Push(static_cast<Key>(static_cast<int>(Key::kF1) + code - KEY_F(1)), 0, none);
    return;
  }
  // Many terminals send Shift+F1..F10 as F13..F22.
  if (code >= KEY_F(13) && code <= KEY_F(22)) {
    Push(static_cast<Key>(static_cast<int>(Key::kF1) + code - KEY_F(13)), 0, shift);
    return;
  }
  switch (code) {
    case KEY_UP:
      Push(Key::kUp, 0, none);
      return;
    case KEY_DOWN:
      Push(Key::kDown, 0, none);
      return;
    case KEY_LEFT:
      Push(Key::kLeft, 0, none);
      return;
    case KEY_RIGHT:
      Push(Key::kRight, 0, none);
      return;
    case KEY_HOME:
    case KEY_A1:
      Push(Key::kHome, 0, none);
      return;
    case KEY_END:
    case KEY_C1:
      Push(Key::kEnd, 0, none);
      return;
    case KEY_PPAGE:
    case KEY_A3:
      Push(Key::kPgUp, 0, none);
      return;
    case KEY_NPAGE:
    case KEY_C3:
      Push(Key::kPgDn, 0, none);
      return;
    case KEY_IC:
      Push(Key::kIns, 0, none);
      return;
    case KEY_DC:
      Push(Key::kDel, 0, none);
      return;
    case KEY_SLEFT:
      Push(Key::kLeft, 0, shift);
      return;
    case KEY_SRIGHT:
      Push(Key::kRight, 0, shift);
      return;
    case KEY_BTAB:
      Push(Key::kTab, 0, shift);
      return;
    case KEY_BACKSPACE:
    case 127:
    case 8:
      Push(Key::kBackspace, 0, none);
      return;
    case KEY_ENTER:
    case '\r':
    case '\n':
      Push(Key::kEnter, 0, none);
      return;
    case '\t':
      Push(Key::kTab, 0, none);
      return;
    case ' ':
      Push(Key::kSpace, ' ', none);
      return;
    case KEY_RESIZE:
      term.redraw = true;
      return;
    case 27: {
      // Esc alone, or Esc then a character: the terminal's way of sending Alt+character.
      nodelay(stdscr, TRUE);
      wint_t next = 0;
      int result = get_wch(&next);
      if (result == OK && next >= 0x21 && next < 0x7F &&
          host_keys::IsTypable(static_cast<char>(next))) {
        host_keys::Modifiers alt;
        alt.alt = true;
        Push(Key::kCharacter, static_cast<char>(next), alt);
      } else {
        if (result == OK) unget_wch(static_cast<wchar_t>(next));
        if (result == KEY_CODE_YES) ungetch(static_cast<int>(next));
        Push(Key::kEsc, 0, none);
      }
      return;
    }
    default:
      break;
  }
  if (code >= 1 && code <= 26) {
    host_keys::Modifiers ctrl;
    ctrl.ctrl = true;
    Push(Key::kCharacter, static_cast<char>('a' + code - 1), ctrl);
    return;
  }
  if (code >= 0x21 && code < 0x7F) {
    if (host_keys::IsTypable(static_cast<char>(code)))
      Push(Key::kCharacter, static_cast<char>(code), none);
    return;
  }
  if (code >= KEY_MIN) PushNamedKey(code);
}

// A key as curses reads it: function keys and ASCII go through TakeKey; a character beyond
// ASCII is typed as its code page 437 code, as the PC's Alt and numeric-pad entry types it
// (scan code 0 and the character); one the code page lacks is dropped.
void TakeInput(int result, wint_t character) {
  if (result == KEY_CODE_YES || character < 0x80) {
    TakeKey(static_cast<int>(character));
    return;
  }
  int code = cp437::FromUnicode(static_cast<uint32_t>(character));
  if (code >= 0x80) keyboard::HostPushKey(static_cast<uint16_t>(code));
}

// Reads every key the terminal has; waits up to `timeout_ms` for the first one.
bool ReadKeys(int timeout_ms) {
  timeout(timeout_ms);
  wint_t character = 0;
  int result = get_wch(&character);
  if (result == ERR) return false;
  for (;;) {
    TakeInput(result, character);
    nodelay(stdscr, TRUE);
    result = get_wch(&character);
    if (result == ERR) return true;
  }
}

void Poll() {
  Draw();
  int timeout_ms = term.empty_polls >= kEmptyPollsBeforeTimeout ? kIdleTimeoutMs : 0;
  if (ReadKeys(timeout_ms)) {
    term.empty_polls = 0;
  } else {
    ++term.empty_polls;
  }
}

void Wait(uint32_t milliseconds) {
  uint64_t until = RealMs() + milliseconds;
  for (;;) {
    Draw();
    uint64_t now = RealMs();
    if (now >= until) break;
    uint64_t left = until - now;
    ReadKeys(static_cast<int>(left < 50 ? left : 50));
  }
}

uint64_t Now() { return RealMs(); }

void Tone(uint32_t frequency_hz) {
  if (frequency_hz != 0) beep();
}

bool OpenScreen() { return false; }
void CloseScreen() {}
void PointerMoved(int16_t, int16_t) {}

// Killed from outside: give the terminal back before going.
void RestoreAndDie(int signal_number) {
  endwin();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

const HostOps kTerminalOps = {Poll, Wait, Now, Tone, OpenScreen, CloseScreen, PointerMoved};

}  // namespace

bool StartTerminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr,
                 "The configurator needs a terminal (or TSYE_VIDEO=headless with an input "
                 "script in TSYE_SCRIPT).\n");
    return false;
  }
  // Only the character type follows the user's locale, for the line-drawing characters;
  // number formatting stays as the program expects it.
  std::setlocale(LC_CTYPE, "");
  term.unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  term.screen = newterm(nullptr, stdout, stdin);
  if (!term.screen) {
    std::fprintf(stderr, "The terminal (TERM=%s) cannot be used.\n",
                 std::getenv("TERM") ? std::getenv("TERM") : "");
    return false;
  }
  set_term(term.screen);
  std::signal(SIGTERM, RestoreAndDie);
  std::signal(SIGHUP, RestoreAndDie);
  // Raw: Ctrl+C and the other control keys are keys of the PC, not signals.
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  SetUpColours();
  term.redraw = true;
  term.empty_polls = 0;
  InstallHost(&kTerminalOps);
  Draw();
  return true;
}

void StopTerminal() {
  if (!term.screen) return;
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGHUP, SIG_DFL);
  curs_set(1);
  endwin();
  delscreen(term.screen);
  term.screen = nullptr;
}

}  // namespace front_ends
