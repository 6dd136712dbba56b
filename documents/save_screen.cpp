#include "documents/save_screen.h"

#include <cstdio>
#include <cstring>

#include "documents/document.h"
#include "documents/format_io.h"
#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "platform/vga.h"
#include "resources/format_modules.h"
#include "shell/config_block.h"
#include "shell/program_state.h"
#include "ui/alerts.h"
#include "ui/file_selector.h"
#include "ui/input.h"
#include "ui/message_table.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kPlanes = 4;
constexpr int kPlaneRow = vga::kBytesPerRow;

// A save in progress: the row buffer of the row source, and whether one is running at all.
struct State {
  uint8_t* line = nullptr;
  bool saving = false;
};
State state;

// Screen row y, plane 0 first, as the driver takes a row; the pointer is not in video memory.
const uint8_t* ScreenRowSource(uint16_t y) {
  HidePointer();
  for (int plane = 0; plane < kPlanes; ++plane) {
    vga::SetReadMap(static_cast<uint8_t>(plane));
    vga::ReadBytes(static_cast<uint32_t>(y % kScreenHeight) * kPlaneRow,
                   state.line + plane * kPlaneRow, kPlaneRow);
  }
  ShowPointer();
  return state.line;
}

bool Run() {
  char creator[kTsyeInfoCreatorSize];
  BuildCreatorText(creator);
  char type[4];
  std::snprintf(type, sizeof type, "%.3s", g_config.screen_save_type);
  char pattern[kSelectorPathBytes];
  if (std::snprintf(pattern, sizeof pattern, "%s*.%s", g_utility_directory, type) >=
      kSelectorPathBytes)
    std::snprintf(pattern, sizeof pattern, "*.%s", type);

  UnloadAllFormats();
  state.line = static_cast<uint8_t*>(farheap::Allocate(kPlanes * kPlaneRow));
  if (!state.line) {
    ShowError(kTsyeNoMemory);
    return false;
  }
  bool written = false;
  const TsyeFormatDriver* driver = DriverForFileName(g_resource_file, pattern);
  char name[kSelectorNameBytes];
  if (!driver) {
    ShowError(kTsyeFormatResourceError);
  } else if (SelectFile(pattern, name, 48, 48, g_config.drive_map, nullptr) != 0) {
    const char* last = std::strrchr(pattern, '\\');
    const size_t directory_length = last ? static_cast<size_t>(last - pattern + 1) : 0;
    std::snprintf(g_utility_directory, kDirectorySize, "%.*s", static_cast<int>(directory_length),
                  pattern);
    const size_t base = std::strcspn(name, ".");
    char path[kPathBytes];
    char display[kSelectorNameBytes + 4];
    std::snprintf(path, sizeof path, "%s%.*s.%s", g_utility_directory, static_cast<int>(base), name,
                  type);
    std::snprintf(display, sizeof display, "%.*s.%s", static_cast<int>(base), name, type);

    uint8_t info[kTsyeInfoRecordSize] = {};
    SetInfoWord(info, kTsyeInfoWidth, kScreenWidth);
    SetInfoWord(info, kTsyeInfoHeight, kScreenHeight);
    // The length of the rows the source hands out: four plane rows. (A plane row's 80 is
    // less than the drivers accept for four planes of a 640-pixel row.)
    SetInfoWord(info, kTsyeInfoBytesPerRow, kPlanes * kPlaneRow);
    SetInfoWord(info, kTsyeInfoBitsPerPixel, kPlanes);
    SetInfoLong(info, kTsyeInfoUnpackedSize, kPlaneRow * kScreenHeight * kPlanes);
    // What the screen shows: the document's colours, or the grey ramp while none is open.
    if (g_document_open) {
      std::memcpy(info + kTsyeInfoPalette, g_document.palette, kPaletteBytes);
    } else {
      StartupPalette(info + kTsyeInfoPalette);
    }
    std::memcpy(info + kTsyeInfoCreator, creator, kTsyeInfoCreatorSize);

    if (base > 0 && (!dos::GetAttributes(path, nullptr) ||
                     AskOkCancel(MessageText(kMsgOverwriteFile), display) == kAnswerOk)) {
      SetBusyPointer();
      const uint16_t result = WriteReplacing(driver, path, info, ScreenRowSource,
                                             WriteOptionWord(driver->capabilities));
      SetArrowPointer();
      if (result != 0) ShowError(result);
      written = result == 0;
    }
  }
  UnloadAllFormats();
  farheap::Free(state.line);
  state.line = nullptr;
  return written;
}

}  // namespace

bool SaveScreen() {
  // Its own file selector and question read keys too, and a driver at work must stay loaded:
  // Alt+1 there only beeps.
  if (state.saving || FormatDriverBusy()) {
    Beep();
    return false;
  }
  state.saving = true;
  const bool written = Run();
  state.saving = false;
  return written;
}
