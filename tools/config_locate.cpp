/*
 * Finds where the settings block lies in a linked 64-bit ELF program. LocateConfigBlock goes from
 * the section headers to each symbol table, matches the name g_config, and converts the symbol's
 * address through its section. Get does the bounded reads, and an offset is returned only if the
 * bytes there match the signature.
 */
#include "tools/config_locate.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "shell/config_block.h"

namespace {

// `ok` is cleared on a read past the end and never set again, so one test can cover several reads.
uint64_t Get(const std::vector<uint8_t>& file, uint64_t at, int bytes, bool* ok) {
  if (at > file.size() || file.size() - at < static_cast<uint64_t>(bytes)) {
    *ok = false;
    return 0;
  }
  uint64_t value = 0;
  // Starts at the highest byte: 34 12 gives 0x1234.
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | file[at + i];
  return value;
}

long Fail(std::string* error, const char* reason) {
  *error = reason;
  return -1;
}

}  // namespace

bool ReadWholeFile(const char* path, std::vector<uint8_t>* file) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  file->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

long LocateConfigBlock(const std::vector<uint8_t>& file, std::string* error) {
  if (file.size() < 64 ||
      std::memcmp(file.data(),
                  "\x7f"
                  "ELF",
                  4) != 0 ||
      file[4] != 2 || file[5] != 1)
    return Fail(error, "not a little-endian 64-bit ELF file");
  bool ok = true;
  uint64_t section_table = Get(file, 0x28, 8, &ok);
  uint64_t section_size = Get(file, 0x3A, 2, &ok);
  uint64_t section_count = Get(file, 0x3C, 2, &ok);
  auto section = [&](uint64_t i, uint64_t field, int bytes) {
    return Get(file, section_table + i * section_size + field, bytes, &ok);
  };
  const char kSymbol[] = "g_config";
  for (uint64_t s = 0; ok && s < section_count; ++s) {
    if (section(s, 4, 4) != 2) continue;  // SHT_SYMTAB
    uint64_t symbols = section(s, 0x18, 8), symbols_size = section(s, 0x20, 8);
    uint64_t entry_size = section(s, 0x38, 8);
    // The symbol table's link field, at 0x28, is the index of the section holding its names.
    uint64_t strings = section(section(s, 0x28, 4), 0x18, 8);
    // A 64-bit symbol entry takes 24 bytes. The test also rules out a size of 0, with which the
    // loop below would never advance.
    if (!ok || entry_size < 24) return Fail(error, "malformed symbol table");
    for (uint64_t at = symbols; ok && at + entry_size <= symbols + symbols_size; at += entry_size) {
      uint64_t name = strings + Get(file, at, 4, &ok);
      // sizeof counts the ending zero, so a longer name such as g_config2 does not match.
      if (!ok || name + sizeof kSymbol > file.size() ||
          std::memcmp(file.data() + name, kSymbol, sizeof kSymbol) != 0)
        continue;
      uint64_t holder = Get(file, at + 6, 2, &ok);
      uint64_t address = Get(file, at + 8, 8, &ok);
      // Index 0 means undefined; reserved indexes beyond the table are refused as well.
      if (holder == 0 || holder >= section_count) return Fail(error, "g_config has no section");
      // Address 0x404060 in a section loaded at 0x404000 and stored at 0x3000 gives offset 0x3060.
      uint64_t offset = address - section(holder, 0x10, 8) + section(holder, 0x18, 8);
      if (!ok || offset + kConfigBlockSize > file.size() ||
          std::memcmp(file.data() + offset, kConfigSignature, sizeof kConfigSignature) != 0)
        return Fail(error, "the bytes at g_config are not the settings block");
      return static_cast<long>(offset);
    }
  }
  return Fail(error, "no symbol g_config in the program");
}
