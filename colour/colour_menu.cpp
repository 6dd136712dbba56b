/*
 * Builds the Colour menu's sixteen swatch cells in one pass, then resizes the grid to suit each
 * picture. BuildColourMenu paints an image per colour and ties it to an icon in `icons`, which the
 * menu items point at, so the icons must live as long as the menu. ChooseColour takes the index of
 * the pressed cell as the colour itself. SizeColourMenu changes just the count and the rows, so
 * the images are made once and stay allocated.
 */
#include "colour/colour_menu.h"

#include "colour/colours.h"
#include "colour/swatch_labels.h"
#include "platform/farheap.h"
#include "platform/little_endian.h"
#include "shell/program_state.h"
#include "ui/message_table.h"

Menu g_colour_menu = {};

namespace {

constexpr uint16_t kColours = 16;
constexpr uint16_t kColumns = 2;
constexpr int kSwatchSize = 32;
constexpr int kPlaneRowBytes = kSwatchSize / 8;
constexpr int kPlanes = 4;
// The graphics library's image: width - 1, height - 1, then per row the plane rows of colour
// bits 3, 2, 1 and 0.
constexpr uint32_t kSwatchImageBytes = 4 + kSwatchSize * kPlanes * kPlaneRowBytes;  // 516
constexpr uint16_t kScreenImageKind = 0;

MenuIcon icons[kColours];

uint8_t* NewSwatchImage(uint16_t colour) {
  auto* image = static_cast<uint8_t*>(farheap::Allocate(kSwatchImageBytes));
  if (!image) return nullptr;
  Put16(image, kSwatchSize - 1);
  Put16(image + 2, kSwatchSize - 1);
  uint8_t* row = image + 4;
  for (int y = 0; y < kSwatchSize; ++y) {
    for (int plane = 0; plane < kPlanes; ++plane) {
      // Tests colour bit 3 for the first plane row and bit 0 for the last: colour 5 (0101b) gives
      // plane rows of 00h, FFh, 00h and FFh.
      const uint8_t fill = (colour >> (3 - plane)) & 1 ? 0xFF : 0x00;
      for (int b = 0; b < kPlaneRowBytes; ++b) *row++ = fill;
    }
  }
  return image;
}

}  // namespace

void BuildColourMenu() {
  g_colour_menu.count = 0;
  g_colour_menu.kind = kGridMenu;
  g_colour_menu.columns = kColumns;
  g_colour_menu.rows = kColours / kColumns;
  const char* title = MessageText(kMsgColourTitle);
  // The menu starts zeroed, so no NUL has to be written after the copied characters.
  for (int i = 0; i < kMenuTitleBytes - 1 && title[i]; ++i) g_colour_menu.title[i] = title[i];
  for (uint16_t i = 0; i < kColours; ++i) {
    uint8_t* image = NewSwatchImage(i);
    if (!image) return;
    icons[i] = {kScreenImageKind, 0, SwatchLabelPicture, image};
    MenuItem& item = g_colour_menu.items[i];
    item.mark = kMarkEnabled;
    item.handler.grid = ChooseColour;
    item.picture = &icons[i];
    g_colour_menu.count = static_cast<uint16_t>(i + 1);
  }
  AddMenu(&g_colour_menu);
}

bool ChooseColour(uint16_t item, uint16_t buttons) {
  if (!g_document_open || item >= kColours) return false;
  if (buttons & 1) SetForegroundColour(item);
  if (buttons & 2) SetBackgroundColour(item);
  return true;
}

void SizeColourMenu(uint16_t colours) {
  if (colours > kColours) colours = kColours;
  // A menu whose building stopped short keeps the cells it has.
  uint16_t built = 0;
  while (built < kColours && g_colour_menu.items[built].picture) ++built;
  g_colour_menu.count = colours < built ? colours : built;
  // Rounded up so that an odd last cell gets a row: 5 cells make (5 + 1) / 2 = 3 rows.
  g_colour_menu.rows = static_cast<uint16_t>((g_colour_menu.count + kColumns - 1) / kColumns);
}

void ResetColourMenu() {
  for (MenuIcon& icon : icons) icon.flag = 0;
}
