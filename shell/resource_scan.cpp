/*
 * Customises the program from a resource file in one pass, with VisitEntry sending each entry to a
 * handler by its type. Handlers read from the current file position and may stop early, because
 * EnumerateResources seeks to the next entry itself. An entry that fails its checks is passed over
 * and the scan goes on. Entries act in file order, so a later icon or text replaces an earlier one
 * with the same id.
 */
#include "shell/resource_scan.h"

#include <cstring>

#include "brushes/brush_set.h"
#include "canvas/tool_palette.h"
#include "desk/fixed_menus.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/little_endian.h"
#include "resources/format_modules.h"
#include "text/fonts.h"
#include "ui/alerts.h"
#include "ui/icons.h"
#include "ui/input.h"
#include "ui/menu.h"

namespace {

bool TypeIs(const resources::ResourceEntry& entry, const char* type) {
  return std::memcmp(entry.type, type, 4) == 0;
}

// The entry's data in a far-heap block, or null.
uint8_t* ReadData(const resources::ResourceEntry& entry, resources::ResourceHandle handle) {
  // An empty entry gets one byte, so null always means failure; the caller owns the block.
  auto* data = static_cast<uint8_t*>(farheap::Allocate(entry.length ? entry.length : 1));
  if (data && !resources::ReadExact(data, handle, entry.length)) {
    farheap::Free(data);
    return nullptr;
  }
  return data;
}

// A monochrome picture must hold the rows its header promises.
bool PictureFits(const uint8_t* data, uint16_t length) {
  if (length < 4) return false;
  // The header stores width and height less one: a stored 9 is 10 pixels, (9 + 8) / 8 = 2 bytes a
  // row. Even the largest values, 8192 bytes by 65536 rows, fit 32 bits.
  uint32_t row_bytes = (Get16(data) + 1u + 7u) / 8u;
  uint32_t rows = Get16(data + 2) + 1u;
  return 4u + row_bytes * rows <= length;
}

void ShowStartupPicture(const resources::ResourceEntry& entry, resources::ResourceHandle handle) {
  uint8_t* data = ReadData(entry, handle);
  if (!data) return;
  if (PictureFits(data, entry.length)) {
    // MonoToImage gets no length, so the size check has to come first. Its result is a second
    // block, freed apart from `data`.
    if (uint8_t* image = MonoToImage(data)) {
      int x = (getmaxx() - Get16(data) - 1) / 2;
      int y = (getmaxy() - Get16(data + 2) - 1) / 2;
      HidePointer();
      putimage(x, y, image, COPY_PUT);
      ShowPointer();
      farheap::Free(image);
    }
  }
  farheap::Free(data);
}

void LoadToolIcon(const resources::ResourceEntry& entry, resources::ResourceHandle handle) {
  uint16_t id = static_cast<uint16_t>(entry.id);
  // The upper half is tested because the cast drops it: id 0x10003 would otherwise pass as tool 3.
  if (entry.id >> 16 || id >= kToolCount) return;
  farheap::Free(g_tool_icons[id]);
  // Cleared at once, so that the early returns below leave an empty slot and not a pointer to
  // freed memory.
  g_tool_icons[id] = nullptr;
  uint8_t* data = ReadData(entry, handle);
  if (!data) return;
  if (!PictureFits(data, entry.length)) {
    farheap::Free(data);
    return;
  }
  // Stored with 1 = face; in memory 1 = ink. The 4-byte header stays as it is.
  for (uint16_t i = 4; i < entry.length; ++i) data[i] = static_cast<uint8_t>(~data[i]);
  // The slot now owns the block, which is freed when another icon takes its place.
  g_tool_icons[id] = data;
}

void LoadBrushSet(const resources::ResourceEntry& entry, resources::ResourceHandle handle) {
  uint8_t brushes[kBrushSetBytes];
  // Starting from the current shapes lets a short entry replace only the leading bytes. Reading
  // into a copy keeps the set whole if the read fails.
  std::memcpy(brushes, g_brush_set.shapes, kBrushSetBytes);
  uint16_t count = entry.length < kBrushSetBytes ? entry.length : kBrushSetBytes;
  if (resources::ReadExact(brushes, handle, count))
    std::memcpy(g_brush_set.shapes, brushes, kBrushSetBytes);
}

void ReplaceMenu(const resources::ResourceEntry& entry, resources::ResourceHandle handle) {
  if (entry.id >= kFixedMenuCount) return;
  uint8_t* data = ReadData(entry, handle);
  if (!data) return;
  ReplaceMenuTexts(kFixedMenus[entry.id], data, entry.length);
  // The block goes right after the call, so the menu code must not keep pointers into it.
  farheap::Free(data);
}

void ReplaceText(const resources::ResourceEntry& entry, resources::ResourceHandle handle) {
  // The length must be exactly 43, yet the NUL must fall within the first 42 bytes, so 41
  // characters is the longest text taken.
  if (entry.id >> 16 || entry.id >= kMessageSlots || entry.length != 43) return;
  char text[43];
  if (!resources::ReadExact(text, handle, sizeof text)) return;
  // The text and its NUL must fit the 42-byte slot.
  if (!std::memchr(text, '\0', kMessageSlotBytes)) return;
  ReplaceMessage(static_cast<uint16_t>(entry.id), text);
}

int VisitEntry(const resources::ResourceEntry& entry, resources::ResourceHandle handle, uint16_t,
               void*) {
  if (TypeIs(entry, "BTMP")) {
    ShowStartupPicture(entry, handle);
  } else if (TypeIs(entry, "ICON")) {
    LoadToolIcon(entry, handle);
  } else if (TypeIs(entry, "IFMT")) {
    // Once the format table is full, further formats are skipped while other types still load.
    if (FormatCount() < kMaxFormats) RegisterFormat(entry, handle);
  } else if (TypeIs(entry, "BRSH")) {
    LoadBrushSet(entry, handle);
  } else if (TypeIs(entry, "MENU")) {
    ReplaceMenu(entry, handle);
  } else if (TypeIs(entry, "FONT")) {
    NoteFont(entry, handle);
  } else if (TypeIs(entry, "TEXT")) {
    ReplaceText(entry, handle);
  }
  // A 0 here would end the walk and drop all later entries.
  return 1;
}

}  // namespace

void ScanResources(resources::ResourceHandle handle) {
  // The result is not used: if the walk ends early, what earlier entries set stays in force.
  resources::EnumerateResources(handle, VisitEntry, nullptr);
}
