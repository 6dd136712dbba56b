/*
 * Keeps a directory of the resource file's bitmap fonts, lets the menus choose a family and size,
 * and measures and draws text. NoteFont counts fonts during a scan, and BuildFontsMenu has to come
 * after it because that count sizes the directory. A choice runs from SelectSize or SelectFamily
 * through FindEntry to LoadCurrentFont, which holds one font's data at a time for CurrentFont to
 * hand out. The selection and the loaded data live in one shared state record.
 */
#include "text/fonts.h"

#include <algorithm>
#include <cstring>

#include "platform/farheap.h"
#include "platform/vga.h"
#include "shell/program_state.h"
#include "text/text_tool.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/message_table.h"

// The ascending order matters, since ResetFonts takes the first available index as the smallest
// size. The index is also the place among the text menu's size items: 12 points, index 6, is item
// kFirstSizeItem + 6.
const uint16_t kPointSizes[kPointSizeCount] = {6,  7,  8,  9,  10, 11, 12, 14, 16,
                                               18, 20, 22, 24, 28, 30, 32, 36};

namespace {

constexpr char kFontType[4] = {'F', 'O', 'N', 'T'};
constexpr int kWidthsAt = 35;
constexpr int kOffsetsAt = 291;
constexpr int kHeightAt = 805;
constexpr int kRowBytesAt = 807;
constexpr int kSpacingAt = 811;
constexpr int kSpaceWidthAt = 813;

struct FontEntry {
  char name[kFontNameBytes];
  uint16_t family;
  uint32_t resource_id;
  uint16_t size;
};

struct State {
  int font_count = 0;        // every FONT entry, readable or not
  int scanned_families = 0;  // distinct families seen by the scan
  uint8_t scanned[kMaxFontFamilies] = {};
  FontEntry* directory = nullptr;  // fonts whose header could be read, in resource order
  int entries = 0;
  uint8_t families[kMaxFontFamilies] = {};  // menu item i belongs to families[i]
  int family_count = 0;
  Menu* menu = nullptr;
  // A menu item index into families, not the family byte of a font header.
  int current_family = 0;
  int current_size = 0;  // index into kPointSizes
  int chosen = 0;        // index into the directory
  int loaded = -1;       // the entry whose data is in memory, or -1
  // Owned here; font.data points to the same block, so the two are set and cleared together.
  uint8_t* data = nullptr;
  Font font = {nullptr, 0};
};
State state;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// A stored 0xFFFF reads as -1, so spacing can pull characters closer together.
int16_t GetSigned16(const uint8_t* p) { return static_cast<int16_t>(Get16(p)); }

bool ReadHeader(resources::ResourceHandle handle, uint8_t header[kFontHeaderBytes]) {
  return resources::ReadExact(header, handle, kFontHeaderBytes) != 0;
}

bool HasFamily(const uint8_t* list, int count, uint8_t family) {
  return std::memchr(list, family, static_cast<size_t>(count)) != nullptr;
}

// The first directory entry of the family in the listed size, or -1.
int FindEntry(int family_item, int size_index) {
  for (int i = 0; i < state.entries; ++i) {
    if (state.directory[i].family == state.families[family_item] &&
        state.directory[i].size == kPointSizes[size_index]) {
      return i;
    }
  }
  return -1;
}

int SizeIndexOf(uint16_t size) {
  for (int i = 0; i < kPointSizeCount; ++i) {
    if (kPointSizes[i] == size) return i;
  }
  return -1;
}

}  // namespace

bool PrepareFont(uint8_t* data, uint16_t length) {
  if (length < kFontHeaderBytes) return false;
  const uint32_t height = Get16(data + kHeightAt);
  const uint32_t row_bytes = Get16(data + kRowBytesAt);
  // The product of two 16-bit values fits in 32 bits, so a huge height or row size cannot wrap
  // round and pass the check.
  if (height == 0 || height * row_bytes > static_cast<uint32_t>(length - kFontHeaderBytes)) {
    return false;
  }
  for (int c = 0; c < 256; ++c) {
    // A glyph whose columns run past the row gets width 0, so DrawString reads no bits for it.
    // With 100 bytes a row, offset 795 and width 8 end at 803, beyond 800.
    const uint32_t end = Get16(data + kOffsetsAt + 2 * c) + uint32_t{data[kWidthsAt + c]};
    if (end > row_bytes * 8) data[kWidthsAt + c] = 0;
  }
  return true;
}

void NoteFont(const resources::ResourceEntry&, resources::ResourceHandle handle) {
  ++state.font_count;
  uint8_t header[kFontHeaderBytes];
  if (!ReadHeader(handle, header)) return;
  const uint8_t family = header[33];
  if (state.scanned_families < kMaxFontFamilies &&
      !HasFamily(state.scanned, state.scanned_families, family)) {
    state.scanned[state.scanned_families++] = family;
  }
}

int FontCount() { return state.font_count; }

namespace {

// One pass over the resource file: the scan's fonts, in file order, go into the directory and
// each new family onto the Fonts menu.
int AddFontToDirectory(const resources::ResourceEntry& entry, resources::ResourceHandle handle,
                       uint16_t, void* context) {
  if (std::memcmp(entry.type, kFontType, 4) != 0) return 1;
  int& fonts_seen = *static_cast<int*>(context);
  // The directory has room for font_count entries, so later FONT resources are passed over.
  // Counting before the header is read matches NoteFont, which counts unreadable fonts too.
  if (fonts_seen++ >= state.font_count) return 1;
  uint8_t header[kFontHeaderBytes];
  if (!ReadHeader(handle, header)) return 1;
  Menu& menu = *state.menu;
  FontEntry& font = state.directory[state.entries++];
  std::memcpy(font.name, header, kFontNameBytes - 1);
  font.name[kFontNameBytes - 1] = 0;
  font.family = header[33];
  font.resource_id = entry.id;
  font.size = header[34];
  // Once the family limit is reached, a font of a new family still enters the directory but gets
  // no menu item, so SelectFamily cannot reach it.
  if (state.family_count < kMaxFontFamilies &&
      !HasFamily(state.families, state.family_count, header[33])) {
    MenuItem& item = menu.items[state.family_count];
    item.mark = kMarkEnabled;
    std::memset(item.label, ' ', kMenuLabelBytes - 1);
    item.label[kMenuLabelBytes - 1] = 0;
    const size_t name_length = std::min<size_t>(std::strlen(font.name), 11);
    std::memcpy(item.label + 1, font.name, name_length);
    item.handler.text = SelectFamily;
    state.families[state.family_count++] = header[33];
  }
  return 1;
}

}  // namespace

void BuildFontsMenu() {
  if (state.font_count == 0) return;
  state.directory = static_cast<FontEntry*>(
      farheap::AllocateZeroed(static_cast<uint32_t>(state.font_count), sizeof(FontEntry)));
  state.menu = static_cast<Menu*>(farheap::AllocateZeroed(1, sizeof(Menu)));
  // The directory and the menu are kept together or not at all, so a non-null state.menu tells the
  // other functions that the directory exists.
  if (!state.directory || !state.menu) {
    farheap::Free(state.directory);
    farheap::Free(state.menu);
    state.directory = nullptr;
    state.menu = nullptr;
    return;
  }
  Menu& menu = *state.menu;
  menu.kind = kTextMenu;
  std::strncpy(menu.title, MessageText(kMsgFontsTitle), kMenuTitleBytes - 1);
  int fonts_seen = 0;
  resources::EnumerateResources(g_resource_file, AddFontToDirectory, &fonts_seen);
  menu.count = static_cast<uint16_t>(state.family_count);
  AddMenu(&menu);
}

bool SelectFamily(uint16_t item) {
  if (!g_document_open || state.font_count == 0 || !state.menu) return false;
  if (item >= state.family_count) return false;
  // Ends text entry while the old font is still the current one.
  EndTextEntry();
  // The old mark is cleared before the new one is set, so choosing the same family again leaves it
  // checked.
  state.menu->items[state.current_family].mark = kMarkEnabled;
  state.menu->items[item].mark = kMarkChecked;
  state.current_family = item;
  // Forces LoadCurrentFont to read the data again, even for the same entry; the old block stays
  // until it is released there.
  state.loaded = -1;
  // If the family lacks the current size, its first directory entry with a listed size decides,
  // not the nearest size. With 18 and then 10 points in the file, a current size of 12 becomes 18,
  // index 9.
  if (FindEntry(state.current_family, state.current_size) < 0) {
    for (int i = 0; i < state.entries; ++i) {
      const int size_index = SizeIndexOf(state.directory[i].size);
      if (state.directory[i].family == state.families[item] && size_index >= 0) {
        state.current_size = size_index;
        break;
      }
    }
  }
  const int chosen = FindEntry(state.current_family, state.current_size);
  if (chosen >= 0) state.chosen = chosen;
  LoadCurrentFont();
  UpdateSizeMarks();
  return true;
}

bool SelectSize(uint16_t index) {
  if (index >= kPointSizeCount) return false;
  state.current_size = index;
  return SelectFamily(static_cast<uint16_t>(state.current_family));
}

void UpdateSizeMarks() {
  Menu* text_menu = TextMenu();
  if (!text_menu || state.family_count == 0) return;
  for (int i = 0; i < kPointSizeCount; ++i) {
    uint8_t mark = kMarkEnabled;
    if (FindEntry(state.current_family, i) < 0) {
      mark = kMarkDisabled;
    } else if (i == state.current_size) {
      mark = kMarkChecked;
    }
    text_menu->items[kFirstSizeItem + i].mark = mark;
  }
}

bool LoadCurrentFont() {
  if (state.font_count == 0 || state.chosen >= state.entries) return false;
  SetBusyPointer();
  bool loaded = state.chosen == state.loaded;
  if (!loaded) {
    // The old font goes first, so the two never occupy memory together. If loading then fails, no
    // font is left and CurrentFont returns null.
    ReleaseFontData();
    uint16_t length = 0;
    auto* data = static_cast<uint8_t*>(resources::LoadResource(
        kFontType, state.directory[state.chosen].resource_id, g_resource_file, &length));
    if (data && PrepareFont(data, length)) {
      state.data = data;
      state.font = {data, length};
      state.loaded = state.chosen;
      loaded = true;
    } else {
      farheap::Free(data);
    }
  }
  SetArrowPointer();
  return loaded;
}

void ReleaseFontData() {
  farheap::Free(state.data);
  state.data = nullptr;
  state.font = {nullptr, 0};
  state.loaded = -1;
}

// The pointer refers to the shared record, so its contents change with the next load or release.
const Font* CurrentFont() { return state.data ? &state.font : nullptr; }

int CharacterAdvance(uint8_t character, const Font& font) {
  const int spacing = GetSigned16(font.data + kSpacingAt);
  if (character == ' ') return GetSigned16(font.data + kSpaceWidthAt) + spacing;
  const int width = font.data[kWidthsAt + character];
  return width == 0 ? 0 : width + spacing;
}

// The spacing after the last character is included: widths 6 and 5 with spacing 1 give 13, not 12.
int StringWidth(const uint8_t* text, int length, const Font& font) {
  int width = 0;
  for (int i = 0; i < length; ++i) width += CharacterAdvance(text[i], font);
  return width;
}

int FontHeight(const Font& font) { return Get16(font.data + kHeightAt); }

void DrawString(const uint8_t* text, int length, const Font& font, int x, int y, int colour) {
  const int height = FontHeight(font);
  const int row_bytes = Get16(font.data + kRowBytesAt);
  const int spacing = GetSigned16(font.data + kSpacingAt);
  const int space_width = GetSigned16(font.data + kSpaceWidthAt);
  const uint8_t* bitmap = font.data + kFontHeaderBytes;
  // Set/reset through write mode 2: the colour goes to the bits of the bit mask, the latches
  // keep the others. Inked pixels falling into one screen byte are written together.
  vga::SetMapMask(0x0F);
  vga::SetWriteMode(2);
  uint32_t pending_offset = 0;
  uint8_t pending_mask = 0;
  auto flush = [&] {
    if (pending_mask == 0) return;
    vga::SetBitMask(pending_mask);
    // The read fills the latches with the byte's present pixels; without it, the bits outside the
    // mask would be written from an earlier read.
    vga::Read(pending_offset);
    vga::Write(pending_offset, static_cast<uint8_t>(colour));
    pending_mask = 0;
  };
  for (int r = 0; r < height; ++r) {
    const int screen_y = y + r;
    // Rows below the screen end the loop, while rows above it are only skipped because later ones
    // may be visible.
    if (screen_y > vga::kScreenHeight - 1) break;
    if (screen_y < 0) continue;
    const uint8_t* row = bitmap + static_cast<size_t>(r) * static_cast<size_t>(row_bytes);
    int pen = x;
    for (int i = 0; i < length; ++i) {
      const uint8_t c = text[i];
      if (c == ' ') {
        pen += space_width;
      } else {
        const int width = font.data[kWidthsAt + c];
        const int first = Get16(font.data + kOffsetsAt + 2 * c);
        for (int column = 0; column < width; ++column) {
          const int bit = first + column;
          if ((row[bit >> 3] & (0x80 >> (bit & 7))) == 0) continue;
          const int screen_x = pen + column;
          if (screen_x < 0 || screen_x >= vga::kScreenWidth) continue;
          const uint32_t offset =
              static_cast<uint32_t>(screen_y * vga::kBytesPerRow + (screen_x >> 3));
          // With 80 bytes a row, pixel (21, 2) is offset 162 with mask 0x04. A change of offset
          // writes out the finished byte before a new mask is gathered.
          if (offset != pending_offset) flush();
          pending_offset = offset;
          pending_mask = static_cast<uint8_t>(pending_mask | (0x80 >> (screen_x & 7)));
        }
        pen += width;
      }
      pen += spacing;
    }
  }
  // The last byte touched is still pending, as a flush otherwise happens only when the offset
  // changes.
  flush();
  vga::SetBitMask(0xFF);
  vga::SetWriteMode(0);
}

void ResetFonts() {
  ReleaseFontData();
  state.current_size = 0;
  state.chosen = 0;
  if (!state.menu || state.family_count == 0) return;
  // Every mark is cleared because current_family is about to become 0, and SelectFamily would then
  // unmark only item 0 and leave the old family checked.
  for (int i = 0; i < state.family_count; ++i) state.menu->items[i].mark = kMarkEnabled;
  state.current_family = 0;
  SelectFamily(0);
  Menu* text_menu = TextMenu();
  // Relies on the marks UpdateSizeMarks sets during SelectFamily: sizes the family lacks are
  // disabled, so the first other item is its smallest size.
  for (int i = 0; text_menu && i < kPointSizeCount; ++i) {
    if (text_menu->items[kFirstSizeItem + i].mark != kMarkDisabled) {
      SelectSize(static_cast<uint16_t>(i));
      break;
    }
  }
}
