// Format-driver modules: "IFMT" entries of TSYE.RES (magic "VORNIFMT", a 114-byte header with
// the entry table, capability bits, extension and display name, then the scrambled body) and the
// table of the formats registered at start-up.
//
// The module header (offsets in the module image, which follows the 8-byte magic):
//   0 number of entry points n   2 n entries of an offset word and a segment word (0, 1 and 2:
//   information, read, write)   38 a word copied into the table   40 capability bits
//   46 extension, 3 characters and a NUL   50 display name, NUL-terminated, at most 24 characters
//   114 the body: the driver's shared object, each byte XORed with the module key
//
// A format's module is loaded when the format is first needed and stays loaded until it is
// unloaded on purpose (KeepFormatsFor, UnloadAllFormats) or memory runs short while another one
// loads. The functions that may load take the open resource file as an argument (the program
// passes TSYE.RES), so that this library needs nothing of the program's state.
#pragma once

#include <cstdint>

#include "drivers/format_driver.h"
#include "resources/resource_file.h"

constexpr int kMaxFormats = 20;
constexpr int kModuleHeaderSize = 114;
constexpr int kModuleMagicSize = 8;
constexpr int kModuleKeySize = 8;
constexpr int kModuleEntryPoints = 3;     // information, read, write
constexpr int kModuleMaxEntryPoints = 9;  // the table ends before the header word at 38
constexpr int kModuleHeaderWord = 38;
constexpr int kModuleCapabilities = 40;
constexpr int kModuleExtension = 46;
constexpr int kModuleName = 50;
constexpr int kModuleMaxName = 24;

struct FormatTableEntry {
  char name[25];
  char extension[4];
  uint8_t* module;  // the loaded module image; null while not loaded
  uint16_t resource_id;
  uint16_t header_word;  // header offset 38, copied and not interpreted
};

extern FormatTableEntry g_formats[kMaxFormats];
int FormatCount();

// What a loaded driver is bound to: the DOS file services and the far heap of the emulated PC.
const TsyeHostServices* DosHostServices();

// During the start-up scan, with the file positioned at the entry's data: reads the magic and
// the header and appends the format. Entries that are not format modules are skipped silently.
void RegisterFormat(const resources::ResourceEntry& entry, resources::ResourceHandle handle);
// Unloads and forgets every registered format (for a new start and the tests).
void ClearFormats();

// Loads the module of the first registered format with this resource id from `file`: finds the
// "IFMT" entry (the id sign-extended to 32 bits), reads it into a far-heap block (unloading every
// format and trying once more when memory is short), checks the magic, unscrambles the body,
// fixes up the entry table's segment words, and binds the driver inside to the host services.
// Returns the driver (already loaded: the one in memory); null when the id is not registered or
// any step fails.
const TsyeFormatDriver* LoadFormatModule(resources::ResourceHandle file, uint16_t resource_id);
// The driver of the first format whose extension is the path's, compared in exactly 3
// characters without regard to case (DOS names have no case); loaded from `file` if it is not.
// Null when no format has the extension or its module fails to load.
const TsyeFormatDriver* DriverForFileName(resources::ResourceHandle file, const char* path);
// Frees every loaded format module.
void UnloadAllFormats();
// Frees every loaded format module whose extension is neither name's (an empty name, or a name
// without a '.', has no extension).
void KeepFormatsFor(const char* name1, const char* name2);

// The module key: 16 hex digits give the 8 bytes, the first two digits byte 0. False (and the
// key untouched past the digits read) for anything but 16 hex digits.
constexpr bool ParseModuleKey(const char* hex, uint8_t key[kModuleKeySize]) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (int i = 0; i < kModuleKeySize; ++i) {
    int high = digit(hex[2 * i]);
    if (high < 0) return false;
    int low = digit(hex[2 * i + 1]);
    if (low < 0) return false;
    key[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return hex[2 * kModuleKeySize] == '\0';
}
// The key of this build, the one tools/modpack scrambled the modules with.
const uint8_t* ModuleKey();
// XORs body byte i with key byte i mod 8; applied twice it gives the bytes back.
void ScrambleModuleBody(uint8_t* body, uint32_t length, const uint8_t key[kModuleKeySize]);
