/*
 * Defines the four fixed menus as writable tables and gives their commands one common form. A row
 * holds a start-up mark, a padded label and a handler; the handlers are thin adapters that drop
 * the item number and pass on the result of the real command. Code elsewhere changes only the
 * marks: documents/document.cpp switches them as a picture is opened or closed, finding rows by
 * the enums of desk/fixed_menus.h. A row added, removed or moved therefore needs its enum, and the
 * count that opens the table, changed with it.
 */
#include "desk/fixed_menus.h"

#include "brushes/brush_set.h"
#include "canvas/canvas.h"
#include "colour/colours.h"
#include "colour/grid.h"
#include "colour/palette.h"
#include "desk/about.h"
#include "desk/clipboard_viewer.h"
#include "desk/help_viewer.h"
#include "documents/document.h"
#include "documents/get_info.h"
#include "documents/save_screen.h"
#include "edit/clipboard.h"
#include "edit/transformations.h"
#include "imagestore/image_buffer.h"
#include "printing/print_dialog.h"

namespace {

// The commands that exist, under the menu's handler form.
bool ClipboardViewer(uint16_t) { return ShowClipboard(); }
bool Cut(uint16_t) { return CutSelection(); }
bool Copy(uint16_t) { return CopySelection(); }
bool Paste(uint16_t) { return PasteClipboard(); }
bool Clear(uint16_t) { return ClearSelection(); }
bool Invert(uint16_t) { return InvertSelection(); }
bool FlipVertically(uint16_t) { return FlipSelectionVertically(); }
bool FlipHorizontally(uint16_t) { return FlipSelectionHorizontally(); }
bool Rotate90(uint16_t) { return RotateSelection90(); }
bool Rotate180(uint16_t) { return RotateSelection180(); }
bool Rotate270(uint16_t) { return RotateSelection270(); }
bool Scale(uint16_t) { return ScaleSelection(); }
bool Smudge(uint16_t) { return SmudgeSelection(); }
bool SaveScreenCommand(uint16_t) { return SaveScreen(); }
bool AboutCommand(uint16_t) { return AboutBox(); }
bool HelpViewer(uint16_t) { return ShowHelp(); }
bool NewCommand(uint16_t) { return NewDocument(); }
bool OpenCommand(uint16_t) { return OpenDocument(); }
bool CloseCommand(uint16_t) { return CloseDocument(); }
// SaveDocument returns 1 once a write was attempted, even one that failed, so true here does not
// prove that the file is good.
bool SaveCommand(uint16_t) { return SaveDocument() != 0; }
bool SaveAsCommand(uint16_t) { return SaveDocumentAs(); }
bool GetInfoCommand(uint16_t) { return GetInfo(); }
bool FileTypeCommand(uint16_t) { return SetFileType(); }
bool QuitCommand(uint16_t) { return QuitProgram(); }
bool PrintCommand(uint16_t) { return Print(); }
bool FullScreenCommand(uint16_t) { return ToggleFullScreen(); }
bool GradientCommand(uint16_t) { return SetGradient(); }
bool GridCommand(uint16_t) { return ToggleGrid(&g_extra_menu.items[kExtraGrid]); }
bool GridSetupCommand(uint16_t) { return GridSetup(); }
// The second argument is the number of colours: a picture of 4 planes gives 1 << 4 = 16. The null
// test comes first because planes is read through the pointer.
bool SetPaletteCommand(uint16_t) {
  const ImageBuffer* picture = DocumentPicture();
  return picture && SetPalette(g_document.palette, static_cast<uint16_t>(1u << picture->planes));
}
bool SetBrushCommand(uint16_t) { return SetBrush(); }
// One handler serves seven rows, so this is the adapter that needs the item number to tell which
// width was chosen.
bool LineWidthCommand(uint16_t item) { return SetLineWidth(&g_extra_menu, item); }  // items 5..11

// Fills the handler slot of a dividing row and does nothing.
bool Separator(uint16_t) { return false; }

constexpr uint8_t E = kMarkEnabled;
constexpr uint8_t D = kMarkDisabled;
// A separator takes up an index like any other row, which is why the enums skip numbers: in the
// Desk menu it is item 3 and About is item 4.
constexpr MenuItem kSeparator = {D, "___________ ", {Separator}, nullptr};

}  // namespace

// Labels are 12 characters; a hot key is the words, a space, 04h and the key. F8h is the
// degree sign.
// clang-format off

Menu g_desk_menu = {5, kTextMenu, 0, 0, " Desk", {
    {E, "Clipboard   ", {ClipboardViewer}, nullptr},
    {E, "Save screen ", {SaveScreenCommand}, nullptr},
    {E, "Help \004H     ", {HelpViewer}, nullptr},
    kSeparator,
    {E, "About...    ", {AboutCommand}, nullptr},
}};

// The rows that start disabled are those MarkDocumentItems enables for an open picture; it
// disables New and Open at the same time. Get info, File type and Quit keep their marks.
Menu g_file_menu = {11, kTextMenu, 0, 0, " File", {
    {E, "New \004N      ", {NewCommand}, nullptr},
    {E, "Open \004O     ", {OpenCommand}, nullptr},
    {D, "Close \004Z    ", {CloseCommand}, nullptr},
    {D, "Save \004S     ", {SaveCommand}, nullptr},
    {D, "Save as...  ", {SaveAsCommand}, nullptr},
    kSeparator,
    {D, "Print \004P    ", {PrintCommand}, nullptr},
    {E, "Get info... ", {GetInfoCommand}, nullptr},
    {E, "File type   ", {FileTypeCommand}, nullptr},
    kSeparator,
    {E, "Quit \004Q     ", {QuitCommand}, nullptr},
}};

// The hot-key mark is written as three octal digits because a hex escape has no length limit:
// "\x04C" would be one character. The degree sign can be hex since a space follows it.
// DisableEditItems uses the count, 14, as its loop bound.
Menu g_edit_menu = {14, kTextMenu, 0, 0, " Edit", {
    {D, "Cut \004X      ", {Cut}, nullptr},
    {D, "Copy \004C     ", {Copy}, nullptr},
    {D, "Paste \004V    ", {Paste}, nullptr},
    {D, "Clear       ", {Clear}, nullptr},
    kSeparator,
    {D, "Invert      ", {Invert}, nullptr},
    {D, "Flip vert   ", {FlipVertically}, nullptr},
    {D, "Flip hor    ", {FlipHorizontally}, nullptr},
    {D, "Rotate 90\xF8  ", {Rotate90}, nullptr},
    {D, "Rotate 180\xF8 ", {Rotate180}, nullptr},
    {D, "Rotate 270\xF8 ", {Rotate270}, nullptr},
    kSeparator,
    {D, "Scale       ", {Scale}, nullptr},
    {D, "Smudge      ", {Smudge}, nullptr},
}};

// Everything starts disabled; opening a picture enables every row but the separators, items 4 and
// 12.
Menu g_extra_menu = {15, kTextMenu, 0, 0, " Extra", {
    {D, "Gradient \004D ", {GradientCommand}, nullptr},
    {D, "Set palette ", {SetPaletteCommand}, nullptr},
    {D, "Grid \004G     ", {GridCommand}, nullptr},
    {D, "Grid setup  ", {GridSetupCommand}, nullptr},
    kSeparator,
    {D, "No line     ", {LineWidthCommand}, nullptr},
    {D, "1 pt line   ", {LineWidthCommand}, nullptr},
    {D, "3 pt line   ", {LineWidthCommand}, nullptr},
    {D, "5 pt line   ", {LineWidthCommand}, nullptr},
    {D, "7 pt line   ", {LineWidthCommand}, nullptr},
    {D, "9 pt line   ", {LineWidthCommand}, nullptr},
    {D, "11 pt line  ", {LineWidthCommand}, nullptr},
    kSeparator,
    {D, "Full scn \004F ", {FullScreenCommand}, nullptr},
    {D, "Set brush   ", {SetBrushCommand}, nullptr},
}};

// clang-format on

Menu* const kFixedMenus[kFixedMenuCount] = {&g_desk_menu, &g_file_menu, &g_edit_menu,
                                            &g_extra_menu};
