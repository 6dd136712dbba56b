/*
 * Checks the two steps that turn a script's key name into a BIOS key code: ParseKeyName splits the
 * name into key, character and modifiers, and Translate makes the 16-bit code from those three. A
 * table runs names through both steps, while the Alt and no-code tests call Translate directly. A
 * name that cannot be parsed is refused by the first step, but a combination that parses and has
 * no code comes back from the second as 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/keys.h"

namespace {

// The high byte of a code is the scan code and the low byte the character: "a" is 0x1E61, scan
// code 0x1E with character 0x61.
struct NamedCode {
  const char* name;
  uint16_t code;
};

// Script key names through the one translation table to the BIOS codes of the PC keyboard.
const NamedCode kCodes[] = {
    {"a", 0x1E61},          {"A", 0x1E41},          {"shift+a", 0x1E41},   {"z", 0x2C7A},
    {"ctrl+x", 0x2D18},     {"ctrl+X", 0x2D18},     {"ctrl+a", 0x1E01},    {"alt+f", 0x2100},
    {"ALT+F", 0x2100},      {"alt+q", 0x1000},      {"alt+m", 0x3200},     {"alt+shift+a", 0x1E00},
    {"alt+1", 0x7800},      {"alt+9", 0x8000},      {"alt+0", 0x8100},     {"1", 0x0231},
    {"!", 0x0221},          {"shift+1", 0x0221},    {"/", 0x352F},         {"?", 0x353F},
    {"\"", 0x2822},         {"#", 0x0423},          {"ctrl+[", 0x1A1B},    {"Enter", 0x1C0D},
    {"enter", 0x1C0D},      {"ctrl+enter", 0x1C0A}, {"Esc", 0x011B},       {"Backspace", 0x0E08},
    {"Tab", 0x0F09},        {"shift+tab", 0x0F00},  {"Space", 0x3920},     {"F1", 0x3B00},
    {"f10", 0x4400},        {"shift+F1", 0x5400},   {"ctrl+f1", 0x5E00},   {"alt+f1", 0x6800},
    {"alt+f10", 0x7100},    {"Home", 0x4700},       {"Up", 0x4800},        {"PgUp", 0x4900},
    {"Left", 0x4B00},       {"Right", 0x4D00},      {"End", 0x4F00},       {"Down", 0x5000},
    {"PgDn", 0x5100},       {"Ins", 0x5200},        {"Del", 0x5300},       {"ctrl+left", 0x7300},
    {"ctrl+right", 0x7400}, {"ctrl+end", 0x7500},   {"ctrl+pgdn", 0x7600}, {"ctrl+home", 0x7700},
    {"ctrl+pgup", 0x8400},  {"shift+left", 0x4B00},
};

TEST(KeyTranslation, ScriptNamesGiveBiosCodes) {
  for (const NamedCode& entry : kCodes) {
    host_keys::Key key;
    char character;
    host_keys::Modifiers modifiers;
    // Parsing must succeed before Translate is called, since key and character have no initial
    // value here.
    ASSERT_TRUE(host_keys::ParseKeyName(entry.name, &key, &character, &modifiers)) << entry.name;
    EXPECT_EQ(host_keys::Translate(key, character, modifiers), entry.code) << entry.name;
  }
}

// Every Alt+letter is the letter's scan code with no character, as the menu hot keys need.
TEST(KeyTranslation, AltLettersFollowTheLetterRows) {
  const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  // Scan codes run on by one along a row, so its first one gives the rest: "e" is at index 2 of
  // the first row, 0x10 + 2 = 0x12, code 0x1200.
  const uint8_t first_scan[] = {0x10, 0x1E, 0x2C};
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; rows[row][i]; ++i) {
      host_keys::Modifiers alt;
      alt.alt = true;
      EXPECT_EQ(host_keys::Translate(host_keys::Key::kCharacter, rows[row][i], alt),
                (first_scan[row] + i) << 8)
          << rows[row][i];
    }
  }
}

TEST(KeyTranslation, CombinationsWithoutACodeGiveZero) {
  host_keys::Modifiers ctrl;
  ctrl.ctrl = true;
  EXPECT_EQ(host_keys::Translate(host_keys::Key::kCharacter, '1', ctrl), 0);
  // The control character 1 is refused as a character of its own, though ctrl+a gives it as its
  // low byte.
  EXPECT_EQ(host_keys::Translate(host_keys::Key::kCharacter, '\x01', {}), 0);
  EXPECT_EQ(host_keys::Translate(host_keys::Key::kNone, 0, {}), 0);
}

TEST(KeyTranslation, UnknownNamesAreRefused) {
  // Near misses: numbers on either side of F1 to F10, a leading zero, a letter too many, modifiers
  // with no key after them, and a raw tab where the name "Tab" is needed.
  for (const char* name : {"", "f0", "f11", "f01", "enterr", "alt+", "ctrl+shift+", "meta+a", "ab",
                           "\x80", "\t", "lshift"}) {
    host_keys::Key key;
    char character;
    host_keys::Modifiers modifiers;
    EXPECT_FALSE(host_keys::ParseKeyName(name, &key, &character, &modifiers)) << '"' << name << '"';
  }
}

}  // namespace
