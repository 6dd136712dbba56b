// The pieces every page draws: the title bar, the status bar, the parked cursor, key input.
#include "installer/installer.h"
#include "platform/console.h"

namespace installer {

int ReadKey() {
  int key = console::GetKey();
  if (key == 0) key = console::GetKey() << 8;
  return key;
}

void ShowTitle(const char* program_name, const char* page_name) {
  console::GotoXY(1, 1);
  console::SetAttribute(kHighlight);
  console::Printf("   %s installer version %d.%d", program_name, 1, 0);
  console::ClearToEndOfLine();  // the bar spans the screen
  if (page_name) {
    console::GotoXY(60, 1);
    console::Puts(page_name);
  }
  console::SetAttribute(kNormal);
}

void ShowStatus(const char* text) {
  console::GotoXY(1, console::kRows);
  console::SetAttribute(kHighlight);
  console::Puts(text);
  console::ClearToEndOfLine();
  console::SetAttribute(kNormal);
  ParkCursor();
}

void ParkCursor() { console::GotoXY(1, console::kRows + 1); }

void ShowErrorAndWait(const char* text) {
  ShowStatus(text);
  console::Put('\a');
  ReadKey();
}

}  // namespace installer
