// The message table (every interface text, in 117 slots of 42 bytes that TEXT resources may
// replace) and the alert windows built from it.
#pragma once

#include <cstdint>

constexpr int kMessageSlots = 117;
constexpr int kMessageSlotBytes = 42;

// Slots the shell prints before graphics mode.
constexpr uint16_t kMessageNoGraphics = 17;    // "Can't establish graphics mode."
constexpr uint16_t kMessageNoMouse = 18;       // "Can't locate the mouse driver."
constexpr uint16_t kMessageResourceFile = 19;  // "Error opening the resource file."

const char* MessageText(uint16_t slot);
// The text up to its NUL replaces the slot; longer than 41 characters or slot >= 117: ignored.
void ReplaceMessage(uint16_t slot, const char* text);
void ShowMessage(const char* text);
void ShowError(uint16_t code);
// The slot ShowError shows for an error code: 0 "Ok", 1..13 slots 84..96, 4000h..4002h slots
// 97..99, anything else 100 "Unknown error".
uint16_t ErrorMessageSlot(uint16_t code);
// The answers of the two questions.
enum OkCancelAnswer : int { kAnswerCancel = 0, kAnswerOk = 1 };
enum SaveChangesAnswer : int { kAnswerSave = 1, kAnswerDontSave = 2, kAnswerStay = 3 };
int AskOkCancel(const char* line1, const char* line2);  // an OkCancelAnswer
int AskSaveChanges(const char* action);                 // a SaveChangesAnswer: Yes, No, Cancel
// When their window cannot be opened, both questions beep and answer Cancel (0 and 3). Both
// guard the user's work (quit, overwrite, save changes), so keys typed before they appeared
// are discarded: only a key typed while the question shows can answer it.
