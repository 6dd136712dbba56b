/*
 * Runs the palette dialog, its slider dialog for a single colour, and the reading and writing of
 * palette files. SetPalette works on a heap copy: EditColour and Load change that copy, Save
 * writes it out, and Ok copies it over the document's palette. The display runs ahead of this,
 * since the sliders write straight to the DAC and a loaded palette is applied at once, so
 * SetPalette ends by applying the document's palette again. Swatch presses change the program's
 * current colours directly, which is why the old ones are kept for Cancel.
 */
#include <cstdio>
#include <cstring>

#include "colour/colours.h"
#include "colour/palette.h"
#include "colour/settings_dialog.h"
#include "colour/swatch_labels.h"
#include "colour/utility_files.h"
#include "drivers/format_driver.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/video_bios.h"
#include "shell/config_block.h"
#include "shell/program_state.h"
#include "ui/alerts.h"
#include "ui/dialog.h"
#include "ui/icons.h"
#include "ui/input.h"
#include "ui/interface_colours.h"
#include "ui/message_table.h"
#include "ui/scroll_bars.h"
#include "ui/window.h"

namespace {

constexpr char kPaletteType[4] = {'C', 'M', 'A', 'P'};
constexpr char kPaletteDescription[] = "16/256 colour palette";

// The resource's 256 entries: the palette's 16 first, the rest black.
void PaletteResource(const uint8_t palette[kPaletteBytes], uint8_t entries[kPaletteFileBytes]) {
  std::memset(entries, 0, kPaletteFileBytes);
  std::memcpy(entries, palette, kPaletteBytes);
}

// --- The swatches of "Edit colour" -----------------------------------------------------------

constexpr int kSwatchesPerRow = 8;
// A swatch covers 33 pixels, as both its edges are drawn, and its outline adds one on each side.
// The pitch of 36 therefore leaves one free pixel between neighbouring outlines; a smaller pitch
// would make them touch.
constexpr int kSwatchPitch = 36;
constexpr int kSwatchSize = 32;
constexpr int kLabelHeight = 8;

struct Swatches {
  int16_t left, top;  // the dialog's inner top-left corner
  uint16_t count;
};

// Swatches run left to right, eight to a row. Swatch 10 is in column 2 of row 1, so it starts 16 +
// 72 = 88 pixels right of and 40 + 36 = 76 pixels below the inner corner.
Rect SwatchRect(const Swatches& swatches, uint16_t i) {
  const auto left = static_cast<int16_t>(swatches.left + 16 + kSwatchPitch * (i % kSwatchesPerRow));
  const auto top = static_cast<int16_t>(swatches.top + 40 + kSwatchPitch * (i / kSwatchesPerRow));
  return {left, top, static_cast<int16_t>(left + kSwatchSize),
          static_cast<int16_t>(top + kSwatchSize)};
}

// Filled with its colour, outlined one pixel outside in ink, its label laid over with XOR in
// colour 15 from one pixel right of its left edge down to one pixel above its bottom edge.
void DrawSwatches(const Swatches& swatches) {
  HidePointer();
  for (uint16_t i = 0; i < swatches.count; ++i) {
    const Rect r = SwatchRect(swatches, i);
    setfillstyle(SOLID_FILL, i);
    bar(r.left, r.top, r.right, r.bottom);
    setcolor(g_interface_colours[kInk]);
    rectangle(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
    uint8_t* label = SwatchLabelPicture(i);
    if (!label) continue;
    // The label and the image made from it are separate allocations. The label is freed below even
    // when no image could be made.
    if (uint8_t* image = MonoToImage(label)) {
      putimage(r.left + 1, r.bottom - kLabelHeight, image, XOR_PUT);
      farheap::Free(image);
    }
    farheap::Free(label);
  }
  ShowPointer();
}

// The swatch under the point, or -1.
int SwatchAt(const Swatches& swatches, Point point) {
  for (uint16_t i = 0; i < swatches.count; ++i) {
    const Rect r = SwatchRect(swatches, i);
    // Both edges count, matching the area that bar() fills. The gaps between swatches belong to
    // none of them and give -1.
    if (point.x >= r.left && point.x <= r.right && point.y >= r.top && point.y <= r.bottom)
      return i;
  }
  return -1;
}

// Polls until no button is down, discarding the positions read on the way.
void WaitForRelease() {
  Point point;
  while (PollMouse(&point) != 0) {
  }
}

void ShowPalette(const uint8_t palette[kPaletteBytes]) {
  SetBusyPointer();
  ApplyPalette(palette);
  SetArrowPointer();
}

// --- "Edit fill" -----------------------------------------------------------------------------

constexpr int kChannels = 3;
constexpr int kSliderLength = 264;
constexpr int16_t kLargestLevel = 255;
constexpr int kValueBytes = 4;  // three characters and the NUL

// What the slider callback needs, handed to it as its context. Element c of the three arrays
// belongs to the same channel, in the order red, green, blue.
struct ColourEditor {
  uint16_t index;
  ScrollBar sliders[kChannels];
  char values[kChannels][kValueBytes];
  StaticTextControl value_texts[kChannels];
};

// The value as the display shows it: "%u", blank-padded to its three characters so that a
// shorter number covers a longer one.
void ShowValue(ColourEditor* editor, int channel) {
  std::snprintf(editor->values[channel], kValueBytes, "%-3u",
                static_cast<unsigned>(editor->sliders[channel].value));
  DrawStaticText(&editor->value_texts[channel]);
}

uint8_t Level(const ScrollBar& slider) { return static_cast<uint8_t>(slider.value); }

// Takes the levels from the sliders and not from the palette entry, which stays unchanged until
// Ok. The DAC holds 6 bits a channel, so a level of 200 is sent as 50.
void ShowLiveColour(const ColourEditor& editor) {
  video_bios::SetDacRegister(editor.index, Level(editor.sliders[0]) >> 2,
                             Level(editor.sliders[1]) >> 2, Level(editor.sliders[2]) >> 2);
}

// Every movement of a slider: the colour register and the number at once.
void SliderMoved(ScrollBar* slider, void* context) {
  auto* editor = static_cast<ColourEditor*>(context);
  ShowLiveColour(*editor);
  // The channel is the slider's position in the array, so `slider` must be an element of this
  // editor's `sliders`.
  ShowValue(editor, static_cast<int>(slider - editor->sliders));
}

}  // namespace

void EditColour(uint8_t working[kPaletteBytes], uint16_t index) {
  // Entry 16 would lie past the 48 bytes, and 16 is also the background value that ClearColours
  // sets.
  if (index >= kPaletteEntries) return;
  SettingsDialog dialog;
  ButtonControl buttons[2];
  const uint16_t slots[] = {kMsgOk, kMsgCancel};
  if (!OpenSettingsDialog(&dialog, {32, 32, 404, 230}, kMsgEditFill, 8, buttons, slots, 2)) return;
  Window* window = &dialog.window;

  ColourEditor editor;
  editor.index = index;
  uint8_t* entry = working + 3 * index;
  StaticTextControl names[kChannels];
  const uint16_t name_slots[kChannels] = {kMsgRed, kMsgGreen, kMsgBlue};
  const auto length = static_cast<int16_t>(dialog.inner.right - dialog.inner.left - 108);
  for (int c = 0; c < kChannels; ++c) {
    const int16_t y = dialog.Y(30 + 20 * c);
    ScrollBar& slider = editor.sliders[c];
    AddHScrollBar(window, &slider, dialog.X(8), y, length, 0, kLargestLevel, entry[c], kEnabled);
    const auto value_x = static_cast<int16_t>(slider.bar.right + 8);
    const auto text_y = static_cast<int16_t>(y + 4);
    // Made an empty string before the control receives it. ShowValue comes after AddStaticText
    // because it draws that control.
    editor.values[c][0] = '\0';
    AddStaticText(window, &editor.value_texts[c], value_x, text_y, editor.values[c], kEnabled);
    ShowValue(&editor, c);
    // The name starts after the three characters of the number, 8 pixels each, and a gap of 8: 32
    // pixels right of value_x.
    AddStaticText(window, &names[c], static_cast<int16_t>(value_x + 8 * (kValueBytes - 1) + 8),
                  text_y, MessageText(name_slots[c]), kEnabled);
  }
  // The sample shows the colour index, so it follows the colour register.
  const ScrollBar& blue = editor.sliders[kChannels - 1];
  HidePointer();
  setfillstyle(SOLID_FILL, index);
  bar(blue.bar.left, blue.bar.bottom + 10, blue.bar.right, blue.bar.bottom + 40);
  setcolor(g_interface_colours[kInk]);
  rectangle(blue.bar.left, blue.bar.bottom + 10, blue.bar.right, blue.bar.bottom + 40);
  ShowPointer();

  bool accepted = false;
  for (;;) {
    Point point;
    uint16_t flags;
    if (NextPress(&dialog, &point, &flags) == 0) continue;
    if (flags & kHitButton) {
      Control* pressed = PressedButton(&dialog, point);
      if (pressed == &buttons[0].header) accepted = true;
      // Either button ends the loop; `accepted` tells them apart afterwards.
      if (pressed == &buttons[0].header || pressed == &buttons[1].header) break;
    } else if (flags & kHitHorizontalScrollBar) {
      TrackScrollBar(FindScrollBar(window, point), point, SliderMoved, &editor);
      // When tracking ends, the numbers and the register are set once more from the final slider
      // values.
      for (int c = 0; c < kChannels; ++c) ShowValue(&editor, c);
      ShowLiveColour(editor);
    } else {
      Beep();
    }
  }
  if (accepted)
    for (int c = 0; c < kChannels; ++c) entry[c] = Level(editor.sliders[c]);
  CloseWindow(window);
  // After Ok the entry holds the new levels; after Cancel it still holds the old ones, so this
  // takes back what the sliders did to the register.
  video_bios::SetDacRegister(index, entry[0] >> 2, entry[1] >> 2, entry[2] >> 2);
}

bool ReadPaletteFile(const char* path, uint8_t palette[kPaletteBytes]) {
  return ReadFirstResource(path, kPaletteType, palette, kPaletteBytes);
}

bool WritePaletteFile(const char* path, const uint8_t palette[kPaletteBytes]) {
  uint8_t entries[kPaletteFileBytes];
  // The file gets a full 256-entry resource, though ReadPaletteFile asks for just the first 48
  // bytes.
  PaletteResource(palette, entries);
  return WriteSingleResourceFile(path, kPaletteDescription, kPaletteType, entries,
                                 kPaletteFileBytes);
}

bool SetPalette(uint8_t document_palette[kPaletteBytes], uint16_t colours) {
  if (!g_document_open) return false;
  // Allocated before the dialog opens, so every way out from here on has to free it.
  auto* working = static_cast<uint8_t*>(farheap::Allocate(kPaletteBytes));
  if (!working) {
    ShowError(kTsyeNoMemory);
    return false;
  }
  std::memcpy(working, document_palette, kPaletteBytes);
  // Kept because a press on a swatch changes the current colours at once; Cancel puts these back.
  const uint16_t foreground = ForegroundColour();
  const uint16_t background = BackgroundColour();

  SettingsDialog dialog;
  enum { kOk, kCancel, kEdit, kSave, kLoad, kButtons };
  ButtonControl buttons[kButtons];
  const uint16_t slots[kButtons] = {kMsgOk, kMsgCancel, kMsgEdit, kMsgSave, kMsgLoad};
  if (!OpenSettingsDialog(&dialog, {64, 64, 380, 226}, kMsgEditColour, 8, buttons, slots,
                          kButtons)) {
    farheap::Free(working);
    return false;
  }
  DrawSunkenFrame(dialog.X(8), dialog.Y(28), static_cast<int16_t>(dialog.inner.right - 8),
                  dialog.Y(120));
  // Limited to the 16 entries the palette has; a picture with fewer colours shows just its own.
  const Swatches swatches = {dialog.inner.left, dialog.inner.top,
                             colours < kPaletteEntries ? colours : uint16_t{kPaletteEntries}};
  DrawSwatches(swatches);

  bool accepted = false;
  for (;;) {
    Point point;
    uint16_t flags;
    const uint16_t mouse = NextPress(&dialog, &point, &flags);
    if (mouse == 0) continue;
    if (flags & kHitButton) {
      Control* pressed = PressedButton(&dialog, point);
      if (pressed == &buttons[kOk].header) {
        accepted = true;
        break;
      }
      if (pressed == &buttons[kCancel].header) break;
      if (pressed == &buttons[kEdit].header) {
        // The button that pressed Edit picks the entry: the left one edits the foreground colour,
        // the right one the background colour. With both down, the left one decides.
        EditColour(working, (mouse & 1) ? ForegroundColour() : BackgroundColour());
      } else if (pressed == &buttons[kSave].header) {
        uint8_t entries[kPaletteFileBytes];
        // Saves the working copy, so the file includes edits that have not been accepted with Ok.
        PaletteResource(working, entries);
        SaveSettingsFile(g_config.palette_extension, kPaletteDescription, kPaletteType, entries,
                         kPaletteFileBytes);
      } else if (pressed == &buttons[kLoad].header) {
        // Loads into the working copy, so Cancel still drops the loaded colours. Results other
        // than kDone and kFailed pass without a message.
        const FileResult loaded =
            LoadSettingsFile(g_config.palette_extension, kPaletteType, working, kPaletteBytes);
        if (loaded == FileResult::kDone) ShowPalette(working);
        if (loaded == FileResult::kFailed) ShowError(kTsyeErrorReading);
      }
    } else if (const int swatch = SwatchAt(swatches, point); swatch >= 0) {
      if (mouse & 1)
        SetForegroundColour(static_cast<uint16_t>(swatch));
      else
        SetBackgroundColour(static_cast<uint16_t>(swatch));
      // Repainting all swatches moves the labels to the new current colours. Each swatch is filled
      // afresh first, so an old label drawn with XOR does not show through.
      DrawSwatches(swatches);
      // Keeps one long press from being handled again on the next turn of the loop.
      WaitForRelease();
    } else {
      Beep();
    }
  }
  if (accepted) {
    std::memcpy(document_palette, working, kPaletteBytes);
  } else {
    // The working copy is simply dropped on Cancel, but the current colours were changed in place
    // and need restoring.
    SetForegroundColour(foreground);
    SetBackgroundColour(background);
  }
  CloseWindow(&dialog.window);
  // Needed after Cancel too, as the DAC may still show edited or loaded colours.
  ShowPalette(document_palette);
  farheap::Free(working);
  // True means the dialog ran, whether it was left by Ok or by Cancel.
  return true;
}
