/*
 * Applies slash options to g_config through a table that pairs each key with a field and a kind of
 * change. MakeDosCommandLine prepares the argument list that the other functions are meant to
 * receive. A setting read before ApplyOptions runs still has its stored value.
 */
#include "shell/options.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "imagestore/image_buffer.h"
#include "platform/dos_files.h"
#include "shell/config_block.h"

namespace {

// kSet replaces the whole word; the bit changes leave the other bits of an option word as they
// were.
enum class Change { kSet, kSetBits, kClearBits };

struct Option {
  char key[4];
  uint16_t ConfigBlock::*field;
  Change change;
  // For kClearBits this names the bits to remove, not those to keep.
  uint16_t value;
};

// Compared in this order; the first match applies.
const Option kOptions[] = {
    {"DOS", &ConfigBlock::image_memory, Change::kSet, kConventionalMemory},
    {"EMS", &ConfigBlock::image_memory, Change::kSet, kEmsMemory},
    {"XMS", &ConfigBlock::image_memory, Change::kSet, kXmsMemory},
    {"LP1", &ConfigBlock::printer_port, Change::kSet, 0},
    {"LP2", &ConfigBlock::printer_port, Change::kSet, 1},
    {"LP3", &ConfigBlock::printer_port, Change::kSet, 2},
    {"MBH", &ConfigBlock::macbinary_option, Change::kSet, 1},
    {"MBN", &ConfigBlock::macbinary_option, Change::kSet, 2},
    {"IFN", &ConfigBlock::iff_option, Change::kSetBits, 0x0001},
    {"IFC", &ConfigBlock::iff_option, Change::kClearBits, 0x0001},
    {"TGN", &ConfigBlock::tiff_option, Change::kSetBits, 0x0010},
    {"TGC", &ConfigBlock::tiff_option, Change::kClearBits, 0x0010},
    {"G87", &ConfigBlock::gif_option, Change::kSetBits, 0x1000},
    {"G89", &ConfigBlock::gif_option, Change::kClearBits, 0x1000},
    {"FUL", &ConfigBlock::full_screen, Change::kSet, 0xFFFF},
    {"WND", &ConfigBlock::full_screen, Change::kSet, 0},
    {"NEW", &ConfigBlock::startup_function, Change::kSet, 1},
    {"OPN", &ConfigBlock::startup_function, Change::kSet, 2},
    {"ABT", &ConfigBlock::startup_function, Change::kSet, 3},
    {"NON", &ConfigBlock::startup_function, Change::kSet, 0},
    {"DDM", &ConfigBlock::menu_type, Change::kSet, 2},
    {"PDM", &ConfigBlock::menu_type, Change::kSet, 1},
};

void ApplyOption(const char* argument) {
  // The three characters after the slash, upper-cased; a shorter argument matches nothing.
  char key[4] = {};
  // Stopping at the NUL keeps a short argument from being read past its end: "/G" gives "G" and
  // two zero bytes. Characters after the third are ignored, so "/newer" acts as "/NEW".
  for (int i = 0; i < 3 && argument[1 + i]; ++i)
    key[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(argument[1 + i])));
  for (const Option& option : kOptions) {
    if (std::memcmp(option.key, key, 3) != 0) continue;
    uint16_t& field = g_config.*option.field;
    switch (option.change) {
      case Change::kSet:
        field = option.value;
        break;
      case Change::kSetBits:
        field |= option.value;
        break;
      case Change::kClearBits:
        // Clearing 0x0010 in 0x1011 leaves 0x1001.
        field &= static_cast<uint16_t>(~option.value);
        break;
    }
    return;
  }
}

}  // namespace

void ApplyOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '/') ApplyOption(argv[i]);
}

const char* CommandLineFileName(int argc, char** argv) {
  // Only argv[1] is looked at, so a file name placed after an option is not found.
  return argc >= 2 && argv[1][0] != '/' ? argv[1] : nullptr;
}

void MakeDosCommandLine(int argc, char** argv, DosCommandLine* line) {
  line->texts.clear();
  line->argv.clear();
  for (int i = 0; i < argc; ++i) {
    char converted[128];
    // argv[0] is never converted, and `converted` is used only when the call reports success.
    const bool host_path = i > 0 && dos::CommandLineArgument(argv[i], converted, sizeof converted);
    line->texts.emplace_back(host_path ? converted : argv[i]);
  }
  // Pointers are taken once all strings are in place, since growing the vector can move them.
  // Copying the structure would leave the copy's pointers aimed at the original's texts.
  for (std::string& text : line->texts) line->argv.push_back(text.data());
  line->argv.push_back(nullptr);
}
