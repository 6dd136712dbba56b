// Monochrome pictures turned into screen images, the bevel decoder and the icon control.
//
// A screen image holds, for each row, four plane chunks of (width + 7) / 8 bytes: colour bit 3
// first, then bits 2, 1 and 0. The plain conversions copy the picture's row into the chunks of
// the colour bits they want set; the bevel decoder works a pixel at a time, because every face
// pixel takes its colour from where it lies (top edge, face, bottom edge, left or right rim).
#include "ui/icons.h"

#include <cstring>

#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/little_endian.h"
#include "ui/input.h"
#include "ui/interface_colours.h"

namespace {

constexpr int kPlanes = 4;

struct PictureSize {
  int width, height, row_bytes;
};

PictureSize SizeOf(const uint8_t* picture) {
  int width = Get16(picture) + 1;
  int height = Get16(picture + 2) + 1;
  return {width, height, (width + 7) / 8};
}

// An image of the picture's size with its header written, or null when it does not fit the
// graphics layer's image limit or the heap.
uint8_t* NewImage(const PictureSize& size) {
  unsigned bytes = imagesize(0, 0, size.width, size.height);
  if (bytes == 0xFFFFu) return nullptr;
  auto* image = static_cast<uint8_t*>(farheap::Allocate(bytes));
  if (!image) return nullptr;
  std::memset(image, 0, bytes);
  Put16(image, static_cast<uint16_t>(size.width - 1));
  Put16(image + 2, static_cast<uint16_t>(size.height - 1));
  return image;
}

// Each row's chunk for colour bit (3 - chunk) is the picture's row where `colour` has that bit.
uint8_t* RowsInColour(const uint8_t* picture, int colour) {
  if (!picture) return nullptr;
  PictureSize size = SizeOf(picture);
  uint8_t* image = NewImage(size);
  if (!image) return nullptr;
  const uint8_t* in = picture + 4;
  uint8_t* out = image + 4;
  for (int row = 0; row < size.height; ++row, in += size.row_bytes) {
    for (int chunk = 0; chunk < kPlanes; ++chunk, out += size.row_bytes) {
      if (colour & (8 >> chunk)) std::memcpy(out, in, size.row_bytes);
    }
  }
  return image;
}

bool Ink(const uint8_t* row, int x) { return row[x >> 3] & (0x80 >> (x & 7)); }

// The colour of the face pixel (x, row) of a w x h icon in the bevel with highlight H, face F
// and shadow S.
int BevelColour(int x, int row, int w, int h, int highlight, int face, int shadow) {
  if (row < 2) return row == 1 && x == w - 1 ? shadow : highlight;
  if (row >= h - 2) return row == h - 2 && x == 0 ? highlight : shadow;
  if (x >= w - 2) return shadow;
  if (x < 2) return highlight;
  return face;
}

void PutAndFree(uint8_t* image, int x, int y, int operation) {
  if (!image) {
    Beep();
    return;
  }
  HidePointer();
  putimage(x, y, image, operation);
  ShowPointer();
  farheap::Free(image);
}

void WaitForRelease() {
  Point point;
  while (PollMouse(&point) != 0) {
  }
}

}  // namespace

// In-memory icon form: width - 1, height - 1 (little-endian), then the rows, 1 = ink.
// clang-format off
const uint8_t kAlertPicture[] = {
    0x1F, 0x00, 0x1F, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18,
    0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00, 0xE8,
    0x00, 0x00, 0x0F, 0x18, 0x00, 0x07, 0xF9, 0xF8, 0x08, 0x1F, 0xFF, 0xF8, 0x1E, 0xFF, 0x3F, 0xF8,
    0x1E, 0xFF, 0xDF, 0xF8, 0x1E, 0x7F, 0xEF, 0xF8, 0x08, 0xF0, 0x70, 0xF8, 0x00, 0xE0, 0x38, 0x38,
    0x00, 0xE0, 0x38, 0x38, 0x00, 0xE0, 0x38, 0x18, 0x00, 0xF0, 0x78, 0x18, 0x00, 0x7F, 0xF0, 0x00,
    0x00, 0x3F, 0xE0, 0x00, 0x00, 0x0F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

const uint8_t kUpArrowPicture[] = {
    0x0F, 0x00, 0x0F, 0x00,
    0xFF, 0xFF, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x81, 0x81, 0x81, 0x81, 0x83, 0xC1, 0x83, 0xC1,
    0x87, 0xE1, 0x87, 0xE1, 0x8F, 0xF1, 0x8F, 0xF1, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0xFF, 0xFF,
};

const uint8_t kDownArrowPicture[] = {
    0x0F, 0x00, 0x0F, 0x00,
    0xFF, 0xFF, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x8F, 0xF1, 0x8F, 0xF1, 0x87, 0xE1, 0x87, 0xE1,
    0x83, 0xC1, 0x83, 0xC1, 0x81, 0x81, 0x81, 0x81, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0xFF, 0xFF,
};

const uint8_t kLeftArrowPicture[] = {
    0x0F, 0x00, 0x0F, 0x00,
    0xFF, 0xFF, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x31, 0x80, 0xF1, 0x83, 0xF1, 0x8F, 0xF1,
    0x8F, 0xF1, 0x83, 0xF1, 0x80, 0xF1, 0x80, 0x31, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0xFF, 0xFF,
};

const uint8_t kRightArrowPicture[] = {
    0x0F, 0x00, 0x0F, 0x00,
    0xFF, 0xFF, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x8C, 0x01, 0x8F, 0x01, 0x8F, 0xC1, 0x8F, 0xF1,
    0x8F, 0xF1, 0x8F, 0xC1, 0x8F, 0x01, 0x8C, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0xFF, 0xFF,
};

// The check marks are 10 pixels wide in 2-byte rows; the bits past the width are not drawn.
const uint8_t kCheckMarkPicture[] = {
    0x09, 0x00, 0x09, 0x00,
    0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0x1E, 0xFE, 0x7E, 0xDC, 0xFE,
    0x99, 0xFE, 0x93, 0xFE, 0x87, 0xFE, 0x8F, 0xFE, 0x9F, 0xFE,
};

const uint8_t kPressedCheckMarkPicture[] = {
    0x09, 0x00, 0x09, 0x00,
    0x00, 0x01, 0x00, 0x01, 0x00, 0xE1, 0x01, 0x81, 0x23, 0x01,
    0x66, 0x01, 0x6C, 0x01, 0x78, 0x01, 0x70, 0x01, 0x60, 0x01,
};
// clang-format on

static_assert(sizeof kAlertPicture == 4 + 32 * 4);
static_assert(sizeof kUpArrowPicture == 4 + 16 * 2 && sizeof kDownArrowPicture == 4 + 16 * 2);
static_assert(sizeof kLeftArrowPicture == 4 + 16 * 2 && sizeof kRightArrowPicture == 4 + 16 * 2);
static_assert(sizeof kCheckMarkPicture == 4 + 10 * 2);
static_assert(sizeof kPressedCheckMarkPicture == 4 + 10 * 2);

uint8_t* MonoToImage(const uint8_t* picture) { return RowsInColour(picture, 15); }

uint8_t* MonoToShadedImage(const uint8_t* picture) {
  return RowsInColour(picture, g_interface_colours[kLightShade]);
}

uint8_t* IconToImage(const uint8_t* picture, IconLook look) {
  if (!picture) return nullptr;
  PictureSize size = SizeOf(picture);
  uint8_t* image = NewImage(size);
  if (!image) return nullptr;
  int paper = g_interface_colours[kPaper], dark = g_interface_colours[kDarkShade];
  int highlight = look == kPressedLook ? dark : paper;
  int shadow = look == kPressedLook ? paper : dark;
  int face = g_interface_colours[kLightShade];
  const uint8_t* in = picture + 4;
  uint8_t* out = image + 4;
  for (int row = 0; row < size.height; ++row, in += size.row_bytes) {
    for (int x = 0; x < size.width; ++x) {
      int colour =
          Ink(in, x) ? 0 : BevelColour(x, row, size.width, size.height, highlight, face, shadow);
      uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      for (int chunk = 0; chunk < kPlanes; ++chunk) {
        if (colour & (8 >> chunk)) out[chunk * size.row_bytes + (x >> 3)] |= bit;
      }
    }
    out += kPlanes * size.row_bytes;
  }
  return image;
}

void AddIcon(Window* window, IconControl* icon, int16_t x, int16_t y, const uint8_t* picture,
             uint8_t selected, void (*callback)(), int16_t state, int16_t plain) {
  icon->header.kind = kIconKind;
  icon->x = x;
  icon->y = y;
  PictureSize size = picture ? SizeOf(picture) : PictureSize{0, 0, 0};
  SetRect(&icon->rect, x, y, static_cast<int16_t>(x + size.width),
          static_cast<int16_t>(y + size.height));
  icon->selected = selected;
  icon->state = state;
  icon->plain = plain;
  icon->picture = picture;
  icon->callback = callback;
  AppendControl(window, &icon->header);
  DrawIcon(icon);
}

void DrawIcon(IconControl* icon) {
  if (icon->plain) {
    bool as_is = icon->selected && icon->state != kDisabled;
    PutAndFree(MonoToImage(icon->picture), icon->x, icon->y, as_is ? COPY_PUT : NOT_PUT);
  } else {
    IconLook look = icon->selected ? kPressedLook : kRaisedLook;
    PutAndFree(IconToImage(icon->picture, look), icon->x, icon->y, COPY_PUT);
  }
}

void ClickIcon(Control* control) {
  if (!control || control->kind != kIconKind) return;
  auto* icon = As<IconControl>(control);
  Point point;
  MousePosition(&point);
  if (!PointInRect(point, icon->rect) || icon->state != kEnabled) return;
  if (icon->plain) {
    InvertRect(icon->rect);
    WaitForRelease();
    InvertRect(icon->rect);
  } else {
    PutAndFree(IconToImage(icon->picture, kPressedLook), icon->x, icon->y, COPY_PUT);
    WaitForRelease();
    PutAndFree(IconToImage(icon->picture, kRaisedLook), icon->x, icon->y, COPY_PUT);
  }
  if (icon->callback) icon->callback();
}
