#include "resources/format_modules.h"

#include <cstring>

FormatTableEntry g_formats[kMaxFormats];

namespace {

constexpr char kFormatMagic[8] = {'V', 'O', 'R', 'N', 'I', 'F', 'M', 'T'};
int format_count = 0;

// Copies a NUL-terminated text of at most `size` - 1 characters out of a header field.
void CopyText(char* destination, const uint8_t* source, size_t size) {
  size_t length = strnlen(reinterpret_cast<const char*>(source), size - 1);
  std::memcpy(destination, source, length);
  destination[length] = '\0';
}

}  // namespace

int FormatCount() { return format_count; }

void RegisterFormat(const resources::ResourceEntry& entry, resources::ResourceHandle handle) {
  if (format_count >= kMaxFormats || entry.length < sizeof kFormatMagic + kModuleHeaderSize)
    return;
  uint8_t magic[8];
  uint8_t header[kModuleHeaderSize];
  if (!resources::ReadExact(magic, handle, sizeof magic) ||
      std::memcmp(magic, kFormatMagic, sizeof magic) != 0 ||
      !resources::ReadExact(header, handle, sizeof header))
    return;
  FormatTableEntry& format = g_formats[format_count++];
  CopyText(format.name, header + 50, sizeof format.name);
  CopyText(format.extension, header + 46, sizeof format.extension);
  format.module = nullptr;
  format.resource_id = static_cast<uint16_t>(entry.id);
  format.header_word = static_cast<uint16_t>(header[38] | header[39] << 8);
}

void ClearFormats() {
  format_count = 0;
  std::memset(g_formats, 0, sizeof g_formats);
}
