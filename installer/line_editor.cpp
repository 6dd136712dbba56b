// The line editor of the settings page: a field of underscores at the cursor, overwrite or
// insert mode (the tall cursor), Backspace, Delete, Esc to clear, Left, Right, Home, End, and
// Enter to finish.
#include <cstring>

#include "installer/installer.h"
#include "platform/console.h"
#include "platform/farheap.h"

namespace installer {
namespace {

constexpr uint8_t kNormalCursorStart = 5, kNormalCursorEnd = 6;
constexpr uint8_t kTallCursorStart = 3, kTallCursorEnd = 7;

// Between edits 0 <= cursor <= length <= maximum holds, and text[length] is the NUL. Type and
// DeleteAt rely on this and restore it.
struct Editor {
  char* text;  // maximum + 1 bytes, NUL-terminated
  int length;
  int cursor;
  int maximum;
  bool insert;
  int column, row;  // where the field starts
};

// Redraws all cells of the field, so underscores cover characters that were just deleted, then
// puts the cursor back at the edit position.
void Show(const Editor& editor) {
  console::GotoXY(editor.column, editor.row);
  for (int i = 0; i < editor.maximum; ++i) console::Put(i < editor.length ? editor.text[i] : '_');
  console::GotoXY(editor.column + editor.cursor, editor.row);
}

// With "ABC" and the cursor at 1, typing X gives "AXC" in overwrite mode and "AXBC" in insert
// mode, the cursor moving to 2. A full field refuses appending and inserting but still accepts
// overwriting.
void Type(Editor* editor, char character) {
  if (editor->cursor == editor->length) {
    if (editor->length >= editor->maximum) return;
    editor->text[editor->length++] = character;
  } else if (editor->insert) {
    if (editor->length >= editor->maximum) return;
    // The ranges overlap, hence memmove. The old NUL is not moved; it is written again at the new
    // length below.
    std::memmove(editor->text + editor->cursor + 1, editor->text + editor->cursor,
                 static_cast<size_t>(editor->length - editor->cursor));
    editor->text[editor->cursor] = character;
    ++editor->length;
  } else {
    editor->text[editor->cursor] = character;
  }
  ++editor->cursor;
  editor->text[editor->length] = '\0';
}

// Serves both keys: Backspace passes cursor - 1, which is -1 at the start and is refused, and
// Delete passes the cursor. In "ABCD" with the cursor at 2, Backspace gives "ACD" and cursor 1,
// Delete gives "ABD" and cursor 2.
void DeleteAt(Editor* editor, int at) {
  if (at < 0 || at >= editor->length) return;
  std::memmove(editor->text + at, editor->text + at + 1,
               static_cast<size_t>(editor->length - at - 1));
  editor->text[--editor->length] = '\0';
  if (editor->cursor > at) --editor->cursor;
}

void SetCursorFor(const Editor& editor) {
  if (editor.insert) {
    console::SetCursorShape(kTallCursorStart, kTallCursorEnd);
  } else {
    console::SetCursorShape(kNormalCursorStart, kNormalCursorEnd);
  }
}

}  // namespace

// Works on a separate buffer and copies it back only on Enter, the sole key that ends the loop;
// Esc empties the field and editing goes on.
void EditLine(char* text, int maximum) {
  auto* work = static_cast<char*>(farheap::Allocate(static_cast<uint32_t>(maximum) + 1));
  if (!work) {
    text[0] = '\0';
    return;
  }
  Editor editor = {work, 0, 0, maximum, false, console::WhereX(), console::WhereY()};
  work[0] = '\0';
  // Feeding the starting text through Type cuts it at the maximum and leaves the cursor behind its
  // last character.
  for (const char* typed = text; *typed; ++typed) Type(&editor, *typed);
  SetCursorFor(editor);
  Show(editor);
  for (;;) {
    int key = ReadKey();
    if (key == kKeyEnter) break;
    switch (key) {
      case kKeyBackspace:
        DeleteAt(&editor, editor.cursor - 1);
        break;
      case kKeyDelete:
        DeleteAt(&editor, editor.cursor);
        break;
      case kKeyEsc:
        editor.length = editor.cursor = 0;
        work[0] = '\0';
        break;
      case kKeyLeft:
        if (editor.cursor > 0) --editor.cursor;
        break;
      case kKeyRight:
        if (editor.cursor < editor.length) ++editor.cursor;
        break;
      case kKeyHome:
        editor.cursor = 0;
        break;
      case kKeyEnd:
        editor.cursor = editor.length;
        break;
      case kKeyInsert:
        editor.insert = !editor.insert;
        SetCursorFor(editor);
        break;
      default:
        // ReadKey gives extended keys as scan code times 256, so they lie above 0xFF and are not
        // typed; control codes below 0x20 are dropped too.
        if (key >= 0x20 && key <= 0xFF) Type(&editor, static_cast<char>(key));
        break;
    }
    Show(editor);
  }
  // Takes the NUL along; length never exceeds maximum, so this fits the caller's maximum + 1
  // bytes.
  std::memcpy(text, work, static_cast<size_t>(editor.length) + 1);
  farheap::Free(work);
  // Restores the normal shape in case editing ended in insert mode.
  console::SetCursorShape(kNormalCursorStart, kNormalCursorEnd);
  ParkCursor();
}

}  // namespace installer
