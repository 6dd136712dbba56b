/*
 * Gathers a few facts about the program and machine, shows them in a window above a picture from
 * the resource file, and waits for its button. AboutBox formats the texts and checks the picture
 * before it opens the window, so a damaged resource shows an error and no box. The loaded picture
 * is held until the end and freed on each way out. The fixed lines are kept in g_about_lines,
 * whose first line WriteVersion alters in place.
 */
#include "desk/about.h"

#include <cstdio>
#include <cstring>

#include "documents/document.h"
#include "documents/message_format.h"
#include "imagestore/image_buffer.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "resources/format_modules.h"
#include "resources/resource_file.h"
#include "shell/config_block.h"
#include "shell/program_state.h"
#include "ui/alerts.h"
#include "ui/dialog.h"
#include "ui/icons.h"
#include "ui/input.h"
#include "ui/message_table.h"
#include "ui/window.h"

namespace {

constexpr char kPictureType[4] = {'U', 'N', 'I', '_'};
constexpr uint16_t kDamagedResourceFile = 0x4001;
constexpr int kAboutLines = 6;
constexpr int kAboutLineBytes = 28;

// Line 0's version characters are written in at every opening; the rest is the notice.
char g_about_lines[kAboutLines][kAboutLineBytes] = {
    "Tessary 16 version 1.0e",  "A paint program for",    "16-colour VGA pictures",
    "Free software: share it,", "change it, give it on.", "Made for today's PCs",
};

// Overwrites exactly four characters after the marker: major 1, minor 0 and revision 'e' give
// "1.0e". The line must already have four there, as no terminator is written. The remainders keep
// each number to one digit.
void WriteVersion(char* line) {
  const char* marker = std::strstr(line, " version ");
  if (!marker) return;
  char* version = const_cast<char*>(marker) + std::strlen(" version ");
  version[0] = static_cast<char>('0' + g_config.version_major % 10);
  version[1] = '.';
  version[2] = static_cast<char>('0' + g_config.version_minor % 10);
  version[3] = static_cast<char>(g_config.revision & 0xFF);
}

const char* MemoryKindName(const ImageBuffer* picture) {
  if (picture->kind == kXmsMemory) return "XMS";
  if (picture->kind == kEmsMemory) return "EMS";
  return "DOS";
}

}  // namespace

bool AboutBox() {
  // Done before CoreLeft is read, so the figure shown is taken after the formats are unloaded.
  UnloadAllFormats();
  char memory[48], processor[48], image[48];
  // The message slots may come from the resource file: their conversions are filled in from
  // texts, never handed to printf.
  char number[16];
  std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(farheap::CoreLeft()));
  const char* const memory_texts[] = {number};
  FormatMessage(memory, sizeof memory, MessageText(kMsgByteCount), memory_texts, 1);
  // A processor value of 386 is shown as "80386".
  std::snprintf(processor, sizeof processor, "80%u %s", static_cast<unsigned>(g_config.processor),
                MessageText(kMsgProcessor));
  uint16_t length = 0;
  auto* picture = static_cast<uint8_t*>(
      resources::LoadResource(kPictureType, resources::kFirstOfType, g_resource_file, &length));
  // The length is tested before the four size bytes are read.
  if (!picture || length < 4) {
    farheap::Free(picture);
    ShowError(kDamagedResourceFile);
    return false;
  }
  const int width = (picture[0] | (picture[1] << 8)) + 1;
  const int height = (picture[2] | (picture[3] << 8)) + 1;
  // Rows are padded to whole bytes: a picture 100 wide and 50 high needs 13 bytes a row, 4 + 50 *
  // 13 = 654 in all.
  if (length < 4 + height * ((width + 7) / 8)) {
    farheap::Free(picture);
    ShowError(kDamagedResourceFile);
    return false;
  }
  WriteVersion(g_about_lines[0]);
  Window window;
  // The window grows with the picture, whose top, inner.bottom - height, therefore comes to 148
  // for every height.
  const Rect inner = {48, 56, 416, static_cast<int16_t>(149 + height - 1)};
  if (!OpenWindow(&window, inner, kDialogStyle)) {
    Beep();
    farheap::Free(picture);
    return false;
  }
  // Without memory for the shaded image the box still opens, only without its picture.
  if (uint8_t* image_of_picture = MonoToShadedImage(picture)) {
    HidePointer();
    putimage(inner.left, inner.bottom - height, image_of_picture, COPY_PUT);
    ShowPointer();
    farheap::Free(image_of_picture);
  }
  ButtonControl ok;
  const char* ok_label = MessageText(kMsgOk);
  SetButtonRect(&ok.rect, ok_label, static_cast<int16_t>(inner.right - 8 * 2 - 32),
                static_cast<int16_t>(inner.bottom - 23));
  AddButton(&window, &ok, ok_label, kEnabled);
  DrawSunkenFrame(static_cast<int16_t>(inner.left + 16), static_cast<int16_t>(inner.top + 16),
                  static_cast<int16_t>(inner.right - 16), static_cast<int16_t>(inner.top + 104));
  StaticTextControl lines[kAboutLines];
  for (int k = 0; k < kAboutLines; ++k) {
    // Characters are 8 pixels wide: a line of 23 takes 184 of the 368 between the edges, so it
    // starts 92 pixels in, at x 140.
    const int text_width = 8 * static_cast<int>(std::strlen(g_about_lines[k]));
    AddStaticText(&window, &lines[k],
                  static_cast<int16_t>(inner.left + (inner.right - inner.left - text_width) / 2),
                  static_cast<int16_t>(inner.top + 28 + 12 * k), g_about_lines[k], kEnabled);
  }
  // Right-aligned: the free memory, the processor and, with a picture open, its memory kind.
  const ImageBuffer* open_picture = g_document_open ? DocumentPicture() : nullptr;
  if (open_picture) {
    const char* const kind[] = {MemoryKindName(open_picture)};
    FormatMessage(image, sizeof image, MessageText(kMsgImageMemory), kind, 1);
  }
  // The null ends the loop below early, so only two lines appear when no picture is open.
  const char* right_texts[] = {memory, processor, open_picture ? image : nullptr};
  StaticTextControl right[3];
  for (int k = 0; k < 3 && right_texts[k]; ++k) {
    // A text of 10 characters starts at 416 - 80 - 16 = 320 and so ends 16 pixels short of the
    // right edge.
    const int text_width = 8 * static_cast<int>(std::strlen(right_texts[k]));
    AddStaticText(&window, &right[k], static_cast<int16_t>(inner.right - text_width - 16),
                  static_cast<int16_t>(ok.rect.top - 56 + 10 * k), right_texts[k], kEnabled);
  }
  for (;;) {
    DialogKeys(&window);
    Point point;
    if (PollMouse(&point) == 0) continue;
    if (HitTest(point, &window) & kHitButton) {
      // PressButton can return null, and the box then stays open.
      if (PressButton(FindButton(&window, point))) break;
    } else {
      Beep();
    }
  }
  CloseWindow(&window);
  farheap::Free(picture);
  return true;
}
