// The format-module packer: turns a format driver built as a shared object into the data of its
// "IFMT" resource entry.
//
//   modpack MODULE.so OUTPUT.IFM KEY
//
// The shared object is opened once to read its driver record (extension, display name,
// capability bits, header word). The output is the magic "VORNIFMT", the 114-byte module header
// (three entry points, entry i at offset word i with segment word 0 for the loader to fill in;
// the header word, the capability bits, the extension and the name) and then the shared object's
// bytes scrambled with KEY, 16 hex digits. The whole entry must fit a resource entry's 16-bit
// length.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drivers/common/bytes.h"
#include "drivers/format_driver.h"
#include "resources/format_modules.h"

namespace {

constexpr char kMagic[kModuleMagicSize + 1] = "VORNIFMT";
constexpr size_t kMaxEntryLength = 0xFFFF;

int Fail(const std::string& message) {
  std::fprintf(stderr, "modpack: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: modpack MODULE.so OUTPUT.IFM KEY");
  const std::string module_path = argv[1];
  uint8_t key[kModuleKeySize];
  if (!ParseModuleKey(argv[3], key)) return Fail("the key must be 16 hex digits");

  std::ifstream in(module_path, std::ios::binary);
  if (!in) return Fail(module_path + ": cannot be read");
  std::vector<uint8_t> body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t entry_length = kModuleMagicSize + kModuleHeaderSize + body.size();
  if (entry_length > kMaxEntryLength)
    return Fail(module_path + ": the packed module would take " + std::to_string(entry_length) +
                " bytes, more than the 65535 a resource entry holds");

  // dlopen searches the library path for a bare name; an absolute path is taken as it is.
  std::string absolute = std::filesystem::absolute(module_path).string();
  void* handle = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return Fail(module_path + ": cannot be loaded: " + dlerror());
  auto* exported =
      static_cast<const TsyeFormatDriver* const*>(dlsym(handle, TSYE_FORMAT_MODULE_SYMBOL));
  const TsyeFormatDriver* driver = exported ? *exported : nullptr;
  if (!driver || !driver->extension || !driver->name) {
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

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(kMagic, kModuleMagicSize);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
  out.close();
  if (!out) {
    std::error_code ignored;
    std::filesystem::remove(argv[2], ignored);
    return Fail(std::string(argv[2]) + ": cannot be written");
  }
  return 0;
}
