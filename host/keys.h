// The one translation from a host key to the 16-bit code the PC keyboard BIOS puts in its
// buffer (scan code * 256 + character), used by the input scripts, the SDL window and the
// terminal. A host first names the key in these host-neutral terms: a key of the US layout
// by the character it types, or one of the named keys, plus the Shift, Ctrl and Alt
// modifiers.
#pragma once

#include <cstdint>
#include <string_view>

namespace host_keys {

enum class Key : uint8_t {
  kNone,
  kCharacter,  // a key of the typing area; which one is given by its character
  kEnter,
  kEsc,
  kBackspace,
  kTab,
  kSpace,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kF1,  // kF1 + n is F(n + 1), up to kF10
  kF10 = kF1 + 9,
};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The BIOS code of the key with the modifiers, or 0 when the PC keyboard has none for that
// combination (the BIOS ignores such keys, e.g. Ctrl+1). For kCharacter, `character` is
// what the key types on the US layout, unshifted or shifted: 'A' is Shift+a, '!' Shift+1.
// Alt wins over Ctrl, and Ctrl over Shift, as in the BIOS.
uint16_t Translate(Key key, char character, Modifiers modifiers);

// Whether `character` is typed by a key of the US layout's typing area (space included).
bool IsTypable(char character);

// The key names of the input scripts: a single character, or Enter Esc Backspace Tab Space
// Up Down Left Right Home End PgUp PgDn Ins Del F1..F10 (any case), each with any of the
// prefixes alt+ ctrl+ shift+. Returns false for anything else.
bool ParseKeyName(std::string_view name, Key* key, char* character, Modifiers* modifiers);

// The BIOS code of a character typed as text: its key's code for what the US layout types,
// else scan code 0 with the character's code page 437 code (as Alt and the number pad
// enter it), or 0 when the PC has no such character.
uint16_t TypedCharacterCode(uint32_t character);

}  // namespace host_keys
