/*
 * Runs two modal dialogs: one shows the size, dimensions, colours, date and time of a file the
 * user picks, the other chooses the file type kept in the settings block. The first joins two
 * sources, the driver's information record for the picture's properties and the directory entry
 * for packed size and time stamp, and formats them into text lines before adding the controls.
 * Both dialogs poll keys and mouse in a loop until Ok is pressed. The directory picked in the
 * first is remembered in g_utility_directory, and a file type takes effect as soon as its box is
 * pressed.
 */
#include "documents/get_info.h"

#include <cstdio>
#include <cstring>

#include "documents/format_io.h"
#include "documents/message_format.h"
#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "resources/format_modules.h"
#include "shell/config_block.h"
#include "shell/program_state.h"
#include "ui/alerts.h"
#include "ui/dialog.h"
#include "ui/file_selector.h"
#include "ui/input.h"
#include "ui/message_table.h"
#include "ui/window.h"

namespace {

constexpr int kLineBytes = 2 * kMessageSlotBytes + 16;
constexpr int kInfoLines = 7;

// The limit passed on is fixed at kLineBytes, so out must be a buffer of at least that size.
void Format(char* out, const char* pattern, const char* text) {
  const char* texts[] = {text};
  FormatMessage(out, kLineBytes, pattern, texts, 1);
}

// A dialog with one "Ok" button, run until it is pressed; presses elsewhere beep.
void RunUntilOk(Window* window, ButtonControl* ok) {
  for (;;) {
    DialogKeys(window);
    Point point;
    if (PollMouse(&point) == 0) continue;
    const uint16_t flags = HitTest(point, window);
    if (!(flags & kHitButton)) {
      Beep();
      continue;
    }
    // Buttons are compared by address, so ok must be the control that was added to this window;
    // any other result keeps the loop going.
    if (PressButton(FindButton(window, point)) == &ok->header) return;
  }
}

// Compares at most three characters, ignoring ASCII case, so neither text needs a NUL after the
// third: "gif" equals "GIF", while "ps" differs from "psd".
bool SameExtension(const char* a, const char* b) {
  for (int k = 0; k < 3; ++k) {
    char x = a[k] >= 'a' && a[k] <= 'z' ? static_cast<char>(a[k] - 32) : a[k];
    char y = b[k] >= 'a' && b[k] <= 'z' ? static_cast<char>(b[k] - 32) : b[k];
    if (x != y) return false;
    if (x == '\0') return true;
  }
  return true;
}

}  // namespace

void DosDateText(uint16_t date, char* out, size_t size) {
  static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const unsigned day = date & 0x1F;
  const unsigned month = (date >> 5) & 0x0F;
  const unsigned year = 1980 + (date >> 9);
  const char* name = month >= 1 && month <= 12 ? kMonths[month - 1] : "???";
  std::snprintf(out, size, "%s %u,%4.4u", name, day, year);
}

// Hours are the top five bits and minutes the next six; the low five are ignored. 6DC0h is hour
// 13, minute 46 and prints as "1:46pm".
void DosTimeText(uint16_t time, char* out, size_t size) {
  const unsigned hours = time >> 11;
  const unsigned minutes = (time >> 5) & 0x3F;
  const unsigned shown = hours % 12 == 0 ? 12 : hours % 12;
  const bool pm = hours >= 12 || hours == 0;
  std::snprintf(out, size, "%u:%.2u%s", shown, minutes, pm ? "pm" : "am");
}

bool GetInfo() {
  char path[kSelectorPathBytes];
  char name[kSelectorNameBytes];
  // A result as large as the buffer means the path was cut short, so the selector starts from a
  // plain "*.*" instead.
  if (std::snprintf(path, sizeof path, "%s*.*", g_utility_directory) >= kSelectorPathBytes)
    std::snprintf(path, sizeof path, "*.*");
  if (SelectFile(path, name, 48, 48, g_config.drive_map, PictureFileFilter) == 0) return false;
  const char* last = std::strrchr(path, '\\');
  // Keeps the last backslash, so the name can be appended directly: "C:\PICS\*.*" leaves the 8
  // characters "C:\PICS\". Without a backslash the remembered directory becomes empty.
  const size_t directory_length = last ? static_cast<size_t>(last - path + 1) : 0;
  std::snprintf(g_utility_directory, kDirectorySize, "%.*s", static_cast<int>(directory_length),
                path);
  char full[kPathBytes];
  std::snprintf(full, sizeof full, "%s%s", g_utility_directory, name);

  // Looked up before the window opens, so an unknown extension ends with a beep and nothing to
  // close.
  const TsyeFormatDriver* driver = DriverForFileName(g_resource_file, full);
  if (!driver) {
    Beep();
    return false;
  }
  Window window;
  const Rect inner = {48, 48, 340, 188};
  if (!OpenWindow(&window, inner, kDialogStyle)) {
    Beep();
    return false;
  }
  WindowCloser closer(&window);
  uint8_t info[kTsyeInfoRecordSize] = {};
  const uint16_t result = driver->information(info, full);

  const int16_t left = inner.left + 8;
  char lines[kInfoLines][kLineBytes] = {};
  // One control more than there are lines; the last one holds the heading.
  StaticTextControl texts[kInfoLines + 1];
  // On a driver error the dialog still opens and waits for Ok, with just the error line in it, and
  // GetInfo then returns false.
  if (result != 0) {
    Format(lines[0], MessageText(kMsgErrorReadingName), name);
    AddStaticText(&window, &texts[0], left, inner.top + 30, lines[0], kEnabled);
    Beep();
  } else {
    dos::FindData entry = {};
    if (!dos::FindFirst(full, 0, &entry)) entry = {};
    dos::FindClose(&entry);
    char number[24];
    char second[24];
    std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(entry.size));
    Format(lines[1], MessageText(kMsgInfoPackedSize), number);
    std::snprintf(number, sizeof number, "%lu",
                  static_cast<unsigned long>(InfoLong(info, kTsyeInfoUnpackedSize)));
    Format(lines[2], MessageText(kMsgInfoUnpackedSize), number);
    std::snprintf(number, sizeof number, "%u", InfoWord(info, kTsyeInfoWidth));
    std::snprintf(second, sizeof second, "%u", InfoWord(info, kTsyeInfoHeight));
    const char* dimensions[] = {number, second};
    FormatMessage(lines[3], kLineBytes, MessageText(kMsgInfoDimensions), dimensions, 2);
    const uint16_t bits = InfoWord(info, kTsyeInfoBitsPerPixel);
    // Besides choosing the wording, this keeps the shift below 32 bits, the least width an
    // unsigned long has. A depth of 8 shows 256.
    if (bits == 24 || bits >= 32) {
      Format(lines[4], MessageText(kMsgInfoColours), MessageText(kMsgInfinite));
    } else {
      std::snprintf(number, sizeof number, "%lu", 1ul << bits);
      Format(lines[4], MessageText(kMsgInfoColours), number);
    }
    Format(lines[0], MessageText(kMsgInfoFile), name);
    // number can be reused for each line because Format has already written its text into the
    // line.
    DosDateText(entry.date, number, sizeof number);
    Format(lines[5], MessageText(kMsgInfoCreationDate), number);
    DosTimeText(entry.time, number, sizeof number);
    Format(lines[6], MessageText(kMsgInfoCreationTime), number);
    AddStaticText(&window, &texts[kInfoLines], left, inner.top + 8,
                  MessageText(kMsgGetFileInformation), kEnabled);
    for (int i = 0; i < kInfoLines; ++i)
      AddStaticText(&window, &texts[i], left, static_cast<int16_t>(inner.top + 26 + 10 * i),
                    lines[i], kEnabled);
  }
  // The seven lines start 26 below the window's top and stand 10 apart, the last at 86; the frame
  // runs from 22 to 98 and encloses them.
  DrawSunkenFrame(static_cast<int16_t>(inner.left + 4), static_cast<int16_t>(inner.top + 22),
                  static_cast<int16_t>(inner.right - 4),
                  static_cast<int16_t>(inner.top + 28 + 10 * kInfoLines));
  ButtonControl ok;
  SetButtonRect(&ok.rect, MessageText(kMsgOk), left, static_cast<int16_t>(inner.bottom - 23));
  AddButton(&window, &ok, MessageText(kMsgOk), kEnabled);
  RunUntilOk(&window, &ok);
  return result == 0;
}

bool SetFileType() {
  const int count = FormatCount();
  // Asks for at least one control even with no formats. Declared before the window, so the
  // controls are still allocated when closer is destroyed.
  farheap::Owned<CheckBoxControl> buttons(static_cast<uint32_t>(count > 0 ? count : 1));
  if (!buttons) {
    ShowError(kTsyeNoMemory);
    return false;
  }
  Window window;
  // Grows by 20 for each format, the spacing of the boxes: 8 formats put the bottom edge at 280.
  const Rect inner = {48, 56, 300, static_cast<int16_t>(120 + 20 * count)};
  if (!OpenWindow(&window, inner, kDialogStyle)) {
    Beep();
    return false;
  }
  WindowCloser closer(&window);
  const int16_t left = inner.left + 8;
  StaticTextControl title;
  AddStaticText(&window, &title, left, inner.top + 10, MessageText(kMsgSetFileType), kEnabled);
  ButtonControl ok;
  SetButtonRect(&ok.rect, MessageText(kMsgOk), left, static_cast<int16_t>(inner.bottom - 23));
  AddButton(&window, &ok, MessageText(kMsgOk), kEnabled);
  DrawSunkenFrame(left, static_cast<int16_t>(inner.top + 24), static_cast<int16_t>(inner.right - 8),
                  static_cast<int16_t>(inner.top + 32 + 20 * count));
  // With no matching extension the first box is shown checked, but the setting itself stays as it
  // was until a box is pressed.
  int current = 0;
  for (int i = 0; i < count; ++i) {
    if (SameExtension(g_formats[i].extension, g_config.file_type)) {
      current = i;
      break;
    }
  }
  // Box i stands for g_formats[i]; the press handling below relies on this shared index.
  for (int i = 0; i < count; ++i)
    AddCheckBox(&window, &buttons[i], inner.left + 24,
                static_cast<int16_t>(inner.top + 32 + 20 * i), g_formats[i].name,
                i == current ? 0xFF : 0, kEnabled);

  for (;;) {
    DialogKeys(&window);
    Point point;
    if (PollMouse(&point) == 0) continue;
    const uint16_t flags = HitTest(point, &window);
    if (flags & kHitButton) {
      if (PressButton(FindButton(&window, point)) == &ok.header) break;
    } else if (flags & kHitCheckBox) {
      auto* box = As<CheckBoxControl>(FindCheckBox(&window, point));
      if (!box) continue;
      PressCheckBox(box);
      // Subtracting the array's start turns the pressed control into its format index, which works
      // because the boxes lie in one array.
      const int chosen = static_cast<int>(box - buttons.get());
      // The boxes act as a single choice: the old one is cleared and redrawn before the new one is
      // marked. Pressing the current box skips this but still stores its extension below.
      if (chosen != current) {
        buttons[current].checked = 0;
        DrawCheckBox(&buttons[current]);
        buttons[chosen].checked = 0xFF;
        DrawCheckBox(&buttons[chosen]);
        current = chosen;
      }
      // Clears the whole field first, so nothing of the previous extension stays behind the three
      // bytes copied. The loop has no cancel: Ok just ends it.
      std::memset(g_config.file_type, 0, sizeof g_config.file_type);
      std::memcpy(g_config.file_type, g_formats[chosen].extension, 3);
    } else {
      Beep();
    }
  }
  return true;
}
