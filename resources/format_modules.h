// Format-driver modules: "IFMT" entries of TSYE.RES (magic "VORNIFMT", a 114-byte header with
// the entry table, capability bits, extension and display name, then the scrambled body) and the
// table of the formats registered at start-up.
#pragma once

#include <cstdint>

#include "resources/resource_file.h"

constexpr int kMaxFormats = 20;
constexpr int kModuleHeaderSize = 114;

struct FormatTableEntry {
  char name[25];
  char extension[4];
  uint8_t* module;  // the loaded module image; null while not loaded
  uint16_t resource_id;
  uint16_t header_word;  // header offset 38, copied and not interpreted
};

extern FormatTableEntry g_formats[kMaxFormats];
int FormatCount();

// During the start-up scan, with the file positioned at the entry's data: reads the magic and
// the header and appends the format. Entries that are not format modules are skipped silently.
void RegisterFormat(const resources::ResourceEntry& entry, resources::ResourceHandle handle);
// Forgets every registered format (for a new start and the tests).
void ClearFormats();
