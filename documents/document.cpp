/*
 * Takes the program's single picture through its life: created or loaded, set up, saved, closed.
 * New and the two ways of opening first fill g_document, then call SetUpDocument, which builds the
 * canvas and resets the tools, colours and menus around it; TearDownDocument undoes this. The path
 * of a save is put together from g_picture_directory, the document's name and g_config.file_type,
 * and SavePictureFile pulls the pixels row by row through a callback. g_modified decides whether
 * Close and Quit ask about saving.
 */
#include "documents/document.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "brushes/brush_set.h"
#include "canvas/canvas.h"
#include "canvas/selection.h"
#include "canvas/tool_palette.h"
#include "colour/colour_menu.h"
#include "colour/colours.h"
#include "colour/grid.h"
#include "desk/fixed_menus.h"
#include "documents/format_io.h"
#include "documents/message_format.h"
#include "edit/clipboard.h"
#include "imagestore/image_store.h"
#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "platform/host_link.h"
#include "resources/format_modules.h"
#include "resources/resource_file.h"
#include "shell/config_block.h"
#include "shell/program_state.h"
#include "text/text_tool.h"
#include "ui/alerts.h"
#include "ui/dialog.h"
#include "ui/file_selector.h"
#include "ui/input.h"
#include "ui/interface_colours.h"
#include "ui/message_table.h"
#include "ui/window.h"

// Starts all zero: no picture and an empty name, which stands for untitled.
Document g_document = {};

namespace {

constexpr int kNewMinimum = 32;
// Widths are rounded up to a multiple of 8 before the test, so the widest that passes is 32752; a
// height may be 32759 itself.
constexpr int kNewMaximum = 32759;
constexpr int kFileTypeBytes = sizeof g_config.file_type;

// --- Menu marks ------------------------------------------------------------------------------

void Mark(Menu& menu, int item, uint8_t mark) { menu.items[item].mark = mark; }

// The items that need a picture, on or off; New and Open the other way round.
void MarkDocumentItems(bool open) {
  const uint8_t on = open ? kMarkEnabled : kMarkDisabled;
  const uint8_t off = open ? kMarkDisabled : kMarkEnabled;
  Mark(g_file_menu, kFileNew, off);
  Mark(g_file_menu, kFileOpen, off);
  // Get info, File type and Quit are left out because they work with or without a picture.
  for (int item : {kFileClose, kFileSave, kFileSaveAs, kFilePrint}) Mark(g_file_menu, item, on);
  for (int item : {kExtraGradient, kExtraSetPalette, kExtraGrid, kExtraGridSetup, kExtraFullScreen,
                   kExtraSetBrush})
    Mark(g_extra_menu, item, on);
  // Relies on the line widths being consecutive items, 5 to 11.
  for (int item = kExtraNoLine; item <= kExtraLastLine; ++item) Mark(g_extra_menu, item, on);
}

void DisableEditItems() {
  for (int item = 0; item < static_cast<int>(g_edit_menu.count); ++item)
    Mark(g_edit_menu, item, kMarkDisabled);
}

// --- Names and paths -------------------------------------------------------------------------

// "C:\PICS\*.PCX" -> "C:\PICS\": everything up to the last backslash (or the drive's colon).
void DirectoryOf(const char* path, char* out, size_t size) {
  // "A:X.PCX" gives "A:", and a bare "X.PCX" gives an empty string. The separator is kept, so
  // callers can append a name directly.
  size_t end = 0;
  for (size_t i = 0; path[i]; ++i)
    if (path[i] == '\\' || path[i] == ':') end = i + 1;
  if (end >= size) end = size - 1;
  std::memcpy(out, path, end);
  out[end] = '\0';
}

// The name's base (before the first '.'), at most 8 characters, as DOS would take it.
void BaseNameOf(const char* name, char out[kDocumentNameBytes]) {
  // "house.pcx" gives "HOUSE". A name that starts with a dot gives an empty string, which
  // SaveDocumentAs refuses.
  size_t n = 0;
  for (; name[n] && name[n] != '.' && n + 1 < kDocumentNameBytes; ++n) out[n] = dos::Upper(name[n]);
  out[n] = '\0';
}

// The file name's extension (dos::ExtensionOf), upper-cased, at most 3 characters.
void ExtensionOf(const char* name, char out[kFileTypeBytes]) {
  const char* extension = dos::ExtensionOf(name);
  size_t n = 0;
  if (extension)
    for (const char* p = extension; *p && n + 1 < static_cast<size_t>(kFileTypeBytes); ++p)
      out[n++] = dos::Upper(*p);
  out[n] = '\0';
}

// The callers have checked that the text fits; the precision says so to the compiler as well.
void SetDirectory(char* directory, const char* text) {
  std::snprintf(directory, kDirectorySize, "%.*s", kDirectorySize - 1, text);
}

// The selector's starting path: a directory and a pattern, kept within its field.
void SelectorPath(char path[kSelectorPathBytes], const char* directory, const char* pattern) {
  // snprintf returns the length it needed, so a result that large means the text was cut. The
  // pattern then goes alone, rather than after half a directory.
  if (std::snprintf(path, kSelectorPathBytes, "%s%s", directory, pattern) >= kSelectorPathBytes)
    std::snprintf(path, kSelectorPathBytes, "%s", pattern);
}

bool KnownExtension(const char* extension) {
  for (int i = 0; i < FormatCount(); ++i) {
    const char* known = g_formats[i].extension;
    bool same = true;
    // Compares without regard to case and stops at the first difference. An empty extension never
    // counts as known.
    for (int k = 0; k < 3 && same; ++k) same = dos::Upper(known[k]) == dos::Upper(extension[k]);
    if (same && extension[0]) return true;
  }
  return false;
}

void SetFileTypeField(const char* extension) {
  // Cleared first so that a shorter extension keeps no letter of the last one; the copy leaves
  // room for the final 0.
  std::memset(g_config.file_type, 0, kFileTypeBytes);
  std::memcpy(g_config.file_type, extension, strnlen(extension, kFileTypeBytes - 1));
}

bool FileExists(const char* path) { return dos::GetAttributes(path, nullptr); }

// --- The New dialog --------------------------------------------------------------------------

uint16_t DigitFilter(uint16_t key) { return key >= '0' && key <= '9' ? key : 0; }

// The sizes as typed, neither rounded nor checked; NewDocument does both. They are long because
// five digits reach 99999.
struct NewChoice {
  long width;
  long height;
  int planes;
};

// False for Cancel as well as for a window that did not open; *choice is filled in only if the
// dialog ran.
bool RunNewDialog(NewChoice* choice) {
  Window window;
  const Rect inner = {48, 48, 270, 220};
  if (!OpenWindow(&window, inner, kDialogStyle)) {
    Beep();
    return false;
  }
  WindowCloser closer(&window);
  const int16_t left = inner.left + 8;
  ButtonControl ok;
  ButtonControl cancel;
  SetButtonRect(&ok.rect, MessageText(kMsgOk), left, static_cast<int16_t>(inner.bottom - 23));
  AddButton(&window, &ok, MessageText(kMsgOk), kEnabled);
  SetButtonRect(&cancel.rect, MessageText(kMsgCancel), static_cast<int16_t>(ok.rect.right + 8),
                ok.rect.top);
  AddButton(&window, &cancel, MessageText(kMsgCancel), kEnabled);

  StaticTextControl title;
  StaticTextControl horizontal;
  StaticTextControl vertical;
  AddStaticText(&window, &title, left, inner.top + 10, MessageText(kMsgNew), kEnabled);
  AddStaticText(&window, &horizontal, left, inner.top + 30, MessageText(kMsgHorizontal), kEnabled);
  AddStaticText(&window, &vertical, left, inner.top + 48, MessageText(kMsgVertical), kEnabled);

  // Room for five digits and the 0. The edit fields work on these buffers, which are read back
  // once the loop ends.
  char width_text[6];
  char height_text[6];
  std::snprintf(width_text, sizeof width_text, "%d", static_cast<int>(g_config.new_width));
  std::snprintf(height_text, sizeof height_text, "%d", static_cast<int>(g_config.new_depth));
  EditFieldControl width_field;
  EditFieldControl height_field;
  AddEditField(&window, &width_field, inner.left + 104, inner.top + 30, sizeof width_text,
               width_text, DigitFilter, kEnabled);
  AddEditField(&window, &height_field, inner.left + 104, inner.top + 48, sizeof height_text,
               height_text, DigitFilter, kEnabled);
  // Typing goes to the width at once.
  width_field.active = 0xFF;
  width_field.cursor = static_cast<int16_t>(std::strlen(width_text));
  DrawEditField(&width_field);

  constexpr int kChoices = 4;
  char labels[kChoices][kMessageSlotBytes + 8];
  CheckBoxControl boxes[kChoices];
  DrawSunkenFrame(left, static_cast<int16_t>(inner.top + 64), static_cast<int16_t>(inner.right - 8),
                  static_cast<int16_t>(inner.top + 136));
  int chosen = kChoices - 1;  // 16 colours
  for (int i = 0; i < kChoices; ++i) {
    char count[8];
    // Box i offers 2 << i colours, that is 2, 4, 8 and 16, and so stands for i + 1 planes.
    std::snprintf(count, sizeof count, "%u", 2u << i);
    const char* args[] = {count};
    FormatMessage(labels[i], sizeof labels[i], MessageText(kMsgColourCount), args, 1);
    AddCheckBox(&window, &boxes[i], inner.left + 24, static_cast<int16_t>(inner.top + 74 + 16 * i),
                labels[i], i == chosen ? 0xFF : 0, kEnabled);
  }

  bool accepted = false;
  for (;;) {
    DialogKeys(&window);
    Point point;
    if (PollMouse(&point) == 0) continue;
    const uint16_t flags = HitTest(point, &window);
    if (flags & kHitButton) {
      Control* pressed = PressButton(FindButton(&window, point));
      if (pressed == &ok.header) {
        accepted = true;
        break;
      }
      if (pressed == &cancel.header) break;
    } else if (flags & kHitCheckBox) {
      auto* box = As<CheckBoxControl>(FindCheckBox(&window, point));
      if (!box) continue;
      PressCheckBox(box);
      // Makes the check boxes act as a single choice: the old one is cleared as the new one is
      // set, and pressing the chosen box again changes nothing, so exactly one stays checked.
      for (int i = 0; i < kChoices; ++i) {
        if (box != &boxes[i] || i == chosen) continue;
        boxes[chosen].checked = 0;
        DrawCheckBox(&boxes[chosen]);
        chosen = i;
        boxes[i].checked = 0xFF;
        DrawCheckBox(&boxes[i]);
      }
    } else if (flags & kHitEditField) {
      auto* field = As<EditFieldControl>(FindEditField(&window, point));
      if (field && ActivateEditField(field)) DrawEditField(field);
    } else {
      Beep();
    }
  }
  // An emptied field reads as 0, which NewDocument turns down as too small.
  choice->width = std::strtol(width_text, nullptr, 10);
  choice->height = std::strtol(height_text, nullptr, 10);
  choice->planes = chosen + 1;
  return accepted;
}

// The first "CMAP" of the resource file, or a grey ramp over the picture's colours.
void DefaultPalette(uint8_t palette[kPaletteBytes], int colours) {
  std::memset(palette, 0, kPaletteBytes);
  uint16_t length = 0;
  void* data = resources::LoadResource("CMAP", resources::kFirstOfType, g_resource_file, &length);
  if (data && length >= kPaletteBytes) {
    std::memcpy(palette, data, kPaletteBytes);
    farheap::Free(data);
    return;
  }
  // Reached with a block too short to be a palette as well as with none.
  farheap::Free(data);
  // Equal steps from black: 4 colours give 0, 64, 128 and 192. Entries past the picture's colours
  // keep the zeros set above.
  for (int i = 0; i < colours; ++i)
    std::memset(palette + 3 * i, static_cast<uint8_t>(256 / colours * i), 3);
}

// --- Opening ---------------------------------------------------------------------------------

// Loads the file into the document's picture, palette and colour map; the result code.
uint16_t LoadDocument(const char* path) {
  // LoadPictureFile needs this record, but nothing here reads it afterwards. On an error
  // g_document is left as it was.
  uint8_t info[kTsyeInfoRecordSize];
  LoadedPicture loaded;
  const uint16_t result = LoadPictureFile(info, path, &loaded);
  if (result != 0) return result;
  g_document.picture = loaded.picture;
  std::memcpy(g_document.palette, loaded.palette, kPaletteBytes);
  std::memcpy(g_document.colour_map, loaded.map, kPaletteEntries);
  return 0;
}

// After a successful load: the document is open and its file type is the file's extension.
bool FinishOpening(const char* extension) {
  // The flag is already set while SetUpDocument runs, so a failure has to take it back and free
  // the picture too.
  g_document_open = 0xFF;
  if (!SetUpDocument()) {
    g_document_open = 0;
    g_document.picture = FreePicture(g_document.picture);
    ShowError(kTsyeNoMemory);
    return false;
  }
  SetFileTypeField(extension);
  RedrawCanvas();
  return true;
}

// --- Saving ----------------------------------------------------------------------------------

// A save in progress: the picture the row source hands out; whether the last write the
// program attempted reported an error.
struct State {
  ImageBuffer* rows_of = nullptr;
  bool write_failed = false;
};
// Kept at file level because the row callback receives nothing but a row number.
State state;
// What the source hands out for a row the picture cannot deliver: the widest row there is.
const uint8_t kBlankRow[16384 + 16] = {};

// Never returns null: with no save in progress, or for a row that has no address, the writer gets
// zeros.
const uint8_t* PictureRowSource(uint16_t row_number) {
  const uint8_t* row = state.rows_of ? RowAddress(state.rows_of, row_number) : nullptr;
  return row ? row : kBlankRow;
}

// Close's and Quit's answer "Yes": Save as for an untitled picture, otherwise Save and, when
// it wrote nothing, Save as. False when a write was made and failed: the changes exist only
// in the picture then, so the caller keeps it. A name declined or not given is the user's
// choice and goes on.
bool SaveBeforeLeaving() {
  // Reset first because SaveDocument can return without writing, which would leave the result of
  // an earlier save in place.
  state.write_failed = false;
  if (g_document.name[0] == '\0') {
    SaveDocumentAs();
  } else if (SaveDocument() == 0) {
    SaveDocumentAs();
  }
  return !state.write_failed;
}

}  // namespace

bool NewDocument() {
  if (g_document_open) return false;
  NewChoice choice;
  if (!RunNewDialog(&choice)) return false;
  // Rows are made of whole bytes: 641 becomes 648, and 25 becomes 32 and so just passes the
  // minimum.
  const long width = (choice.width + 7) / 8 * 8;
  const long height = choice.height;
  // Tested before anything is allocated; the limits also make sure that the casts to 16 bits below
  // lose nothing.
  if (width < kNewMinimum || width > kNewMaximum || height < kNewMinimum || height > kNewMaximum) {
    ShowMessage(MessageText(kMsgIllegalSize));
    return false;
  }
  const int planes = choice.planes;
  const int colours = 1 << planes;
  // At the widest, 32752 pixels, this is 4094 bytes; four planes make 16376, still within 16 bits.
  const auto plane_bytes = static_cast<uint16_t>((width + 7) / 8);
  uint8_t palette[kPaletteBytes];
  uint8_t map[kPaletteEntries];
  DefaultPalette(palette, colours);
  NormalisePalette(palette, colours, map);
  ImageBuffer* picture = AllocatePicture(
      static_cast<uint16_t>(width), static_cast<uint16_t>(height), plane_bytes,
      static_cast<uint16_t>(plane_bytes * planes), static_cast<uint16_t>(planes), 0);
  if (!picture) {
    ShowError(kTsyeNoMemory);
    return false;
  }
  // From here on g_document owns the picture, so a later failure frees it through that pointer.
  g_document.picture = picture;
  std::memcpy(g_document.palette, palette, kPaletteBytes);
  std::memcpy(g_document.colour_map, map, kPaletteEntries);
  g_document_open = 0xFF;
  FillWhite(picture);
  if (!SetUpDocument()) {
    g_document_open = 0;
    g_document.picture = FreePicture(g_document.picture);
    ShowError(kTsyeNoMemory);
    return false;
  }
  // The empty name marks the picture as untitled: Save refuses it, and Close and Quit go straight
  // to Save as.
  g_document.name[0] = '\0';
  FillWhite(picture);
  RedrawCanvas();
  return true;
}

bool OpenDocument() {
  if (g_document_open) return false;
  char path[kSelectorPathBytes];
  char name[kSelectorNameBytes];
  SelectorPath(path, g_picture_directory, "*.*");
  if (SelectFile(path, name, 48, 48, g_config.drive_map, PictureFileFilter) == 0) return false;
  char directory[kDirectorySize];
  // Taken from the path as it stands after the selector, so a directory the user moved to is the
  // one used and remembered.
  DirectoryOf(path, directory, sizeof directory);
  char full[kPathBytes];
  std::snprintf(full, sizeof full, "%s%s", directory, name);
  // Name and directory are stored before the load and stay set if it fails; New and the next
  // opening write the name again.
  BaseNameOf(name, g_document.name);
  SetDirectory(g_picture_directory, directory);
  const uint16_t result = LoadDocument(full);
  if (result != 0) {
    ShowError(result);
    return false;
  }
  char extension[kFileTypeBytes];
  ExtensionOf(name, extension);
  return FinishOpening(extension);
}

// For a file named from outside, not picked in the selector. If it cannot be resolved or loaded,
// the error is shown and the file selector offered instead.
bool OpenNamedFile(const char* argument) {
  if (g_document_open || !argument) return false;
  // The name made whole: a missing drive or directory comes from the current one, "." and ".."
  // are applied, so the picture directory is a plain path the file selector can go up from.
  char full[kPathBytes];
  if (!dos::FullPath(argument, full, sizeof full)) {
    ShowError(kTsyeErrorOpening);
    return OpenDocument();
  }
  char directory[kDirectorySize];
  DirectoryOf(full, directory, sizeof directory);
  // The directory is an unchanged prefix of the full path, so the name begins right after it.
  const char* name = full + std::strlen(directory);
  char extension[kFileTypeBytes];
  ExtensionOf(name, extension);
  // A known extension becomes the file type even if the load then fails; FinishOpening sets it
  // again, known or not, after a load that worked.
  if (KnownExtension(extension)) SetFileTypeField(extension);
  SetDirectory(g_picture_directory, directory);
  BaseNameOf(name, g_document.name);
  const uint16_t result = LoadDocument(full);
  if (result != 0) {
    ShowError(result);
    return OpenDocument();
  }
  return FinishOpening(extension);
}

// Returns 1 when a write was attempted, even if it failed, and 0 when nothing was written: no
// picture, no name, or overwriting declined. Failure is reported through state.write_failed, which
// SaveBeforeLeaving reads.
int SaveDocument() {
  if (!g_document_open || !g_document.picture) return 0;
  // Work still floating or pending on the canvas has to reach the picture before its rows are
  // read. This happens even if the save is then refused or declined.
  if (FloatingSelectionExists()) DropFloatingSelection();
  if (CanvasPendingDrawing()) StoreCanvas();
  char creator[kTsyeInfoCreatorSize];
  BuildCreatorText(creator);
  if (g_document.name[0] == '\0') {
    ShowMessage(MessageText(kMsgCantSaveUntitled));
    return 0;
  }
  // The directory already ends in its separator, so "C:\PICS\", "HOUSE" and "PCX" give
  // "C:\PICS\HOUSE.PCX".
  char path[kPathBytes];
  char display[kSelectorNameBytes];
  std::snprintf(path, sizeof path, "%s%s.%.3s", g_picture_directory, g_document.name,
                g_config.file_type);
  std::snprintf(display, sizeof display, "%s.%.3s", g_document.name, g_config.file_type);

  ImageBuffer* picture = g_document.picture;
  uint8_t info[kTsyeInfoRecordSize] = {};
  SetInfoWord(info, kTsyeInfoWidth, picture->width);
  SetInfoWord(info, kTsyeInfoHeight, picture->height);
  // With one plane the count comes from the width, so 100 pixels take 13 bytes. With more it is
  // the stride, which in a new picture covers all planes: 640 pixels in 4 planes take 4 * 80 =
  // 320.
  SetInfoWord(
      info, kTsyeInfoBytesPerRow,
      picture->planes == 1 ? static_cast<uint16_t>((picture->width + 7) / 8) : picture->stride);
  SetInfoWord(info, kTsyeInfoBitsPerPixel, picture->planes);
  // Widened before multiplying, since the product of two 16-bit values can exceed an int.
  SetInfoLong(info, kTsyeInfoUnpackedSize,
              static_cast<uint32_t>(picture->stride) * picture->height);
  // Three bytes a colour: 4 planes give 3 << 4 = 48. The rest of the palette field stays zero.
  std::memcpy(info + kTsyeInfoPalette, g_document.palette, 3u << picture->planes);
  std::memcpy(info + kTsyeInfoCreator, creator, kTsyeInfoCreatorSize);

  if (FileExists(path) && AskOkCancel(MessageText(kMsgOverwriteFile), display) != kAnswerOk)
    return 0;
  // Set only for the length of the write, as the row callback reads it.
  state.rows_of = picture;
  const uint16_t result = SavePictureFile(path, info, PictureRowSource);
  state.rows_of = nullptr;
  state.write_failed = result != 0;
  if (result != 0) {
    ShowError(result);
  } else {
    // Cleared only by a write that worked, so after an error Close and Quit still ask.
    g_modified = 0;
  }
  return 1;
}

// True means that a name was accepted; the write itself may still have failed or been declined.
bool SaveDocumentAs() {
  if (!g_document_open) return false;
  char pattern[8];
  std::snprintf(pattern, sizeof pattern, "*.%.3s", g_config.file_type);
  char path[kSelectorPathBytes];
  char name[kSelectorNameBytes];
  SelectorPath(path, g_picture_directory, pattern);
  if (SelectFile(path, name, 48, 48, g_config.drive_map, PictureFileFilter) == 0) return false;
  char base[kDocumentNameBytes];
  BaseNameOf(name, base);
  // Checked while still in a local copy, so a name without a base cannot turn the document into an
  // untitled one.
  if (base[0] == '\0') return false;
  char directory[kDirectorySize];
  DirectoryOf(path, directory, sizeof directory);
  SetDirectory(g_picture_directory, directory);
  // Only the base is taken over. The extension comes from the file type, so choosing "HOUSE.BMP"
  // with type "PCX" writes "HOUSE.PCX".
  std::memcpy(g_document.name, base, sizeof base);
  SaveDocument();
  return true;
}

bool CloseDocument() {
  if (!g_document_open) return false;
  // Done before g_modified is read, so that any change dropping it makes is counted.
  if (FloatingSelectionExists()) DropFloatingSelection();
  if (g_modified) {
    const int answer = AskSaveChanges(MessageText(kMsgClosing));
    if (answer == kAnswerStay) return false;
    // An answer that is neither Stay nor Save goes on and discards the changes.
    if (answer == kAnswerSave && !SaveBeforeLeaving()) return false;
  }
  TearDownDocument();
  return true;
}

bool QuitProgram() {
  // With unsaved changes the question about saving also serves as the confirmation; otherwise a
  // plain OK or Cancel is asked.
  if (g_document_open && g_modified) {
    const int answer = AskSaveChanges(MessageText(kMsgQuitting));
    if (answer == kAnswerStay) return false;
    if (answer == kAnswerSave && !SaveBeforeLeaving()) return false;
    // Quitting only clears the running flag; the document is not torn down here.
    g_running = 0;
    return true;
  }
  if (AskOkCancel(MessageText(kMsgWantToQuit), "") != kAnswerOk) return false;
  g_running = 0;
  return true;
}

// Needs g_document's picture and palette in place. The canvas comes first because it is the one
// step that can fail, so on false no menu or tool has been touched and the caller only has to drop
// the picture.
bool SetUpDocument() {
  if (!SetUpCanvas(g_document.picture)) return false;
  MarkDocumentItems(true);
  ChooseInterfaceColours(g_document.palette);
  SetCanvasMode(static_cast<int16_t>(g_config.full_screen));
  ReleaseFloatingSelection();
  SelectTool(0);
  // Item 6 of the Extra menu, the 1 pt line.
  SetLineWidth(&g_extra_menu, kExtraNoLine + 1);
  ResetGrid();
  ResetCurrentBrush();
  ReleaseClipboard();
  ResetTextTool();
  // Cleared after the resets above, so that a picture just opened does not count as changed.
  g_modified = 0;
  const auto colours = static_cast<uint16_t>(1u << g_document.picture->planes);
  SizeColourMenu(colours);
  ResetColours(colours);
  ResetGradient();
  return true;
}

void TearDownDocument() {
  // The canvas goes before the picture it was set up on is freed.
  TearDownCanvas();
  ForgetCurrentTool();
  uint8_t grey[kPaletteBytes];
  StartupPalette(grey);
  ChooseInterfaceColours(grey);
  // Must follow ChooseInterfaceColours, which has just chosen the colours for the start-up
  // palette.
  FillDesktop(g_interface_colours[kMidGrey]);
  g_document.picture = FreePicture(g_document.picture);
  g_document_open = 0;
  MarkDocumentItems(false);
  DisableEditItems();
  ClearColours();
  // Back to 16 colours, whatever number the closed picture had.
  SizeColourMenu(16);
  ResetColourMenu();
  ReleaseFloatingSelection();
  ReleaseClipboard();
  EndTextEntry();
  DisableTextMenu();
}

// Frees the picture alone; the open flag, canvas and menus stay as they are. Storing the result
// keeps the freed address from lingering in g_document.
void ReleaseDocumentPicture() { g_document.picture = FreePicture(g_document.picture); }

ImageBuffer* DocumentPicture() { return g_document.picture; }

// Without a document the title is just the program's name. With one, the file or "Untitled"
// follows, as in "HOUSE.PCX *", where the star marks unsaved changes.
void ShowDocumentTitle() {
  char title[64] = "Tessary 16";
  if (g_document_open) {
    const size_t length = std::strlen(title);
    if (g_document.name[0] == '\0') {
      std::snprintf(title + length, sizeof title - length, " \u2014 Untitled%s",
                    g_modified ? " *" : "");
    } else {
      std::snprintf(title + length, sizeof title - length, " \u2014 %.8s.%.3s%s", g_document.name,
                    g_config.file_type, g_modified ? " *" : "");
    }
  }
  SetProgramTitle(title);
}
