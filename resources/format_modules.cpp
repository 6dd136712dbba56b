/*
 * Keeps a table of format drivers and brings a driver's code into memory when it is first asked
 * for. Registration reads just the magic and header of an entry; a later lookup by resource id or
 * file extension leads through LoadFormat to LoadEntry, which reads, unscrambles, checks and binds
 * the module. The table and the loaded records are parallel arrays under one index, and a non-null
 * module pointer marks both as loaded. A driver pointer handed out is good until its format is
 * unloaded, which loading another format can cause.
 */
#include "resources/format_modules.h"

#include <cctype>
#include <cstring>

#include "platform/code_modules.h"
#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "platform/little_endian.h"
#include "resources/module_digest.h"

#ifndef TSYE_MODULE_KEY
#error "TSYE_MODULE_KEY must give the module key as 16 hex digits (the build sets it)"
#endif

FormatTableEntry g_formats[kMaxFormats];

namespace {

constexpr char kFormatMagic[8] = {'V', 'O', 'R', 'N', 'I', 'F', 'M', 'T'};
constexpr char kModuleSymbol[] = TSYE_FORMAT_MODULE_SYMBOL;

struct Key {
  uint8_t bytes[kModuleKeySize] = {};
  bool valid = false;
};
// Evaluated at compile time, so the assertion on its result stops the build when the key is
// malformed.
constexpr Key ParseBuildKey() {
  Key key;
  key.valid = ParseModuleKey(TSYE_MODULE_KEY, key.bytes);
  return key;
}
constexpr Key kModuleKey = ParseBuildKey();
static_assert(kModuleKey.valid, "TSYE_MODULE_KEY must be 16 hex digits");

// Beside each table entry: the loaded shared object and the driver record inside it, set
// exactly while the entry's module image is.
struct LoadedFormat {
  code_modules::Module* code;
  const TsyeFormatDriver* driver;
};
// The registered formats (the entries of g_formats in use) and their loaded modules; ClearFormats
// starts it afresh.
struct State {
  int format_count = 0;
  LoadedFormat loaded[kMaxFormats] = {};
};
State state;

// The services a driver reaches the machine through: the DOS file services and the far heap.
int HostOpen(const char* path, uint8_t mode) { return dos::Open(path, mode); }
int HostCreate(const char* path) { return dos::Create(path, 0); }
int HostClose(int handle) { return dos::Close(handle) ? 0 : -1; }
uint16_t HostRead(int handle, void* buffer, uint16_t count) {
  return dos::Read(handle, buffer, count);
}
uint16_t HostWrite(int handle, const void* buffer, uint16_t count) {
  return dos::Write(handle, buffer, count);
}
int32_t HostSeek(int handle, int32_t offset, uint8_t origin) {
  return dos::Seek(handle, offset, origin);
}
void* HostAllocate(uint32_t bytes) { return farheap::Allocate(bytes); }
void HostRelease(void* block) { farheap::Free(block); }

// The initialisers are positional and must keep the order of the struct's members. Static storage
// keeps the address valid for every driver bound to it.
const TsyeHostServices kHostServices = {HostOpen,  HostCreate, HostClose,    HostRead,
                                        HostWrite, HostSeek,   HostAllocate, HostRelease};

// Copies a NUL-terminated text of at most `size` - 1 characters out of a header field.
void CopyText(char* destination, const uint8_t* source, size_t size) {
  // A field without a NUL is cut, so a 4-byte destination gets at most 3 characters and its NUL.
  size_t length = strnlen(reinterpret_cast<const char*>(source), size - 1);
  std::memcpy(destination, source, length);
  destination[length] = '\0';
}

void Unload(int index) {
  // The code is released before the block it was loaded from. Both records are cleared together,
  // because a module pointer left set would make LoadFormat return a driver that is gone.
  state.loaded[index].code = code_modules::Unload(state.loaded[index].code);
  state.loaded[index].driver = nullptr;
  farheap::Free(g_formats[index].module);
  g_formats[index].module = nullptr;
}

bool SameExtension(const char* extension, const char* format_extension) {
  if (!extension) return false;
  for (int i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(extension[i])) !=
        std::toupper(static_cast<unsigned char>(format_extension[i])))
      return false;
    // Both texts ended here, and reading on would pass their ends. A shorter one has already
    // failed, as "GI" against "GIF" does at the third character.
    if (extension[i] == '\0') break;
  }
  return true;
}

// Steps 2 to 5 of the load and the binding, for the entry the file is positioned at.
const TsyeFormatDriver* LoadEntry(int index, const resources::ResourceEntry& entry,
                                  resources::ResourceHandle file) {
  // At least 8 + 114 = 122 bytes, since the magic and the header are both subtracted from the
  // length below.
  if (entry.length < kModuleMagicSize + kModuleHeaderSize) return nullptr;
  auto* block = static_cast<uint8_t*>(farheap::Allocate(entry.length));
  if (!block) {
    // The entry being loaded has no module yet, so this gives up other formats, which are loaded
    // again when next needed.
    UnloadAllFormats();
    block = static_cast<uint8_t*>(farheap::Allocate(entry.length));
    if (!block) return nullptr;
  }
  uint8_t magic[kModuleMagicSize];
  uint16_t image_length = static_cast<uint16_t>(entry.length - kModuleMagicSize);
  // Zero stands for failure: a short read or a wrong magic leaves it, and the range test below
  // rejects it along with bad counts.
  uint16_t entries = 0;
  if (resources::ReadExact(magic, file, sizeof magic) &&
      std::memcmp(magic, kFormatMagic, sizeof magic) == 0 &&
      resources::ReadExact(block, file, image_length))
    entries = Get16(block);
  if (entries < kModuleEntryPoints || entries > kModuleMaxEntryPoints) {
    farheap::Free(block);
    return nullptr;
  }
  uint8_t* body = block + kModuleHeaderSize;
  uint32_t body_length = image_length - kModuleHeaderSize;
  // Must come before CheckedModuleCode, which works on the plain body. The header is not
  // scrambled, so the entry count could be read earlier.
  ScrambleModuleBody(body, body_length, kModuleKey.bytes);
  // The entry table's segment words get the block's paragraph, as a far address would; the
  // driver's entries themselves are reached through the record the shared object exports.
  auto segment = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(block) >> 4);
  // Entry 1 has its segment word at bytes 8 and 9, low byte first. With the maximum of 9 entries
  // the last word ends just before byte 38.
  for (uint16_t i = 0; i < entries; ++i) {
    block[2 + 4 * i + 2] = static_cast<uint8_t>(segment);
    block[2 + 4 * i + 3] = static_cast<uint8_t>(segment >> 8);
  }
  uint32_t code_length = 0;
  const uint8_t* checked = CheckedModuleCode(body, body_length, &code_length);
  code_modules::Module* code = checked ? code_modules::Load(checked, code_length) : nullptr;
  auto* exported =
      static_cast<const TsyeFormatDriver* const*>(code_modules::FindSymbol(code, kModuleSymbol));
  // The exported symbol is a pointer to the record, not the record itself, hence the second
  // dereference.
  const TsyeFormatDriver* driver = exported ? *exported : nullptr;
  if (!driver || !driver->information || !driver->read || !driver->write || !driver->bind) {
    code_modules::Unload(code);
    farheap::Free(block);
    return nullptr;
  }
  driver->bind(&kHostServices);
  // The table takes ownership of the block only here; the failures above free it and leave the
  // entry unloaded.
  g_formats[index].module = block;
  state.loaded[index] = {code, driver};
  return driver;
}

// The format's driver, loaded first if it is not.
const TsyeFormatDriver* LoadFormat(resources::ResourceHandle file, int index) {
  if (g_formats[index].module) return state.loaded[index].driver;
  // The table keeps the id in 16 bits; the file is searched for it as a signed value.
  auto id = static_cast<uint32_t>(
      static_cast<int32_t>(static_cast<int16_t>(g_formats[index].resource_id)));
  resources::ResourceEntry entry;
  // A stored id of 0xFFFE is searched for as 0xFFFFFFFE, that is -2.
  if (!resources::FindResource(file, "IFMT", id, &entry)) return nullptr;
  return LoadEntry(index, entry, file);
}

}  // namespace

int FormatCount() { return state.format_count; }

const TsyeHostServices* DosHostServices() { return &kHostServices; }

void RegisterFormat(const resources::ResourceEntry& entry, resources::ResourceHandle handle) {
  if (state.format_count >= kMaxFormats || entry.length < sizeof kFormatMagic + kModuleHeaderSize)
    return;
  uint8_t magic[8];
  uint8_t header[kModuleHeaderSize];
  if (!resources::ReadExact(magic, handle, sizeof magic) ||
      std::memcmp(magic, kFormatMagic, sizeof magic) != 0 ||
      !resources::ReadExact(header, handle, sizeof header))
    return;
  // A slot is taken only after both reads have succeeded, so a rejected entry leaves no gap.
  FormatTableEntry& format = g_formats[state.format_count++];
  CopyText(format.name, header + kModuleName, sizeof format.name);
  CopyText(format.extension, header + kModuleExtension, sizeof format.extension);
  format.module = nullptr;
  format.resource_id = static_cast<uint16_t>(entry.id);
  format.header_word = Get16(header + kModuleHeaderWord);
}

void ClearFormats() {
  // Must precede the memset, which would wipe the pointers by which loaded modules are found and
  // freed.
  UnloadAllFormats();
  state.format_count = 0;
  std::memset(g_formats, 0, sizeof g_formats);
}

const TsyeFormatDriver* LoadFormatModule(resources::ResourceHandle file, uint16_t resource_id) {
  int index = 0;
  while (index < state.format_count && g_formats[index].resource_id != resource_id) ++index;
  return index < state.format_count ? LoadFormat(file, index) : nullptr;
}

const TsyeFormatDriver* DriverForFileName(resources::ResourceHandle file, const char* path) {
  const char* extension = dos::ExtensionOf(path);
  // The first match decides: if its module fails to load, a later format with the same extension
  // is not tried.
  for (int i = 0; i < state.format_count; ++i)
    if (SameExtension(extension, g_formats[i].extension)) return LoadFormat(file, i);
  return nullptr;
}

void UnloadAllFormats() {
  for (int i = 0; i < kMaxFormats; ++i)
    if (g_formats[i].module) Unload(i);
}

void KeepFormatsFor(const char* name1, const char* name2) {
  const char* first = dos::ExtensionOf(name1);
  const char* second = dos::ExtensionOf(name2);
  // When neither name has an extension, nothing matches and every loaded format is unloaded.
  for (int i = 0; i < state.format_count; ++i)
    if (g_formats[i].module && !SameExtension(first, g_formats[i].extension) &&
        !SameExtension(second, g_formats[i].extension))
      Unload(i);
}

const uint8_t* ModuleKey() { return kModuleKey.bytes; }

void ScrambleModuleBody(uint8_t* body, uint32_t length, const uint8_t key[kModuleKeySize]) {
  for (uint32_t i = 0; i < length; ++i) body[i] ^= key[i % kModuleKeySize];
}
