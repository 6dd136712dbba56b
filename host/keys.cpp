// The keyboard BIOS's translation of a key and the shift keys into a buffer code, as a
// table: for each key its scan code and the codes it gives alone, with Shift, with Ctrl and
// with Alt. A zero entry is a combination the BIOS drops.
#include "host/keys.h"

#include <cctype>

#include "platform/code_page_437.h"

namespace host_keys {
namespace {

// A key of the typing area: scan code, character alone and with Shift, and the full codes
// with Ctrl and with Alt (0: none). Letters are not listed here; they follow one rule.
struct TypingKey {
  uint8_t scan;
  char normal;
  char shifted;
  // Ctrl and Alt hold whole codes because they do not follow from the scan code and character:
  // Alt+1 is 0x7800 although the key's scan code is 0x02.
  uint16_t with_ctrl;
  uint16_t with_alt;
};

constexpr TypingKey kTypingKeys[] = {
    {0x02, '1', '!', 0x0000, 0x7800}, {0x03, '2', '@', 0x0300, 0x7900},
    {0x04, '3', '#', 0x0000, 0x7A00}, {0x05, '4', '$', 0x0000, 0x7B00},
    {0x06, '5', '%', 0x0000, 0x7C00}, {0x07, '6', '^', 0x071E, 0x7D00},
    {0x08, '7', '&', 0x0000, 0x7E00}, {0x09, '8', '*', 0x0000, 0x7F00},
    {0x0A, '9', '(', 0x0000, 0x8000}, {0x0B, '0', ')', 0x0000, 0x8100},
    {0x0C, '-', '_', 0x0C1F, 0x8200}, {0x0D, '=', '+', 0x0000, 0x8300},
    {0x1A, '[', '{', 0x1A1B, 0x1A00}, {0x1B, ']', '}', 0x1B1D, 0x1B00},
    {0x27, ';', ':', 0x0000, 0x2700}, {0x28, '\'', '"', 0x0000, 0x2800},
    {0x29, '`', '~', 0x0000, 0x2900}, {0x2B, '\\', '|', 0x2B1C, 0x2B00},
    {0x33, ',', '<', 0x0000, 0x3300}, {0x34, '.', '>', 0x0000, 0x3400},
    {0x35, '/', '?', 0x0000, 0x3500},
};

// Scan codes of the letters a..z on the US layout.
constexpr uint8_t kLetterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// The named keys, in the order of Key from kEnter on: alone, Shift, Ctrl, Alt.
struct NamedKey {
  const char* name;
  uint16_t normal, with_shift, with_ctrl, with_alt;
};

constexpr NamedKey kNamedKeys[] = {
    {"enter", 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},     {"esc", 0x011B, 0x011B, 0x011B, 0x0100},
    {"backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00}, {"tab", 0x0F09, 0x0F00, 0x9400, 0xA500},
    {"space", 0x3920, 0x3920, 0x3920, 0x3920},     {"up", 0x4800, 0x4800, 0x8D00, 0x9800},
    {"down", 0x5000, 0x5000, 0x9100, 0xA000},      {"left", 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {"right", 0x4D00, 0x4D00, 0x7400, 0x9D00},     {"home", 0x4700, 0x4700, 0x7700, 0x9700},
    {"end", 0x4F00, 0x4F00, 0x7500, 0x9F00},       {"pgup", 0x4900, 0x4900, 0x8400, 0x9900},
    {"pgdn", 0x5100, 0x5100, 0x7600, 0xA100},      {"ins", 0x5200, 0x5200, 0x9200, 0xA200},
    {"del", 0x5300, 0x5300, 0x9300, 0xA300},
};
constexpr int kNamedKeyCount = sizeof kNamedKeys / sizeof kNamedKeys[0];
// Translate and ParseKeyName turn a Key into a row by subtracting kEnter, so the table needs one
// row for each key from kEnter to kDel. This checks the count but not the order, which must be
// kept by hand.
static_assert(kNamedKeyCount == static_cast<int>(Key::kDel) - static_cast<int>(Key::kEnter) + 1);

// The order of the tests is the rule of precedence: with Alt and Ctrl both down the Alt code is
// taken, even when it is 0.
uint16_t Pick(Modifiers modifiers, uint16_t normal, uint16_t shift, uint16_t ctrl, uint16_t alt) {
  if (modifiers.alt) return alt;
  if (modifiers.ctrl) return ctrl;
  if (modifiers.shift) return shift;
  return normal;
}

uint16_t TranslateCharacter(char character, Modifiers modifiers) {
  // The space is in neither the letter table nor kTypingKeys, so it is answered here, with one
  // code for every modifier.
  if (character == ' ') return 0x3920;
  if (std::isalpha(static_cast<unsigned char>(character))) {
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    uint16_t scan = static_cast<uint16_t>(kLetterScan[lower - 'a'] << 8);
    Modifiers effective = modifiers;
    if (lower != character) effective.shift = true;
    // For the a key, scan code 0x1E, the four codes are 0x1E61 alone, 0x1E41 with Shift, 0x1E01
    // with Ctrl (the letter's low five bits) and 0x1E00 with Alt.
    return Pick(effective, scan | static_cast<uint8_t>(lower),
                scan | static_cast<uint8_t>(lower - 'a' + 'A'), scan | (lower & 0x1F), scan);
  }
  for (const TypingKey& key : kTypingKeys) {
    if (character != key.normal && character != key.shifted) continue;
    uint16_t scan = static_cast<uint16_t>(key.scan << 8);
    Modifiers effective = modifiers;
    // A shifted character stands for its key with Shift down, so '!' gives 0x0221. Ctrl still wins
    // over that Shift: Ctrl with '@' gives 0x0300, the same as Ctrl with '2'.
    if (character == key.shifted) effective.shift = true;
    return Pick(effective, scan | static_cast<uint8_t>(key.normal),
                scan | static_cast<uint8_t>(key.shifted), key.with_ctrl, key.with_alt);
  }
  return 0;
}

// Only the text is lowered, so the word must be given in lower case. Both must end together: "en"
// and "enters" do not match "enter".
bool EqualsIgnoringCase(std::string_view text, const char* word) {
  size_t i = 0;
  for (; i < text.size(); ++i) {
    if (word[i] == '\0') return false;
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  }
  return word[i] == '\0';
}

bool StripPrefix(std::string_view* name, const char* prefix) {
  size_t length = std::char_traits<char>::length(prefix);
  // The name must be longer than the prefix, so something is left to name the key: "alt+" alone is
  // not stripped and later fails, while "shift++" leaves "+".
  if (name->size() <= length || !EqualsIgnoringCase(name->substr(0, length), prefix)) return false;
  name->remove_prefix(length);
  return true;
}

}  // namespace

uint16_t Translate(Key key, char character, Modifiers modifiers) {
  if (key == Key::kCharacter) return TranslateCharacter(character, modifiers);
  if (key >= Key::kF1 && key <= Key::kF10) {
    uint16_t n = static_cast<uint16_t>(static_cast<int>(key) - static_cast<int>(Key::kF1));
    // The sum is a scan code, moved to the high byte with character 0: Shift+F3 has n = 2, so 0x54
    // + 2 = 0x56 gives 0x5600.
    return static_cast<uint16_t>(Pick(modifiers, 0x3B + n, 0x54 + n, 0x5E + n, 0x68 + n) << 8);
  }
  if (key >= Key::kEnter && key <= Key::kDel) {
    const NamedKey& named = kNamedKeys[static_cast<int>(key) - static_cast<int>(Key::kEnter)];
    return Pick(modifiers, named.normal, named.with_shift, named.with_ctrl, named.with_alt);
  }
  return 0;
}

// Each key of the typing area has a nonzero scan code, so without modifiers a result of 0 means
// that no key was found.
bool IsTypable(char character) { return TranslateCharacter(character, {}) != 0; }

// Strips modifier prefixes in whatever order they come, then tries a single character, the named
// keys and F1 to F10 in turn. The three results are written just before a successful return, so a
// failure leaves the caller's values alone.
bool ParseKeyName(std::string_view name, Key* key, char* character, Modifiers* modifiers) {
  Modifiers found;
  for (;;) {
    if (StripPrefix(&name, "alt+")) {
      found.alt = true;
    } else if (StripPrefix(&name, "ctrl+")) {
      found.ctrl = true;
    } else if (StripPrefix(&name, "shift+")) {
      found.shift = true;
    } else {
      break;
    }
  }
  if (name.size() == 1) {
    if (!IsTypable(name[0])) return false;
    *key = name[0] == ' ' ? Key::kSpace : Key::kCharacter;
    *character = name[0];
    *modifiers = found;
    return true;
  }
  for (int i = 0; i < kNamedKeyCount; ++i) {
    if (EqualsIgnoringCase(name, kNamedKeys[i].name)) {
      *key = static_cast<Key>(static_cast<int>(Key::kEnter) + i);
      *character = i == static_cast<int>(Key::kSpace) - static_cast<int>(Key::kEnter) ? ' ' : 0;
      *modifiers = found;
      return true;
    }
  }
  if (name.size() >= 2 && (name[0] == 'f' || name[0] == 'F')) {
    int number = 0;
    for (char digit : name.substr(1)) {
      // Testing the number before it grows stops a long run of digits early: in "f999" the third 9
      // is refused because the number is already 99.
      if (digit < '0' || digit > '9' || number > 10) return false;
      number = number * 10 + (digit - '0');
    }
    // A leading zero is refused, so "f05" is not another spelling of F5.
    if (name[1] == '0' || number < 1 || number > 10) return false;
    *key = static_cast<Key>(static_cast<int>(Key::kF1) + number - 1);
    *character = 0;
    *modifiers = found;
    return true;
  }
  return false;
}

uint16_t TypedCharacterCode(uint32_t character) {
  if (character == ' ') return Translate(Key::kSpace, ' ', {});
  if (character < 0x80) {
    const char c = static_cast<char>(character);
    // Control characters such as a line feed have no key in the tables and give 0.
    return IsTypable(c) ? Translate(Key::kCharacter, c, {}) : 0;
  }
  const int code = cp437::FromUnicode(character);
  return code < 0 ? 0 : static_cast<uint16_t>(code);
}

}  // namespace host_keys
