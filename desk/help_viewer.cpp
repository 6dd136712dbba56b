/*
 * Runs a modal browser over linked text pages, kept as a stack whose top is the page on screen.
 * ShowHelp pushes page 0, then repeats: draw the top page if it changed, take one turn of input,
 * and push or pop accordingly. Drawing also writes each link's screen rectangle back into the
 * page's own data, and clicks are matched against those rectangles, so a page must be drawn before
 * Turn looks at it. A level owns its resource block until it leaves the stack.
 */
#include "desk/help_viewer.h"

#include <cstring>
#include <vector>

#include "desk/help_layout.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "resources/resource_file.h"
#include "shell/program_state.h"
#include "ui/alerts.h"
#include "ui/dialog.h"
#include "ui/input.h"
#include "ui/interface_colours.h"
#include "ui/message_table.h"
#include "ui/window.h"

namespace {

constexpr char kHelpType[4] = {'H', 'E', 'L', 'P'};
constexpr uint16_t kErrorAllocatingMemory = 7;
constexpr int kRecordBytes = 14;
// The rectangle is four 16-bit words, so it runs from byte 6 to the record's end at 14; the target
// is the word just before it.
constexpr int kTargetAt = 4, kRectAt = 6;

enum Action { kNone, kDone, kPrevious, kIndex, kFollow };

// The page points into data, so data may be freed only when the level goes. Copying a Level, as
// the vector does when it grows, leaves those pointers good because the block itself does not
// move.
struct Level {
  int16_t id;
  uint8_t* data;
  HelpPage page;
};

// Turn recognises a button by the address of its header in this struct, so the struct must stay in
// place while the window is open.
struct Viewer {
  Window window;
  ButtonControl done, previous, index;
  StaticTextControl title;
  Rect area;  // the text area, inclusive of its edges as drawn
};

// Low byte first, at any alignment: the bytes 34h 12h give 1234h.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put16(uint8_t* p, int value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// On success the caller owns level->data. On failure the error has been shown, *level is untouched
// and there is nothing to free.
bool LoadLevel(int16_t id, Level* level) {
  SetBusyPointer();
  uint16_t length = 0;
  // The page id sign-extended to the resource's 32-bit id.
  auto* data = static_cast<uint8_t*>(resources::LoadResource(
      kHelpType, static_cast<uint32_t>(static_cast<int32_t>(id)), g_resource_file, &length));
  SetArrowPointer();
  if (!data) {
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  *level = {id, data, ParseHelpPage(data, length)};
  return true;
}

// Previous and Index lead nowhere from the index itself, so both are disabled on page 0.
void SetButtonStates(Viewer* viewer, int16_t id) {
  for (ButtonControl* button : {&viewer->previous, &viewer->index}) {
    button->state = id != 0 ? kEnabled : kDisabled;
    DrawButton(button);
  }
}

// The page's text in the text area, its links underlined and their rectangles recorded.
void DisplayPage(Viewer* viewer, Level* level) {
  const Rect& area = viewer->area;
  const int ink = g_interface_colours[kInk], shade = g_interface_colours[kLightShade];
  HidePointer();
  setfillstyle(SOLID_FILL, shade);
  bar(area.left, area.top, area.right, area.bottom);
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  setwritemode(COPY_PUT);
  ShowPointer();
  // With ShowHelp's area, 16 to 624 across and 40 to 308 down, this is 608 / 8 = 76 columns. The
  // height of 268 allows rows 0 to 26; the last starts at 300 and its underline falls on 308, the
  // bottom edge.
  const int columns = (area.right - area.left) / 8;
  int link = 0;
  help_layout::Lay(
      level->page.text, level->page.text_bytes, columns, area.bottom - area.top,
      [&](const help_layout::Word& word) {
        // The word has no terminating 0 and lasts only for this call, so it is copied; the buffer
        // holds the longest word, 48 characters, and the 0.
        char text[help_layout::kWordBytes + 1];
        std::memcpy(text, word.text, static_cast<size_t>(word.length));
        text[word.length] = 0;
        const auto x = static_cast<int16_t>(area.left + 8 + 8 * word.column);
        const auto y = static_cast<int16_t>(area.top + help_layout::kRowHeight * word.row);
        DrawText(x, y, text, ink, shade);
        if (!word.link) return;
        const int right = x + 8 * word.length;
        // Records belong to links by order of appearance in the text. The index stops at the last
        // record, so surplus links in the text rewrite that one instead of running past the table.
        if (level->page.link_count > 0) {
          uint8_t* rect = level->page.records + link * kRecordBytes + kRectAt;
          Put16(rect, x), Put16(rect + 2, y), Put16(rect + 4, right), Put16(rect + 6, y + 8);
          if (link < level->page.link_count - 1) ++link;
        }
        HidePointer();
        setcolor(ink);
        line(x, y + 8, right, y + 8);
        ShowPointer();
      });
}

// The first link whose rectangle strictly holds the point, or -1.
int LinkAt(const Level& level, Point point) {
  for (int k = 0; k < level.page.link_count; ++k) {
    const uint8_t* rect = level.page.records + k * kRecordBytes + kRectAt;
    const Rect r = {static_cast<int16_t>(Get16(rect)), static_cast<int16_t>(Get16(rect + 2)),
                    static_cast<int16_t>(Get16(rect + 4)), static_cast<int16_t>(Get16(rect + 6))};
    if (PointInRect(point, r)) return k;
  }
  return -1;
}

// One turn of the page's loop: what the user asked for, with the target of a followed link.
Action Turn(Viewer* viewer, const Level& level, int16_t* target) {
  DialogKeys(&viewer->window);
  Point point;
  if (PollMouse(&point) == 0) return kNone;
  if (HitTest(point, &viewer->window) & kHitButton) {
    const Control* pressed = PressButton(FindButton(&viewer->window, point));
    if (pressed == &viewer->done.header) return kDone;
    // The id test repeats the rule of SetButtonStates. ShowHelp relies on it: these actions never
    // arrive for page 0, so the bottom level is not popped.
    if (level.id != 0 && pressed == &viewer->previous.header) return kPrevious;
    if (level.id != 0 && pressed == &viewer->index.header) return kIndex;
    return kNone;
  }
  if (!PointInRect(point, viewer->area)) {
    Beep();
    return kNone;
  }
  const int link = LinkAt(level, point);
  if (link < 0) return kNone;
  Point released;
  // Waits for the button to be released; otherwise the same press would count as a click on the
  // page about to open.
  while (PollMouse(&released) != 0) {
  }
  *target = static_cast<int16_t>(Get16(level.page.records + link * kRecordBytes + kTargetAt));
  return kFollow;
}

}  // namespace

HelpPage ParseHelpPage(uint8_t* data, uint32_t length) {
  HelpPage page = {nullptr, 0, nullptr, 0};
  if (!data || length < 2) return page;
  // The length test above keeps this subtraction from wrapping below zero.
  const int available = static_cast<int>((length - 2) / kRecordBytes);
  const int count = Get16(data) & 0x7FFF;
  // The stored count is capped by what the data can hold: 100 bytes have room for 98 / 14 = 7
  // records, so a count of 9 becomes 7 and the text is empty. With a count of 3 the text starts at
  // 2 + 42 = 44 and has 56 bytes.
  page.link_count = count < available ? count : available;
  page.records = data + 2;
  const uint32_t text_at = 2 + static_cast<uint32_t>(page.link_count) * kRecordBytes;
  page.text = data + text_at;
  page.text_bytes = length - text_at;
  return page;
}

// False only when the window could not be opened; a page 0 that fails to load still gives true.
bool ShowHelp() {
  Viewer viewer;
  const Rect inner = {8, 16, 632, 344};
  if (!OpenWindow(&viewer.window, inner, kDialogStyle)) {
    Beep();
    return false;
  }
  const auto bottom = static_cast<int16_t>(inner.bottom - 23);
  const auto add = [&](ButtonControl* button, uint16_t slot, int16_t x) {
    SetButtonRect(&button->rect, MessageText(slot), x, bottom);
    AddButton(&viewer.window, button, MessageText(slot), kEnabled);
  };
  // Each button starts 8 pixels right of the one before, whose rectangle must already be set, so
  // the order of these calls matters.
  add(&viewer.done, kMsgDone, static_cast<int16_t>(inner.left + 8));
  add(&viewer.previous, kMsgPrevious, static_cast<int16_t>(viewer.done.rect.right + 8));
  add(&viewer.index, kMsgIndex, static_cast<int16_t>(viewer.previous.rect.right + 8));
  AddStaticText(&viewer.window, &viewer.title, static_cast<int16_t>(inner.left + 16),
                static_cast<int16_t>(inner.top + 10), MessageText(kMsgHelp), kEnabled);
  viewer.area = {static_cast<int16_t>(inner.left + 8), static_cast<int16_t>(inner.top + 24),
                 static_cast<int16_t>(inner.right - 8), static_cast<int16_t>(inner.bottom - 36)};
  DrawSunkenFrame(
      static_cast<int16_t>(viewer.area.left - 4), static_cast<int16_t>(viewer.area.top - 4),
      static_cast<int16_t>(viewer.area.right + 3), static_cast<int16_t>(viewer.area.bottom + 3));

  // The pages the user followed, the index at the bottom: kept on the heap, so that however
  // long a chain of links is followed, only memory for the pages limits it.
  std::vector<Level> levels;
  Level first;
  // If the index cannot be loaded the stack stays empty, the loop is skipped and the window
  // closes.
  if (LoadLevel(0, &first)) levels.push_back(first);
  bool redraw = true;
  while (!levels.empty()) {
    // Pushing or popping can invalidate this reference, so no case uses it afterwards; the next
    // pass fetches it again.
    Level& level = levels.back();
    if (redraw) {
      SetButtonStates(&viewer, level.id);
      DisplayPage(&viewer, &level);
      redraw = false;
    }
    int16_t target = 0;
    switch (Turn(&viewer, level, &target)) {
      case kNone:
        break;
      case kDone:
        // Every open level still owns its block; emptying the stack then ends the loop.
        for (Level& open : levels) farheap::Free(open.data);
        levels.clear();
        break;
      case kPrevious:
        farheap::Free(level.data);
        levels.pop_back();
        redraw = true;
        break;
      case kIndex:
        // Back through the levels to the nearest index page: the index shows again.
        while (levels.back().id != 0) {
          farheap::Free(levels.back().data);
          levels.pop_back();
        }
        redraw = true;
        break;
      case kFollow: {
        Level next;
        // After a failed load the stack is unchanged and the current page is simply drawn again.
        if (LoadLevel(target, &next)) levels.push_back(next);
        redraw = true;
        break;
      }
    }
  }
  CloseWindow(&viewer.window);
  return true;
}
