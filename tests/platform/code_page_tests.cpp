/*
 * Checks that the code page 437 lookup inverts the table of shown characters for codes 32 to 255
 * except 0x7F, and that it gives -1 for characters without a code there, the tab and U+007F among
 * them.
 */
#include <gtest/gtest.h>

#include "platform/code_page_437.h"

namespace {

TEST(CodePage437, EveryPrintableCodeComesBackFromTheCharacterItShows) {
  for (int code = 32; code < 256; ++code) {
    if (code == 0x7F) continue;  // the house is not a typed character
    EXPECT_EQ(cp437::FromUnicode(cp437::kUnicode[code]), code) << "code " << code;
  }
}

TEST(CodePage437, CharactersOutsideTheCodePageHaveNoCode) {
  struct Case {
    uint32_t character;
    int code;
  };
  const Case cases[] = {
      {U'é', 0x82}, {U'ü', 0x81}, {U'ß', 0xE1},  {U'£', 0x9C}, {U'€', -1},
      {U'\t', -1},  {0x7F, -1},   {0x1F600, -1}, {U'Ł', -1},   {U'A', 'A'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437::FromUnicode(c.character), c.code) << "U+" << std::hex << c.character;
  }
}

}  // namespace
