/*
 * Keeps the program's interface texts in fixed-size slots addressed by number. A constant set of
 * defaults is copied into a writable table, lookups read that table, and replacements overwrite
 * single slots in it. Because lookups hand out pointers into the table itself, a pointer obtained
 * earlier stays valid after a replacement but then reads the new text.
 */
#include "ui/message_table.h"

#include <cstring>

// A text's position is its slot number, counted from 0: "Ok" is 0, "Cancel" 1, "Edit" 2. Inserting
// or removing a line shifts every later slot, and the empty entry holds its place too. Conversions
// such as %lu must match the arguments given when the text is formatted.
constexpr char kBuiltInMessages[kMessageSlots][kMessageSlotBytes] = {
    "Ok",
    "Cancel",
    "Edit",
    "Load",
    "Save",
    "Clear",
    "Invert",
    "Paste",
    "Off",
    "On",
    "Next",
    "Previous",
    "Import",
    "Export",
    "Copy",
    "Yes",
    "No",
    "Can't establish graphics mode.",
    "Can't locate the mouse driver.",
    "Error opening the resource file.",
    "",
    "Set File Type",
    "File..............%s",
    "Packed size.......%lu bytes",
    "Unpacked size.....%lu bytes",
    "Dimensions........%u by %u",
    "Colours...........%s",
    "Creation date.....%s",
    "Creation time.....%s",
    "Get File Information",
    "Infinite",
    "Error reading %s",
    "Do you want to save the",
    "changes to this picture",
    "before %s?",
    "quitting",
    "Do you want to quit?",
    "%lu bytes",
    "Printing...",
    "Hit Esc to abort",
    "Edit colour",
    "Overwrite existing file?",
    "Clipboard image is too small",
    "The clipboard is empty",
    "Set grid size",
    "Horizontal",
    "Vertical",
    "Edit fill",
    "New",
    "Illegal size values",
    "Print",
    "copies",
    "Can't save an untitled file",
    "closing",
    "Clipboard too large to paste",
    "Set scale factor",
    "Anamorphic",
    "Bad value",
    "Area too large",
    "Set Gradient",
    "Minimum:",
    "Maximum:",
    "Magnify",
    "Gallery",
    "Can't create gallery",
    "Damaged gallery",
    "Error reading gallery",
    "Error finding gallery",
    "Empty gallery        ",
    "%u of %u item(s)    ",
    "No image in memory",
    "Nothing to paste",
    "Can't add to gallery",
    "Error removing entry",
    "Nothing to export",
    "Clipboard",
    " Fonts",
    "Empty clipboard    ",
    "Can't load font",
    " Colour",
    ".Left        ",
    ".Centre      ",
    ".Right       ",
    " Tools",
    "Error opening file",
    "Error creating file",
    "Error reading file",
    "Error writing file",
    "Format resource error",
    "Function cancelled",
    "Error allocating memory",
    "Bad mode",
    "Bad preview",
    "Too many colours",
    "Bad device",
    "Bad driver",
    "Bad data",
    "Image too large",
    "Damaged resource file",
    "Area too large",
    "Unknown error",
    "Set brush shape",
    "%s image memory",
    "Error reading HELP resource",
    "Help",
    "Index",
    "Done",
    "processor",
    "F/B",
    "FORE",
    "BACK",
    "Wait...",
    "Hit Esc to abort",
    "%u colours",
    "Red",
    "Green",
    "Blue",
};

namespace {

// The table in use: the built-in texts, then whatever TEXT resources replaced.
struct MessageTable {
  char slots[kMessageSlots][kMessageSlotBytes];
  // Runs at compile time and copies whole slots, zero padding included, so each default arrives
  // with its NUL.
  constexpr MessageTable() : slots{} {
    for (int i = 0; i < kMessageSlots; ++i)
      for (int j = 0; j < kMessageSlotBytes; ++j) slots[i][j] = kBuiltInMessages[i][j];
  }
};

// Filled in before any code runs, so lookups work even during static initialisation; not const,
// because replacements write here.
constinit MessageTable table;

}  // namespace

// An out-of-range slot reads as an empty text.
const char* MessageText(uint16_t slot) { return slot < kMessageSlots ? table.slots[slot] : ""; }

// Copies the text, so the caller keeps ownership of its buffer. A rejected call leaves the slot as
// it was.
void ReplaceMessage(uint16_t slot, const char* text) {
  if (slot >= kMessageSlots || !text) return;
  // The bounded scan never reads past one slot's size, even when the text has no NUL.
  size_t length = strnlen(text, kMessageSlotBytes);
  if (length >= kMessageSlotBytes) return;  // no room for the NUL
  // The extra byte is the NUL. Older characters may remain behind it: "No" over "Cancel" leaves
  // "cel" after the NUL, where string reads do not reach.
  std::memcpy(table.slots[slot], text, length + 1);
}
