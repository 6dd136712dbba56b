/*
 * Lets the user pick a printer and a number of copies, then prints the open document's picture.
 * Print stores pending drawing, loads the driver module, builds the list of names and sizes the
 * window to it; RunDialog then handles input until a button ends it. A printer is known by its
 * index in that list, which is also the check box index and the value kept in
 * g_config.default_printer. The driver stays loaded until the dialog has closed, because printing
 * takes place inside it.
 */
#include "printing/print_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "canvas/canvas.h"
#include "documents/document.h"
#include "platform/keyboard.h"
#include "printing/print_job.h"
#include "shell/config_block.h"
#include "shell/program_state.h"
#include "ui/dialog.h"
#include "ui/input.h"
#include "ui/message_table.h"
#include "ui/window.h"

namespace {

constexpr char kBuiltInNames[kBuiltInPrinters][kPrinterNameBytes] = {
    "LaserJet 75 DPI",   "LaserJet 100 DPI",   "LaserJet 150 DPI",   "LaserJet 300 DPI",
    "PostScript 75 DPI", "PostScript 100 DPI", "PostScript 150 DPI", "PostScript 300 DPI"};
constexpr int kCopiesCapacity = 4;  // three digits and the NUL
constexpr uint16_t kMaxCopies = 99;

uint16_t DigitsOnly(uint16_t key) { return key >= '0' && key <= '9' ? key : 0; }

void ShowCopies(char* text, uint16_t copies) {
  // The remainder keeps the text to three digits, so it fits the field's buffer for any value.
  std::snprintf(text, kCopiesCapacity, "%u", static_cast<unsigned>(copies % 1000));
}

int16_t Offset(int16_t origin, int offset) { return static_cast<int16_t>(origin + offset); }

// Runs the dialog over the list, printing on "Ok". False when the dialog cannot be opened.
bool RunDialog(const Rect& inner, char (*list)[kPrinterNameBytes], int entries,
               PrinterModule* driver) {
  Window window;
  if (!OpenWindow(&window, inner, kDialogStyle)) {
    Beep();
    return false;
  }
  const int16_t left = inner.left;
  const int16_t top = inner.top;
  const int width = inner.right - inner.left;
  const int height = inner.bottom - inner.top;

  ButtonControl ok;
  ButtonControl cancel;
  SetButtonRect(&ok.rect, MessageText(kMsgOk), Offset(left, 8), Offset(top, height - 23));
  AddButton(&window, &ok, MessageText(kMsgOk), kEnabled);
  // Cancel is placed from the right edge of Ok, so the rectangle of Ok has to be set first.
  SetButtonRect(&cancel.rect, MessageText(kMsgCancel), static_cast<int16_t>(ok.rect.right + 8),
                ok.rect.top);
  AddButton(&window, &cancel, MessageText(kMsgCancel), kEnabled);

  StaticTextControl title;
  AddStaticText(&window, &title, Offset(left, 8), Offset(top, 10), MessageText(kMsgPrint),
                kEnabled);
  // The frame takes in the printer rows and the copies line below them. With 8 entries the window
  // is 272 high: the last row is at 174, the copies line at 272 - 80 = 192, and the frame ends at
  // 208.
  DrawSunkenFrame(Offset(left, 8), Offset(top, 28), Offset(left, width - 8),
                  Offset(top, 48 + 20 * entries));
  CheckBoxControl boxes[kPrinterListSize];
  // If the configured number is not below entries, as can happen when the list has become shorter,
  // no box starts out ticked.
  for (int i = 0; i < entries; ++i)
    AddCheckBox(&window, &boxes[i], Offset(left, 16), Offset(top, 34 + 20 * i), list[i],
                i == g_config.default_printer ? 0xFF : 0, kEnabled);

  StaticTextControl label;
  const char* copies_label = MessageText(kMsgCopies);
  AddStaticText(&window, &label, Offset(left, 16), Offset(top, height - 80), copies_label,
                kEnabled);
  char copies_text[kCopiesCapacity];
  ShowCopies(copies_text, 1);
  EditFieldControl copies;
  AddEditField(&window, &copies,
               Offset(left, 16 + 8 * static_cast<int>(std::strlen(copies_label)) + 8),
               Offset(top, height - 80), kCopiesCapacity, copies_text, DigitsOnly, kEnabled);

  // Only Ok and Cancel leave the loop; keys are handled on every pass, before the mouse is looked
  // at.
  for (;;) {
    DialogKeys(&window);
    Point point;
    if (PollMouse(&point) == 0) continue;
    const uint16_t flags = HitTest(point, &window);
    if (flags & kHitButton) {
      Control* pressed = PressButton(FindButton(&window, point));
      if (pressed == &ok.header) {
        // The text is limited again here, so the count shown and the count printed agree: "150"
        // becomes 99.
        const uint16_t count = LimitCopies(copies_text);
        ShowCopies(copies_text, count);
        DrawEditField(&copies);
        PrintPicture(g_document.picture, g_document.palette, g_config.default_printer, driver,
                     count);
        break;
      }
      if (pressed == &cancel.header) break;
    } else if (flags & kHitCheckBox) {
      auto* box = As<CheckBoxControl>(FindCheckBox(&window, point));
      if (!box) continue;
      PressCheckBox(box);
      // Makes the boxes exclusive: the pressed one ends up on, whatever its state was, and the
      // others off. Only boxes whose state differs are redrawn. The choice goes into g_config at
      // once, so Cancel does not take it back.
      for (int i = 0; i < entries; ++i) {
        const uint8_t on = &boxes[i] == box ? 0xFF : 0;
        if (boxes[i].checked != on) {
          boxes[i].checked = on;
          DrawCheckBox(&boxes[i]);
        }
        if (on) g_config.default_printer = static_cast<uint16_t>(i);
      }
    } else if (flags & kHitEditField) {
      auto* field = As<EditFieldControl>(FindEditField(&window, point));
      if (field && ActivateEditField(field)) {
        // Rewrites what was typed in its limited form: an empty field becomes "1" and "007"
        // becomes "7". The text may have changed length, so the cursor is moved to its new end.
        ShowCopies(copies_text, LimitCopies(copies_text));
        field->cursor = static_cast<int16_t>(std::strlen(copies_text));
        DrawEditField(field);
      }
    } else {
      Beep();
    }
  }
  CloseWindow(&window);
  return true;
}

}  // namespace

// The list must have room for kPrinterListSize names. The built-in printers come first, so their
// numbers are the same with or without a driver; the driver's modes follow in the space left.
int BuildPrinterList(const PrinterModule* driver, char (*list)[kPrinterNameBytes]) {
  std::memcpy(list, kBuiltInNames, sizeof kBuiltInNames);
  if (!driver) return kBuiltInPrinters;
  return kBuiltInPrinters + PrinterModeNames(driver->image, driver->image_length,
                                             list + kBuiltInPrinters,
                                             kPrinterListSize - kBuiltInPrinters);
}

uint16_t LimitCopies(const char* text) {
  const unsigned long value = std::strtoul(text, nullptr, 10);
  // strtoul gives 0 for empty text as well as for "0"; both mean one copy.
  if (value == 0) return 1;
  return value > kMaxCopies ? kMaxCopies : static_cast<uint16_t>(value);
}

// False means there is no picture to print. The result is true even if the user cancels or the
// window cannot be opened.
bool Print() {
  if (!g_document_open || !g_document.picture) return false;
  // Has to precede the dialog, which prints from g_document.picture.
  if (CanvasPendingDrawing()) StoreCanvas();
  SetBusyPointer();
  PrinterModule* driver = LoadPrinterModule(g_resource_file, PrinterHostServices());
  char list[kPrinterListSize][kPrinterNameBytes] = {};
  const int entries = BuildPrinterList(driver, list);
  SetArrowPointer();
  Rect inner;
  SetRect(&inner, 56, 36, 316, static_cast<int16_t>(148 + 20 * entries));
  if (RunDialog(inner, list, entries, driver)) keyboard::Flush();
  ReleasePrinterModule(driver);
  return true;
}
