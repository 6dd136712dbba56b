#include "ui/file_selector.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "resources/format_modules.h"
#include "ui/dialog.h"
#include "ui/input.h"
#include "ui/scroll_bars.h"
#include "ui/window.h"

namespace {

using Item = std::array<char, kSelectorItemBytes>;

constexpr int kMaxDriveLetters = 26;
constexpr int kSavedDirectoryBytes = 81;
// The caller's path is read no further than its 80 bytes. A text that fills them without a NUL
// is longer than any path DOS accepts: its files and directories are not listed.
constexpr size_t kMaxPathRead = kSelectorPathBytes;
constexpr size_t kPathBoxWidth = 35;
constexpr int16_t kListRows = 14;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A path cut as the run-time library's path splitter does: "C:", "\PICS\" and the mask
// "*.PCX" (name and extension together; the selector never changes them).
struct SplitPath {
  std::string drive, directory, mask;
};

SplitPath Split(const std::string& path) {
  SplitPath split;
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':' && IsLetter(path[0])) {
    split.drive = path.substr(0, 2);
    start = 2;
  }
  size_t slash = path.find_last_of('\\');
  if (slash == std::string::npos || slash < start) {
    split.mask = path.substr(start);
  } else {
    split.directory = path.substr(start, slash + 1 - start);
    split.mask = path.substr(slash + 1);
  }
  return split;
}

void AddItem(std::vector<Item>* items, const char* format, const char* text) {
  if (items->size() >= static_cast<size_t>(kSelectorMaxItems)) return;
  Item item{};
  std::snprintf(item.data(), item.size(), format, text);
  items->push_back(item);
}

// Every entry a DOS directory search finds, in the order it finds them.
template <typename Visit>
void Search(const std::string& pattern, uint8_t attributes, Visit visit) {
  dos::FindData found;
  if (!dos::FindFirst(pattern.c_str(), attributes, &found)) return;
  do {
    visit(found);
  } while (dos::FindNext(&found));
}

// The drive test's state, shared with its critical-error handler: whether the handler ran since
// the test began, and the directory to go back to when it does.
struct State {
  bool drive_failed = false;
  char saved_directory[kSavedDirectoryBytes] = "";
};
State state;

// A drive that is not ready: note it, go back to the directory the test started in, and let
// the failing call return its error to the program instead of asking the user.
int DriveTestCriticalError(uint8_t, uint16_t) {
  state.drive_failed = true;
  for (char* c = state.saved_directory; *c; ++c) *c = dos::Upper(*c);
  if (IsLetter(state.saved_directory[0]) && state.saved_directory[1] == ':') {
    dos::SetCurrentDrive(static_cast<uint8_t>(state.saved_directory[0] - 'A'));
  }
  if (state.saved_directory[0]) dos::ChangeDirectory(state.saved_directory);
  return 3;  // fail the call
}

// The selector's window and controls, in chain order.
struct Selector {
  Window window;
  ButtonControl ok, cancel;
  TextBoxControl path_box;
  EditFieldControl name_field;
  ListControl list;
  ScrollBar bar;
  std::string path;               // the current drive, directory and mask
  char shown[kPathBoxWidth + 1];  // what the text box shows: the path's last 35 characters
};

void ShowPath(Selector* s) {
  size_t skip = s->path.size() > kPathBoxWidth ? s->path.size() - kPathBoxWidth : 0;
  std::snprintf(s->shown, sizeof s->shown, "%s", s->path.c_str() + skip);
}

void SetButton(Window* window, ButtonControl* button, const char* label, int16_t left, int16_t top,
               int16_t right, int16_t bottom) {
  SetRect(&button->rect, left, top, right, bottom);
  AddButton(window, button, label, kEnabled);
}

// One listing into the list and its scroll bar.
char* List(Selector* s, const char* drives, FileFilter filter) {
  int16_t count = 0;
  SetBusyPointer();
  char* items = ListDirectory(s->path.c_str(), &count, drives, filter);
  SetArrowPointer();
  s->list.count = count;
  s->list.items = items;
  s->list.top = 0;
  s->bar.value = 0;
  if (count < kListRows + 1) {
    s->bar.maximum = 0;
    s->bar.state = kDisabled;
  } else {
    s->bar.maximum = static_cast<int16_t>(count - kListRows);
    s->bar.state = kEnabled;
  }
  StepScrollBar(&s->bar, 0);
  DrawList(&s->list);
  DrawScrollBar(&s->bar);
  return items;
}

// The mouse wheel scrolls the list as its bar's arrows do, one item per notch.
void WheelOverList(Selector* s, int notches) {
  if (s->bar.state != kEnabled) return;
  const int highest = std::max<int>(s->bar.minimum, s->bar.maximum - 1);
  const int target = std::clamp<int>(s->bar.value + notches, s->bar.minimum, highest);
  if (target == s->bar.value || (notches > 0) != (target > s->bar.value)) return;
  EraseThumb(&s->bar);
  StepScrollBar(&s->bar, static_cast<int16_t>(target - s->bar.value));
  DrawThumb(&s->bar);
  s->list.top = s->bar.value;
  DrawList(&s->list);
}

bool NamesMove(const char* name) { return name[0] == '\\' || name[0] == '['; }

// The dialog loop of one listing, until the user decides. True when the name is a directory or
// drive item to act on, false when the selector is finished.
bool Decide(Selector* s, char* name) {
  for (;;) {
    DialogKeys(&s->window);
    Point point;
    const uint16_t buttons = PollMouse(&point);
    if (WheelNotches() != 0) WheelOverList(s, WheelNotches());
    if (buttons == 0) continue;
    uint16_t flags = HitTest(point, &s->window);
    if (flags & kHitButton) {
      Control* pressed = PressButton(FindButton(&s->window, point));
      if (pressed == &s->cancel.header) {
        name[0] = '\0';
        return false;
      }
      if (pressed == &s->ok.header) return NamesMove(name);
    } else if (flags & kHitVerticalScrollBar) {
      Control* bar = FindScrollBar(&s->window, point);
      TrackScrollBar(bar, point);
      if (bar == &s->bar.header) {
        s->list.top = s->bar.value;
        DrawList(&s->list);
      }
    } else if (flags & kHitList) {
      char remembered[kSelectorNameBytes];
      std::memcpy(remembered, name, kSelectorNameBytes);
      auto* list = As<ListControl>(FindList(&s->window, point));
      if (list) ClickList(list, name, kSelectorNameBytes, nullptr);
      DrawEditField(&s->name_field);
      if (name[0] == '\0' || std::strcmp(name, remembered) != 0) continue;
      return NamesMove(name);
    } else if (flags & kHitEditField) {
      auto* field = As<EditFieldControl>(FindEditField(&s->window, point));
      if (field) {
        ActivateEditField(field);
        DrawEditField(field);
      }
    } else {
      Beep();
    }
  }
}

// "Error reading drive", closed by clicking Ok.
void DriveErrorBox(int16_t x, int16_t y) {
  Window window;
  Rect inner = {static_cast<int16_t>(x + 16), static_cast<int16_t>(y + 8),
                static_cast<int16_t>(x + 240), static_cast<int16_t>(y + 72)};
  if (!OpenWindow(&window, inner, kDialogStyle)) return;
  StaticTextControl text;
  AddStaticText(&window, &text, static_cast<int16_t>(inner.left + 48),
                static_cast<int16_t>(inner.top + 10), "Error reading drive", kEnabled);
  ButtonControl ok;
  SetButton(&window, &ok, "Ok", static_cast<int16_t>(inner.left + 168),
            static_cast<int16_t>(inner.bottom - 25), static_cast<int16_t>(inner.left + 200),
            static_cast<int16_t>(inner.bottom - 10));
  for (;;) {
    Point point;
    if (PollMouse(&point) == 0) continue;
    DialogKeys(&window);
    if (HitTest(point, &window) & kHitButton) {
      if (PressButton(FindButton(&window, point)) == &ok.header) break;
    } else {
      Beep();
    }
  }
  CloseWindow(&window);
}

// The path after choosing a directory or drive item; empty when the move is refused (a drive
// that fails, a path too long for the caller's text).
std::string Move(const std::string& path, const char* item, int16_t x, int16_t y) {
  SplitPath split = Split(path);
  std::string moved;
  if (item[0] == '\\') {
    std::string directory = split.directory;
    if (std::strcmp(item, "\\..") == 0) {
      // \PICS\SUB\ becomes \PICS\, and \PICS\ becomes \.
      // A relative directory (PICS\) goes back to the drive's current one; the root stays.
      size_t end = directory.empty() ? 0 : directory.size() - 1;
      size_t slash = end > 0 ? directory.find_last_of('\\', end - 1) : std::string::npos;
      if (slash != std::string::npos) {
        directory.resize(slash + 1);
      } else if (directory != "\\") {
        directory.clear();
      }
    } else {
      directory += std::string(item + 1) + "\\";
    }
    moved = split.drive + directory + split.mask;
  } else {
    char letter = dos::Upper(item[2]);
    if (!IsLetter(letter) || DriveFails(letter - 'A')) {
      DriveErrorBox(x, y);
      return std::string();
    }
    moved = std::string(1, letter) + ":\\" + split.mask;
  }
  if (moved.size() >= static_cast<size_t>(kSelectorPathBytes)) {
    Beep();
    return std::string();
  }
  return moved;
}

}  // namespace

char* ListDirectory(const char* path, int16_t* count, const char* drives, FileFilter filter) {
  *count = 0;
  std::string text(path, strnlen(path, kMaxPathRead));
  SplitPath split = Split(text);
  std::vector<Item> items;

  if (text.size() < kMaxPathRead) {
    Search(text, 0, [&](const dos::FindData& found) {
      if (!filter || filter(found.name)) AddItem(&items, "%s", found.name);
    });
    // "*." finds only names without an extension: a directory called OLD.DIR is not offered.
    Search(split.drive + split.directory + "*.", dos::kDirectory, [&](const dos::FindData& found) {
      if ((found.attribute & dos::kDirectory) && std::strcmp(found.name, ".") != 0)
        AddItem(&items, "\\%s", found.name);
    });
  }
  size_t letters = drives ? strnlen(drives, kMaxDriveLetters) : 0;
  for (size_t i = 0; i < letters; ++i) {
    char letter[2] = {drives[i], '\0'};
    AddItem(&items, "[ %s ]", letter);
  }
  if (items.empty()) return nullptr;

  // Byte-wise order: digits and letters first, then "[" (drives), then "\" (directories).
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return std::memcmp(a.data(), b.data(), a.size()) < 0;
  });
  auto* block = static_cast<char*>(
      farheap::Allocate(static_cast<uint32_t>(items.size()) * kSelectorItemBytes));
  if (!block) return nullptr;
  for (size_t i = 0; i < items.size(); ++i)
    std::memcpy(block + i * kSelectorItemBytes, items[i].data(), kSelectorItemBytes);
  *count = static_cast<int16_t>(items.size());
  return block;
}

bool DriveFails(int drive) {
  if (drive < 0 || drive >= kMaxDriveLetters) return true;
  dos::CriticalErrorHandler previous = dos::GetCriticalErrorHandler();
  dos::SetCriticalErrorHandler(DriveTestCriticalError);
  state.drive_failed = false;
  if (!dos::GetCwd(state.saved_directory, kSavedDirectoryBytes - 1))
    state.saved_directory[0] = '\0';
  char name[] = "A:\\TEMP.DAT";
  name[0] = static_cast<char>('A' + drive);
  int handle = dos::Open(name, dos::kOpenRead);
  if (handle >= 0) dos::Close(handle);
  dos::SetCriticalErrorHandler(previous);
  return state.drive_failed;
}

uint16_t FileNameFilter(uint16_t key) {
  if (key > 0xFF) return 0;
  char c = dos::Upper(static_cast<char>(key));
  if (IsLetter(c) || IsDigit(c) || c == '.') return static_cast<uint8_t>(c);
  return 0;
}

bool PictureFileFilter(const char* name) {
  const char* dot = std::strchr(name, '.');
  if (!dot) return false;
  for (int i = 0; i < FormatCount(); ++i) {
    const char* extension = g_formats[i].extension;
    size_t length = strnlen(extension, sizeof g_formats[i].extension);
    if (std::strlen(dot + 1) == length && std::memcmp(dot + 1, extension, length) == 0) return true;
  }
  return false;
}

uint8_t SelectFile(char* path, char* name, int16_t x, int16_t y, const char* drives,
                   FileFilter filter) {
  name[0] = '\0';
  Selector s;
  Rect inner = {x, y, static_cast<int16_t>(x + 300), static_cast<int16_t>(y + 180)};
  if (!OpenWindow(&s.window, inner, kDialogStyle)) {
    Beep();
    return 0;
  }
  s.path.assign(path, strnlen(path, kMaxPathRead));
  ShowPath(&s);
  SetButton(&s.window, &s.ok, "Ok", static_cast<int16_t>(x + 168), static_cast<int16_t>(y + 155),
            static_cast<int16_t>(x + 200), static_cast<int16_t>(y + 170));
  SetButton(&s.window, &s.cancel, "Cancel", static_cast<int16_t>(x + 216),
            static_cast<int16_t>(y + 155), static_cast<int16_t>(x + 280),
            static_cast<int16_t>(y + 170));
  AddTextBox(&s.window, &s.path_box, static_cast<int16_t>(x + 8), static_cast<int16_t>(y + 8),
             kPathBoxWidth, s.shown, kEnabled);
  AddEditField(&s.window, &s.name_field, static_cast<int16_t>(x + 184),
               static_cast<int16_t>(y + 35), kSelectorNameBytes, name, FileNameFilter, kEnabled);
  AddList(&s.window, &s.list, static_cast<int16_t>(x + 8), static_cast<int16_t>(y + 34),
          kSelectorItemWidth, kListRows, 0, 0, nullptr);
  const Rect& frame = s.list.frame;
  AddVScrollBar(&s.window, &s.bar, frame.right, frame.top,
                static_cast<int16_t>(frame.bottom - frame.top), 0, 0, 0, kDisabled);

  for (;;) {
    char* items = List(&s, drives, filter);
    bool move = Decide(&s, name);
    s.list.items = nullptr;
    s.list.count = 0;
    farheap::Free(items);
    if (!move) break;
    std::string moved = Move(s.path, name, x, y);
    if (moved.empty()) continue;
    s.path = moved;
    std::memcpy(path, moved.c_str(), moved.size() + 1);
    ShowPath(&s);
    name[0] = '\0';
    s.name_field.cursor = 0;
    DrawTextBox(&s.path_box);
    DrawEditField(&s.name_field);
  }
  CloseWindow(&s.window);
  return static_cast<uint8_t>(name[0]);
}
