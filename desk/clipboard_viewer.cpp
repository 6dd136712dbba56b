/*
 * Shows the top-left part of the clipboard picture in a dialog, and brings pictures into the
 * clipboard or writes them out through the format drivers. ShowClipboard runs the loop and calls
 * ImportToClipboard and ExportClipboard for its buttons. Drivers work row by row through callbacks
 * that take no context, so ImportRow and ExportRow find their buffers in g_import and state, which
 * must be filled before the driver runs and are reset after it. The clipboard stores its planes
 * from colour bit 3 down, the reverse of the drivers' order, so both directions have to turn the
 * colours round.
 */
#include "desk/clipboard_viewer.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "canvas/transfers.h"
#include "colour/palette.h"
#include "colour/settings_dialog.h"
#include "desk/fixed_menus.h"
#include "documents/document.h"
#include "documents/format_io.h"
#include "edit/clipboard.h"
#include "imagestore/image_store.h"
#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "resources/format_modules.h"
#include "shell/config_block.h"
#include "shell/program_state.h"
#include "ui/alerts.h"
#include "ui/dialog.h"
#include "ui/file_selector.h"
#include "ui/input.h"
#include "ui/interface_colours.h"
#include "ui/message_table.h"

namespace {

constexpr int kPreviewWidth = 256, kPreviewHeight = 208;
constexpr int kChunkBytes = kPreviewWidth / 8;  // one plane of a preview row
// Four size bytes, then 208 rows of four 32-byte planes.
constexpr uint32_t kPreviewBytes = 4 + kPreviewHeight * 4 * kChunkBytes;  // 26628
constexpr uint32_t kInfoBytes = 877;
constexpr uint16_t kFormatResourceError = 5, kErrorAllocatingMemory = 7, kTooManyColours = 10;
constexpr int kMaxPictureWidth = 640, kMaxPictureHeight = 480;

void MarkPaste(uint8_t mark) { g_edit_menu.items[kEditPaste].mark = mark; }

// The palette colours are mapped to: the open picture's, or the start-up palette's sixteen.
int TargetPalette(uint8_t palette[kPaletteBytes]) {
  // The result is how many entries may be matched, so that no colour beyond the picture's planes
  // is chosen: 1 << 4 = 16 for four planes, 4 for two.
  if (g_document_open && DocumentPicture()) {
    std::memcpy(palette, g_document.palette, kPaletteBytes);
    return 1 << DocumentPicture()->planes;
  }
  StartupPalette(palette);
  return kPaletteEntries;
}

// The selector's directory of `path` becomes the utility directory.
void KeepUtilityDirectory(const char* path) {
  // The trailing backslash is kept, because file names are appended to the directory as it stands.
  const char* last = std::strrchr(path, '\\');
  const int length = last ? static_cast<int>(last - path + 1) : 0;
  std::snprintf(g_utility_directory, kDirectorySize, "%.*s", length, path);
}

// The preview: the clipboard's top-left 256 x 208 pixels, colour 0 elsewhere.
void FillPreview(uint8_t* preview) {
  // The size is stored less one, low byte first. Both 255 and 207 fit in a byte, so the high bytes
  // are 0.
  preview[0] = kPreviewWidth - 1, preview[1] = 0;
  preview[2] = kPreviewHeight - 1, preview[3] = 0;
  ImageBuffer* picture = ClipboardPicture();
  for (int y = 0; y < kPreviewHeight; ++y) {
    uint8_t* chunks = preview + 4 + y * 4 * kChunkBytes;
    // Cleared before the tests below, so a row under the picture, or one that RowAddress cannot
    // give, shows as colour 0.
    std::memset(chunks, 0, 4 * kChunkBytes);
    if (!picture || y >= picture->height) continue;
    const uint8_t* row = RowAddress(picture, y);
    if (!row) continue;
    const int plane_bytes = picture->bytes_per_plane_row;
    const int bytes = plane_bytes < kChunkBytes ? plane_bytes : kChunkBytes;
    // Bits past the picture's right edge in its last byte are not part of it.
    const int width_bits = picture->width - 8 * (bytes - 1);
    // With a picture 100 wide and 13 bytes to a plane, width_bits is 100 - 96 = 4 and the mask
    // 0xF0, which keeps the leftmost four pixels. When the picture is wider than the preview,
    // width_bits is above 8 and the whole byte stays.
    const auto last_mask =
        static_cast<uint8_t>(width_bits >= 8 ? 0xFF : (0xFF00 >> width_bits) & 0xFF);
    // The planes are copied in their stored order; unlike ExportRow, nothing is reversed here.
    for (int plane = 0; plane < 4; ++plane) {
      std::memcpy(chunks + plane * kChunkBytes, row + plane * plane_bytes,
                  static_cast<size_t>(bytes));
      chunks[plane * kChunkBytes + bytes - 1] &= last_mask;
    }
  }
}

// For the export's rows: a clipboard row with its planes back in the document's order.
struct State {
  // Borrowed from the clipboard, which still owns it.
  ImageBuffer* exported = nullptr;
  // One buffer of the picture's stride, overwritten by each ExportRow call, so a returned row
  // holds good only until the next one.
  uint8_t* export_row = nullptr;
};
State state;

// Returns null when no export is running, when y is past the last row, or when the row cannot be
// reached.
const uint8_t* ExportRow(uint16_t y) {
  ImageBuffer* picture = state.exported;
  if (!picture || y >= picture->height) return nullptr;
  const uint8_t* row = RowAddress(picture, y);
  if (!row) return nullptr;
  const int plane_bytes = picture->bytes_per_plane_row;
  for (int plane = 0; plane < 4; ++plane) {
    // Output plane 0 comes from stored plane 3, which holds colour bit 0, and output plane 3 from
    // stored plane 0.
    std::memcpy(state.export_row + plane * plane_bytes, row + (3 - plane) * plane_bytes,
                static_cast<size_t>(plane_bytes));
  }
  return state.export_row;
}

// The import's rows: each pixel of the driver's planes (plane p holding colour bit p) through
// the colour map into the clipboard picture, whose planes run from colour bit 3 down.
struct Import {
  ImageBuffer* clipboard = nullptr;
  uint8_t* row = nullptr;  // one row of the clipboard picture
  int width = 0, planes = 0, plane_bytes = 0;
  uint8_t map[kPaletteEntries] = {};  // file colour -> stored (bit-reversed) picture colour
};
Import g_import;

// The driver's callback for a picture row. Rows past the bottom are dropped, but the answer is 1
// for them too.
int ImportRow(const uint8_t* row, uint16_t row_number) {
  ImageBuffer* clipboard = g_import.clipboard;
  if (!clipboard || row_number >= clipboard->height) return 1;
  // Starting from zeros makes a null row come out as colour 0 and keeps the padding past the width
  // clear.
  std::memset(g_import.row, 0, clipboard->stride);
  if (row) {
    for (int x = 0; x < g_import.width; ++x) {
      const int colour = GetRowPixel(row, g_import.planes, g_import.plane_bytes, x);
      // The mask keeps the index within the map's sixteen entries.
      SetRowPixel(g_import.row, 4, clipboard->bytes_per_plane_row, x, g_import.map[colour & 15]);
    }
  }
  WriteRow(clipboard, g_import.row, row_number);
  return 1;
}

}  // namespace

// Returns 1 with the new picture in the clipboard, otherwise 0. The file's colours and size are
// checked before the old picture is released, so a file turned away for either leaves that picture
// in place.
int ImportToClipboard() {
  auto* info = static_cast<uint8_t*>(farheap::AllocateZeroed(1, kInfoBytes));
  if (!info) return 0;
  char path[kPathBytes];
  char name[kSelectorNameBytes] = {};
  std::snprintf(path, sizeof path, "%s*.*", g_utility_directory);
  if (SelectFile(path, name, 48, 48, g_config.drive_map, PictureFileFilter) == 0) {
    farheap::Free(info);
    return 0;
  }
  // Must come before the full name is built, which starts from the directory set here.
  KeepUtilityDirectory(path);
  char full[kPathBytes];
  std::snprintf(full, sizeof full, "%s%s", g_utility_directory, name);
  UnloadAllFormats();
  const TsyeFormatDriver* driver = DriverForFileName(g_resource_file, full);
  // Shared by the failures that also disable Paste. The exits for a missing driver and a picture
  // that is too large bypass it, so they free info themselves.
  const auto fail = [&](uint16_t code) {
    MarkPaste(kMarkDisabled);
    farheap::Free(info);
    if (code) ShowError(code);
    return 0;
  };
  if (!driver) {
    farheap::Free(info);
    ShowError(kFormatResourceError);
    return 0;
  }
  if (const uint16_t result = driver->information(info, full); result != 0) return fail(result);
  // The clipboard has four planes and the map sixteen entries, so no more than 4 bits a pixel can
  // be taken.
  if (InfoWord(info, kTsyeInfoBitsPerPixel) > 4) return fail(kTooManyColours);
  const int width = InfoWord(info, kTsyeInfoWidth);
  if (width > kMaxPictureWidth || InfoWord(info, kTsyeInfoHeight) > kMaxPictureHeight) {
    farheap::Free(info);
    ShowMessage(MessageText(kMsgClipboardTooLarge));
    return 0;
  }
  // The old picture goes before the new one is allocated, so the two need not fit in memory
  // together. A failure from here on leaves the clipboard empty.
  ReleaseClipboard();
  const int height = InfoWord(info, kTsyeInfoHeight);
  ImageBuffer* clipboard =
      AllocateCaptureBuffer(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
  if (!clipboard) return fail(kErrorAllocatingMemory);
  // Each of the file's colours becomes the nearest of the picture's (or start-up) palette.
  uint8_t target[kPaletteBytes];
  const int count = TargetPalette(target);
  const int planes = InfoWord(info, kTsyeInfoBitsPerPixel);
  const uint8_t* colours = info + kTsyeInfoPalette;
  g_import = {};
  for (int i = 0; i < (1 << planes); ++i) {
    // File colour 5 has its components at bytes 15 to 17. Matching and bit reversal are done once
    // for each colour here, which leaves ImportRow a single lookup for each pixel.
    g_import.map[i] = kReversedColour[NearestPaletteEntry(colours[3 * i], colours[3 * i + 1],
                                                          colours[3 * i + 2], target, count)];
  }
  g_import.row = static_cast<uint8_t*>(farheap::AllocateZeroed(1, clipboard->stride));
  if (!g_import.row) {
    FreePicture(clipboard);
    return fail(kErrorAllocatingMemory);
  }
  g_import.clipboard = clipboard;
  g_import.width = width;
  g_import.planes = planes;
  // Rounded up to whole bytes: a width of 100 gives 13.
  g_import.plane_bytes = (width + 7) / 8;
  SetBusyPointer();
  const uint16_t result = driver->read(info, full, ImportRow, kTsyeOptionAlways);
  SetArrowPointer();
  // The row buffer is finished with on success and failure alike. Resetting g_import drops its
  // pointers, and ImportRow does nothing while clipboard is null.
  farheap::Free(g_import.row);
  g_import = {};
  if (result != 0) {
    // The picture still belongs to this function until SetClipboardPicture takes it, so it has to
    // be freed here.
    FreePicture(clipboard);
    return fail(result);
  }
  SetClipboardPicture(clipboard);
  farheap::Free(info);
  // Pasting needs a document to paste into, so without one the mark is left as it was.
  if (g_document_open) MarkPaste(kMarkEnabled);
  return 1;
}

// Returns 0 after a successful export, but also when the clipboard is empty or the user backs out.
// Any other value is an error code that has already been shown.
uint16_t ExportClipboard() {
  ImageBuffer* picture = ClipboardPicture();
  if (!picture) {
    ShowMessage(MessageText(kMsgNothingToExport));
    return 0;
  }
  uint8_t info[kInfoBytes] = {};
  SetInfoWord(info, kTsyeInfoWidth, picture->width);
  SetInfoWord(info, kTsyeInfoHeight, picture->height);
  SetInfoWord(info, kTsyeInfoBytesPerRow, picture->stride);
  SetInfoWord(info, kTsyeInfoBitsPerPixel, 4);
  uint8_t palette[kPaletteBytes];
  TargetPalette(palette);
  std::memcpy(info + kTsyeInfoPalette, palette, kPaletteBytes);
  // The product can exceed 16 bits: a stride of 320 over 480 rows is 153600.
  SetInfoLong(info, kTsyeInfoUnpackedSize,
              static_cast<uint32_t>(picture->stride) * picture->height);
  // The viewer's own creator text, with two blanks before the version.
  BuildCreatorText(reinterpret_cast<char*>(info + kTsyeInfoCreator), "  ");

  char path[kPathBytes];
  char name[kSelectorNameBytes] = {};
  std::snprintf(path, sizeof path, "%s*.%.3s", g_utility_directory, g_config.file_type);
  if (SelectFile(path, name, 48, 48, g_config.drive_map, PictureFileFilter) == 0) return 0;
  KeepUtilityDirectory(path);
  // The current file type replaces any extension typed.
  char base[kSelectorNameBytes];
  std::snprintf(base, sizeof base, "%s", name);
  // Cut at the first dot, so "A.B.C" leaves "A".
  if (char* dot = std::strchr(base, '.')) *dot = '\0';
  char file[kPathBytes], shown[kSelectorNameBytes + 4];
  std::snprintf(file, sizeof file, "%s%s.%.3s", g_utility_directory, base, g_config.file_type);
  std::snprintf(shown, sizeof shown, "%s.%.3s", base, g_config.file_type);
  if (dos::GetAttributes(file, nullptr) &&
      AskOkCancel(MessageText(kMsgOverwriteFile), shown) != 1) {
    return 0;
  }
  state.export_row = static_cast<uint8_t*>(farheap::AllocateZeroed(1, picture->stride));
  if (!state.export_row) {
    ShowError(kErrorAllocatingMemory);
    return kErrorAllocatingMemory;
  }
  // Set before the save starts, since ExportRow returns null without it.
  state.exported = picture;
  const uint16_t result = SavePictureFile(file, info, ExportRow);
  farheap::Free(state.export_row);
  // The row buffer is gone and the clipboard may release its picture later, so neither pointer may
  // stay behind.
  state = State{};
  if (result != 0) ShowError(result);
  return result;
}

bool ShowClipboard() {
  auto* preview = static_cast<uint8_t*>(farheap::Allocate(kPreviewBytes));
  if (!preview) {
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  std::memset(preview, 0xFF, kPreviewBytes);
  Window window;
  const Rect inner = {32, 32, 316, 320};
  if (!OpenWindow(&window, inner, kDialogStyle)) {
    Beep();
    farheap::Free(preview);
    return false;
  }
  const auto at_x = [&](int x) { return static_cast<int16_t>(inner.left + x); };
  const auto at_y = [&](int y) { return static_cast<int16_t>(inner.top + y); };
  StaticTextControl title;
  AddStaticText(&window, &title, at_x(8), at_y(10), MessageText(kMsgClipboard), kEnabled);
  ButtonControl buttons[4];
  const uint16_t slots[] = {kMsgDone, kMsgImport, kMsgExport, kMsgClear};
  AddButtonRow(&window, buttons, slots, 4, at_x(8), static_cast<int16_t>(inner.bottom - 23));
  // These names follow the order of slots, so the two must be changed together.
  ButtonControl& done = buttons[0];
  ButtonControl& import = buttons[1];
  ButtonControl& export_button = buttons[2];
  ButtonControl& clear = buttons[3];
  HidePointer();
  // Line style and write mode are global to the graphics library, so they are set here instead of
  // relying on what was drawn last.
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  setwritemode(COPY_PUT);
  setcolor(g_interface_colours[kInk]);
  // The preview covers x 8 to 263 and y 30 to 237. This outline lies one pixel outside it, and the
  // sunken frame one pixel further out.
  rectangle(at_x(7), at_y(29), at_x(264), at_y(238));
  ShowPointer();
  DrawSunkenFrame(at_x(6), at_y(28), at_x(265), at_y(239));
  // refresh rewrites this buffer in place and redraws status_text without passing the text again,
  // so it must last as long as the window.
  char status[48] = {};
  StaticTextControl status_text;
  AddStaticText(&window, &status_text, at_x(8), at_y(248), status, kEnabled);

  const auto refresh = [&] {
    ImageBuffer* picture = ClipboardPicture();
    for (ButtonControl* button : {&export_button, &clear}) {
      button->state = picture ? kEnabled : kDisabled;
      DrawButton(button);
    }
    FillPreview(preview);
    if (picture) {
      // The trailing blanks paint over what a longer text, such as the empty-clipboard message,
      // left on the screen.
      std::snprintf(status, sizeof status, "%u x %u         ", picture->width, picture->height);
    } else {
      std::snprintf(status, sizeof status, "%s", MessageText(kMsgEmptyClipboard));
    }
    HidePointer();
    putimage(at_x(8), at_y(30), preview, COPY_PUT);
    ShowPointer();
    DrawStaticText(&status_text);
  };
  refresh();
  for (;;) {
    DialogKeys(&window);
    Point point;
    if (PollMouse(&point) == 0) continue;
    if (!(HitTest(point, &window) & kHitButton)) {
      Beep();
      continue;
    }
    const Control* pressed = PressButton(FindButton(&window, point));
    if (pressed == &done.header) break;
    if (pressed == &export_button.header) {
      // No refresh is needed, as exporting leaves the clipboard unchanged.
      ExportClipboard();
    } else if (pressed == &import.header) {
      // The result is ignored and the view refreshed in either case, because a failed import may
      // have emptied the clipboard.
      ImportToClipboard();
      refresh();
    } else if (pressed == &clear.header) {
      ReleaseClipboard();
      refresh();
    }
  }
  CloseWindow(&window);
  farheap::Free(preview);
  return true;
}
