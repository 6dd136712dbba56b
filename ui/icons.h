// Monochrome pictures (16-bit width - 1, 16-bit height - 1, rows of (width + 7) / 8 bytes, bit 7
// leftmost) turned into screen images, and the icon control.
#pragma once

#include <cstdint>

#include "ui/window.h"

// Screen images in the graphics library's format, allocated from the far heap; the caller frees
// them with farheap::Free. Null when the image does not fit or cannot be allocated.
uint8_t* MonoToImage(const uint8_t* picture);        // 1 bits colour 15, 0 bits colour 0
uint8_t* MonoToShadedImage(const uint8_t* picture);  // 1 bits light shade, 0 bits colour 0
enum IconLook { kRaisedLook = 0, kPressedLook = 1 };
uint8_t* IconToImage(const uint8_t* picture, IconLook look);  // the bevel decoder

struct IconControl {
  Control header;  // kind 8
  int16_t x, y;
  Rect rect;  // (x, y, x + width, y + height): the hit rectangle
  uint8_t selected;
  int16_t state;  // kEnabled or kDisabled
  int16_t plain;  // 0: icon picture with the bevel; non-zero: plain white-on-black picture
  const uint8_t* picture;
  void (*callback)();
};

// The built-in pictures, in the in-memory icon form (1 = ink). The alert symbol and the arrows
// are drawn with the bevel; the two check marks are plain pictures laid over a check box: the
// check mark with AND (a black tick), the pressed one with OR (a white tick).
extern const uint8_t kAlertPicture[];    // 32 x 32
extern const uint8_t kUpArrowPicture[];  // 16 x 16 each
extern const uint8_t kDownArrowPicture[];
extern const uint8_t kLeftArrowPicture[];
extern const uint8_t kRightArrowPicture[];
extern const uint8_t kCheckMarkPicture[];  // 10 x 10
extern const uint8_t kPressedCheckMarkPicture[];

void AddIcon(Window* window, IconControl* icon, int16_t x, int16_t y, const uint8_t* picture,
             uint8_t selected, void (*callback)(), int16_t state, int16_t plain);
void DrawIcon(IconControl* icon);
// Click feedback and the callback; nothing when the pointer is off the icon or it is disabled.
void ClickIcon(Control* icon);
