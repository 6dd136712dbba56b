// The module packer: turns a format driver built as a shared object into the data of its
// "IFMT" resource entry, or a printer driver into the data of its "PDRV" entry.
//
//   modpack MODULE.so OUTPUT.IFM KEY
//   modpack --printer MODULE.so OUTPUT.PDR
//
// The shared object is opened once to read its driver record (extension, display name,
// capability bits, header word). The output is the magic "VORNIFMT", the 114-byte module header
// (three entry points, entry i at offset word i with segment word 0 for the loader to fill in;
// the header word, the capability bits, the extension and the name) and then the body, scrambled
// with KEY, 16 hex digits. The whole entry must fit a resource entry's 16-bit length.
//
// A printer module's entry is the magic "VORNPRDR", the printer header of
// kTsyePrinterHeaderSize bytes (four entry points, entry i at offset word i; the offset of the
// mode-name list; maximum dots, rows per band, colour capability; the name at 45 and the
// mode-name list after it) and the body as it is.
//
// The body is the same for both kinds (resources/module_digest.h):
//
//   body + 0   8 bytes   the digest of the shared object: 64-bit FNV-1a, little-endian
//   body + 8   n bytes   the shared object, byte for byte
//
// so a format module's entry is: magic (8) | header (114) | scrambled(digest (8) | object (n)).
// The loaders unscramble, check the digest and refuse the module when it does not match.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drivers/common/bytes.h"
#include "drivers/format_driver.h"
#include "drivers/printer_driver.h"
#include "resources/format_modules.h"
#include "resources/module_digest.h"

namespace {

constexpr char kMagic[kModuleMagicSize + 1] = "VORNIFMT";
constexpr size_t kMaxEntryLength = 0xFFFF;

int Fail(const std::string& message) {
  std::fprintf(stderr, "modpack: %s\n", message.c_str());
  return 1;
}

bool ReadBytes(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int WriteEntry(const char* path, const char* magic, const uint8_t* header, size_t header_size,
               const std::vector<uint8_t>& body) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(magic, kModuleMagicSize);
  out.write(reinterpret_cast<const char*>(header), static_cast<std::streamsize>(header_size));
  out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
  out.close();
  if (!out) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return Fail(std::string(path) + ": cannot be written");
  }
  return 0;
}

// The body (the digest and the shared object's bytes), checked to fit an entry after a header of
// `header_size`, and the record the object exports under `symbol` (the object stays open until
// the caller has read the record and closes `*handle`). Non-zero, after the message, on failure.
int OpenModule(const std::string& path, size_t header_size, const char* symbol,
               std::vector<uint8_t>* body, void** handle, const void** record) {
  std::vector<uint8_t> code;
  if (!ReadBytes(path, &code)) return Fail(path + ": cannot be read");
  body->assign(kModuleDigestSize, 0);
  PutModuleDigest(body->data(), code.data(), code.size());
  body->insert(body->end(), code.begin(), code.end());
  size_t entry_length = kModuleMagicSize + header_size + body->size();
  if (entry_length > kMaxEntryLength)
    return Fail(path + ": the packed module would take " + std::to_string(entry_length) +
                " bytes, more than the 65535 a resource entry holds");
  // dlopen searches the library path for a bare name; an absolute path is taken as it is.
  std::string absolute = std::filesystem::absolute(path).string();
  *handle = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!*handle) return Fail(path + ": cannot be loaded: " + dlerror());
  auto* exported = static_cast<const void* const*>(dlsym(*handle, symbol));
  *record = exported ? *exported : nullptr;
  if (!*record) {
    dlclose(*handle);
    return Fail(path + ": exports no driver record " + symbol);
  }
  return 0;
}

int PackPrinter(const std::string& module_path, const char* output) {
  std::vector<uint8_t> body;
  void* handle = nullptr;
  const void* record = nullptr;
  if (int failed = OpenModule(module_path, kTsyePrinterHeaderSize, TSYE_PRINTER_MODULE_SYMBOL,
                              &body, &handle, &record))
    return failed;
  const auto* driver = static_cast<const TsyePrinterDriver*>(record);
  if (!driver->name) {
    dlclose(handle);
    return Fail(module_path + ": the driver record has no name");
  }
  const std::string name = driver->name;
  std::vector<std::string> modes;
  for (const char* const* mode = driver->mode_names; mode && *mode; ++mode) modes.push_back(*mode);
  uint8_t header[kTsyePrinterHeaderSize] = {};
  Put16(header + kTsyePrinterMaxDots, driver->max_dots);
  Put16(header + kTsyePrinterRowsPerBand, driver->rows_per_band);
  Put16(header + kTsyePrinterColour, driver->colour);
  dlclose(handle);
  if (name.empty() || name.size() > kTsyePrinterMaxName)
    return Fail(module_path + ": the name must be 1 to 41 characters");
  for (int i = 0; i < 4; ++i) Put16(header + 4 * i, static_cast<uint32_t>(i));
  std::memcpy(header + kTsyePrinterName, name.c_str(), name.size() + 1);
  size_t at = kTsyePrinterName + name.size() + 1;
  if (!modes.empty()) {
    Put16(header + kTsyePrinterModeList, static_cast<uint32_t>(at));
    for (const std::string& mode : modes) {
      if (mode.empty() || at + mode.size() + 3 > sizeof header)
        return Fail(module_path + ": the mode names do not fit the header");
      header[at++] = 1;
      std::memcpy(header + at, mode.c_str(), mode.size() + 1);
      at += mode.size() + 1;
    }
    header[at] = 0;
  }
  return WriteEntry(output, "VORNPRDR", header, sizeof header, body);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--printer") == 0) return PackPrinter(argv[2], argv[3]);
  if (argc != 4)
    return Fail("usage: modpack MODULE.so OUTPUT.IFM KEY | --printer MODULE.so OUTPUT.PDR");
  const std::string module_path = argv[1];
  uint8_t key[kModuleKeySize];
  if (!ParseModuleKey(argv[3], key)) return Fail("the key must be 16 hex digits");

  std::vector<uint8_t> body;
  void* handle = nullptr;
  const void* record = nullptr;
  if (int failed = OpenModule(module_path, kModuleHeaderSize, TSYE_FORMAT_MODULE_SYMBOL, &body,
                              &handle, &record))
    return failed;
  const auto* driver = static_cast<const TsyeFormatDriver*>(record);
  if (!driver->extension || !driver->name) {
    dlclose(handle);
    return Fail(module_path + ": exports no driver record " TSYE_FORMAT_MODULE_SYMBOL);
  }
  const std::string extension = driver->extension;
  const std::string name = driver->name;
  const uint16_t capabilities = driver->capabilities;
  const uint16_t header_word = driver->header_word;
  dlclose(handle);
  if (extension.size() != 3) return Fail(module_path + ": the extension must be 3 characters");
  if (name.empty() || name.size() > kModuleMaxName)
    return Fail(module_path + ": the display name must be 1 to 24 characters");

  uint8_t header[kModuleHeaderSize] = {};
  Put16(header, kModuleEntryPoints);
  for (int i = 0; i < kModuleEntryPoints; ++i) Put16(header + 2 + 4 * i, static_cast<uint32_t>(i));
  Put16(header + kModuleHeaderWord, header_word);
  Put16(header + kModuleCapabilities, capabilities);
  std::memcpy(header + kModuleExtension, extension.c_str(), extension.size() + 1);
  std::memcpy(header + kModuleName, name.c_str(), name.size() + 1);
  ScrambleModuleBody(body.data(), static_cast<uint32_t>(body.size()), key);

  return WriteEntry(argv[2], kMagic, header, sizeof header, body);
}
