// The settings page: every editable field of the block with its label, its value and its
// Enter action (a toggle, a step through a set of values, or the line editor).
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "installer/installer.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/little_endian.h"

namespace installer {
namespace {

// Draws a table of settings, one per screen row, and lets the user change them one at a time. Each
// kFields entry ties a label to a byte offset in the installer's block and to a Kind, which picks
// how ShowValue prints it and how Enter changes it. RunSettingsPage owns the key loop: it moves
// the highlight itself and passes Enter on, and kinds that need typing go further to Edit. Changes
// go straight into the block, and the row is then redrawn from it, so the screen shows what is
// stored and not what was typed.
constexpr int kLabelColumn = 4;
constexpr int kValueColumn = 31;  // the blank before the value; values start one further
// Field i sits on row kFirstRow + i, so the 20 fields take rows 3 to 22, below the title on row 1
// and above the status bar on row 25.
constexpr int kFirstRow = 3;
// A value never reaches the last column, so that printing it never moves to the next row.
constexpr int kLongestValue = console::kColumns - kValueColumn;  // columns 31 to 79

constexpr const char kPrinterNames[9][24] = {
    "LaserJet 75 DPI   ", "LaserJet 100 DPI  ", "LaserJet 150 DPI  ",
    "LaserJet 300 DPI  ", "PostScript 75 DPI ", "PostScript 100 DPI",
    "PostScript 150 DPI", "PostScript 300 DPI", "Dot matrix        "};
constexpr const char* kPorts[] = {"LPT1", "LPT2", "LPT3"};
constexpr const char* kStartupFunctions[] = {" NONE  ", " NEW   ", " OPEN  ", " ABOUT "};
constexpr const char* kMenuTypes[] = {" PULL DOWN ", " DROP DOWN "};   // 1, 2
constexpr const char* kImageMemories[] = {" DOS ", " XMS ", " EMS "};  // 1, 2, 3

// Adding a kind means handling it in both ShowValue and Enter; a kind Enter does not know falls
// through to Edit, which ignores those it cannot edit.
enum class Kind {
  kNamedSet,    // a value from `first` on, shown by name, stepped with wrap-around
  kBit,         // one bit, " YES " or " NO  "
  kFullScreen,  // 0 or FFFFh
  kNumber,      // edited; stored when inside [lowest, highest]
  kText,        // edited; upper-cased; empty input keeps the old text
  kPath,        // edited; upper-cased; a backslash appended
};

// One row of the page. Only the members its kind uses are set; the rest keep their defaults, which
// is why the helpers below build the entries.
struct Field {
  // Labels are padded on the left to 27 characters: from column 4 they end at column 30, right
  // before kValueColumn.
  const char* label;
  size_t offset;
  Kind kind;
  // kNamedSet: the names, what goes before them, their count and the value of the first. kBit: the
  // mask, and whether a set bit means YES. kNumber: the limits. kText, kPath: the longest input and
  // field size.
  const char* const* names = nullptr;
  const char* name_prefix = "";
  int count = 0;
  int first = 0;
  uint16_t mask = 0;
  bool yes_when_set = false;
  unsigned lowest = 0, highest = 0;
  int longest = 0;
  int field_size = 0;
};

// NamedSet wants an array of pointers, which the two-dimensional kPrinterNames is not, so this
// list points at its rows.
const char* const kPrinterNameList[] = {kPrinterNames[0], kPrinterNames[1], kPrinterNames[2],
                                        kPrinterNames[3], kPrinterNames[4], kPrinterNames[5],
                                        kPrinterNames[6], kPrinterNames[7], kPrinterNames[8]};

// The names must be in value order without gaps, since a value is turned into a name by
// subtracting `first`: with first 1, value 2 shows names[1].
Field NamedSet(const char* label, size_t offset, const char* const* names, int count, int first,
               const char* name_prefix = "") {
  Field field{label, offset, Kind::kNamedSet};
  field.names = names;
  field.name_prefix = name_prefix;
  field.count = count;
  field.first = first;
  return field;
}
Field Bit(const char* label, size_t offset, uint16_t mask, bool yes_when_set) {
  Field field{label, offset, Kind::kBit};
  field.mask = mask;
  field.yes_when_set = yes_when_set;
  return field;
}
Field Number(const char* label, size_t offset, unsigned lowest, unsigned highest) {
  Field field{label, offset, Kind::kNumber};
  field.lowest = lowest;
  field.highest = highest;
  // Five digits are enough for 65535, the largest value a 16-bit word holds.
  field.longest = 5;
  return field;
}
// `longest` must stay below `field_size` to leave room for the NUL, and for kPath also for the
// backslash Edit may append: 48 + 1 + 1 fits in 81.
Field Text(const char* label, size_t offset, Kind kind, int longest, int field_size) {
  Field field{label, offset, kind};
  field.longest = longest;
  field.field_size = field_size;
  return field;
}

// In screen order, from row 3 on.
const Field kFields[] = {
    NamedSet("           Default printer:", offsetof(ConfigBlock, default_printer),
             kPrinterNameList, 9, 0, " "),
    NamedSet("              Printer port:", offsetof(ConfigBlock, printer_port), kPorts, 3, 0),
    Number("         Default new width:", offsetof(ConfigBlock, new_width), 32, 32759),
    Number("         Default new depth:", offsetof(ConfigBlock, new_depth), 32, 32759),
    Bit("          Macbinary header:", offsetof(ConfigBlock, macbinary_option), 0x0002, false),
    Bit("    Compress IFF/LBM files:", offsetof(ConfigBlock, iff_option), 0x0001, false),
    Bit("       Compress TIFF files:", offsetof(ConfigBlock, tiff_option), 0x0010, false),
    Bit("      Create GIF 87a files:", offsetof(ConfigBlock, gif_option), 0x1000, true),
    Field{"    Default to full screen:", offsetof(ConfigBlock, full_screen), Kind::kFullScreen},
    NamedSet("          Startup function:", offsetof(ConfigBlock, startup_function),
             kStartupFunctions, 4, 0),
    Text("         Default file type:", offsetof(ConfigBlock, file_type), Kind::kText, 3, 4),
    Text(" File type for save screen:", offsetof(ConfigBlock, screen_save_type), Kind::kText, 3, 4),
    Text("    Palette file extension:", offsetof(ConfigBlock, palette_extension), Kind::kText, 3,
         4),
    Text("      Brush file extension:", offsetof(ConfigBlock, brush_extension), Kind::kText, 3, 4),
    Number("       Small airbrush size:", offsetof(ConfigBlock, airbrush_small), 3, 47),
    Number("       Large airbrush size:", offsetof(ConfigBlock, airbrush_large), 3, 47),
    NamedSet("                 Menu type:", offsetof(ConfigBlock, menu_type), kMenuTypes, 2, 1),
    NamedSet("              Image memory:", offsetof(ConfigBlock, image_memory), kImageMemories, 3,
             1),
    Text("                 Drive map:", offsetof(ConfigBlock, drive_map), Kind::kText, 26, 27),
    Text("           Path to TSY.RES:", offsetof(ConfigBlock, resource_path), Kind::kPath, 48, 81),
};
// Taken from the table, so a new entry joins the drawing loop and the wrap-around of the arrow
// keys by itself.
constexpr int kFieldCount = static_cast<int>(sizeof kFields / sizeof kFields[0]);

uint16_t Word(const Installer& state, const Field& field) {
  return Get16(state.block + field.offset);
}
void SetWord(Installer* state, const Field& field, uint16_t value) {
  Put16(state->block + field.offset, value);
}

// The text of a field, bounded by the field even when the block holds no NUL there.
void FieldText(const Installer& state, const Field& field, char* out, int size) {
  const char* stored = reinterpret_cast<const char*>(state.block + field.offset);
  int length = 0;
  while (length < field.field_size && length < size - 1 && stored[length]) ++length;
  std::memcpy(out, stored, static_cast<size_t>(length));
  out[length] = '\0';
}

void StoreText(Installer* state, const Field& field, const char* text) {
  auto* stored = reinterpret_cast<char*>(state->block + field.offset);
  // Clearing the whole field first leaves no tail of a longer old text behind and supplies the
  // NUL, as the copy below stops one byte short of the field's end.
  std::memset(stored, 0, static_cast<size_t>(field.field_size));
  std::strncpy(stored, text, static_cast<size_t>(field.field_size - 1));
}

// Changes ASCII letters only, in place; other bytes stay as they are.
void UpperCase(char* text) {
  for (; *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

// Prints at the cursor, which ShowField has placed. The word is read for every kind, but the text
// kinds ignore it and read their bytes through FieldText.
void ShowValue(const Installer& state, const Field& field) {
  uint16_t value = Word(state, field);
  char text[96] = "";
  switch (field.kind) {
    case Kind::kNamedSet:
      // A stored value outside the set has no name: the text stays empty and the row shows a blank
      // value instead of reading past the names.
      if (value >= field.first && value < field.first + field.count)
        std::snprintf(text, sizeof text, "%s%s", field.name_prefix,
                      field.names[value - field.first]);
      break;
    case Kind::kBit: {
      bool set = (value & field.mask) != 0;
      // For a bit whose set state means NO, such as mask 0002h of the Macbinary header, a clear
      // bit gives false == false and so " YES ".
      std::snprintf(text, sizeof text, "%s", set == field.yes_when_set ? " YES " : " NO  ");
      break;
    }
    case Kind::kFullScreen:
      // Any nonzero word counts as YES, not just the FFFFh that Enter writes.
      std::snprintf(text, sizeof text, "%s", value != 0 ? " YES " : " NO  ");
      break;
    case Kind::kNumber:
      std::snprintf(text, sizeof text, " %u", value);
      break;
    case Kind::kText:
    case Kind::kPath: {
      char stored[88];
      FieldText(state, field, stored, sizeof stored);
      std::snprintf(text, sizeof text, " %s", stored);
      break;
    }
  }
  // Cuts the printed copy only, never the block. A path of 48 typed characters plus its backslash
  // makes 50 with the leading blank, so the last one is not shown.
  text[kLongestValue] = '\0';
  console::Puts(text);
}

// Only the label carries the highlight. The rest of the row is cleared after the value is printed,
// because the new value may be shorter than the one it replaces.
void ShowField(const Installer& state, int index, bool current) {
  const Field& field = kFields[index];
  console::GotoXY(kLabelColumn, kFirstRow + index);
  console::SetAttribute(current ? kHighlight : kNormal);
  console::Puts(field.label);
  console::SetAttribute(kNormal);
  console::GotoXY(kValueColumn, kFirstRow + index);
  ShowValue(state, field);
  console::ClearToEndOfLine();
  ParkCursor();
}

// A number as typed: digits only (blanks around them allowed), no wrap-around past 16 bits.
bool ParseNumber(const char* text, unsigned* number) {
  while (*text == ' ') ++text;
  // At least one digit is required, so empty or all-blank input is refused.
  if (*text < '0' || *text > '9') return false;
  unsigned long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + static_cast<unsigned>(*text - '0');
    // Checked after every digit, so `value` never grows beyond 655359 before the refusal: 65535
    // passes, 65536 does not.
    if (value > 0xFFFFu) return false;
  }
  while (*text == ' ') ++text;
  // Anything left after the trailing blanks refuses the whole text: " 47 " gives 47, but "4 7"
  // fails.
  if (*text) return false;
  *number = static_cast<unsigned>(value);
  return true;
}

// Runs the line editor on the value's place in the row and stores the result. A number starts from
// its current value, while a text or path starts from an empty line.
void Edit(Installer* state, int index) {
  const Field& field = kFields[index];
  char text[96] = "";
  console::GotoXY(kValueColumn + 1, kFirstRow + index);
  switch (field.kind) {
    case Kind::kNumber: {
      std::snprintf(text, sizeof text, "%u", Word(*state, field));
      EditLine(text, field.longest);
      unsigned number = 0;
      // Unusable or out-of-range input is dropped without a message; the old number stays and
      // reappears when the caller redraws the row.
      if (text[0] && ParseNumber(text, &number) && number >= field.lowest &&
          number <= field.highest)
        SetWord(state, field, static_cast<uint16_t>(number));
      break;
    }
    case Kind::kText:
      EditLine(text, field.longest);
      UpperCase(text);
      if (text[0]) StoreText(state, field, text);
      break;
    case Kind::kPath: {
      EditLine(text, field.longest);
      UpperCase(text);
      size_t length = std::strlen(text);
      // The length is tested first because an empty text has no last character to look at. A path
      // that already ends in a backslash does not get a second one.
      if (length == 0 || text[length - 1] != '\\') std::strcat(text, "\\");
      StoreText(state, field, text);
      break;
    }
    default:
      break;
  }
}

// Applies the Enter key to one field. It only changes the block; the caller redraws the row.
void Enter(Installer* state, int index) {
  const Field& field = kFields[index];
  uint16_t value = Word(*state, field);
  switch (field.kind) {
    case Kind::kNamedSet:
      // A value outside the set is left untouched. Otherwise the step is done relative to `first`
      // so that it wraps correctly: for image memory, 3 becomes 1 + (3 - 1 + 1) % 3 = 1.
      if (value >= field.first && value < field.first + field.count)
        SetWord(state, field,
                static_cast<uint16_t>(field.first + (value - field.first + 1) % field.count));
      break;
    case Kind::kBit:
      // Flips the field's own bit and keeps the other bits of the word.
      SetWord(state, field, static_cast<uint16_t>(value ^ field.mask));
      break;
    case Kind::kFullScreen:
      SetWord(state, field, value == 0 ? 0xFFFF : 0);
      break;
    default:
      Edit(state, index);
      break;
  }
}

// An empty resource path becomes the current directory, ending in a backslash.
void FillResourcePath(Installer* state) {
  char* path = reinterpret_cast<char*>(state->block + offsetof(ConfigBlock, resource_path));
  // A path that is already set is kept, and when the current directory cannot be had the field
  // stays empty.
  if (path[0]) return;
  constexpr int kLongest = 80;
  char directory[kLongest + 1];
  if (!dos::GetCwd(directory, sizeof directory)) return;
  size_t length = std::strlen(directory);
  // A drive's root, "C:\", already ends in a backslash; "C:\WORK" becomes "C:\WORK\". The length
  // test keeps room for the added character and the NUL.
  if ((length == 0 || directory[length - 1] != '\\') && length < kLongest) {
    directory[length++] = '\\';
    directory[length] = '\0';
  }
  // Copies the NUL too; at most 81 bytes, the size of the field.
  std::memcpy(path, directory, length + 1);
}

}  // namespace

void RunSettingsPage(Installer* state) {
  console::SetAttribute(kNormal);
  console::Clear();
  ShowTitle("Tessary 16", "RUN TIME DEFAULTS ");
  ShowStatus(
      "   \x17 moves, \x11\xC4\xD9 toggles or "
      "edits, Esc aborts, F10 saves changes");
  // Must come before the rows are drawn, or the path row would show the empty field.
  FillResourcePath(state);
  int current = 0;
  for (int i = 0; i < kFieldCount; ++i) ShowField(*state, i, i == current);
  for (;;) {
    int key = ReadKey();
    int next = current;
    switch (key) {
      case kKeyUp:
        // Adding the count before the remainder keeps the result from going negative: from field
        // 0, (0 + 19) % 20 in effect gives 19, the last one.
        next = (current + kFieldCount - 1) % kFieldCount;
        break;
      case kKeyDown:
        next = (current + 1) % kFieldCount;
        break;
      case kKeyHome:
        next = 0;
        break;
      case kKeyEnd:
        next = kFieldCount - 1;
        break;
      case kKeyEnter:
        Enter(state, current);
        ShowField(*state, current, true);
        break;
      case kKeyEsc:
      case kKeyF10:
        return;
      default:
        break;
    }
    // Only the row left and the row entered are redrawn; a key that does not move the highlight,
    // such as Home on the first field, draws nothing.
    if (next != current) {
      ShowField(*state, current, false);
      current = next;
      ShowField(*state, current, true);
    }
  }
}

}  // namespace installer
