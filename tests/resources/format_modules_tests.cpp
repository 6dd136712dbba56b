#include "resources/format_modules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/emulated_drive.h"

namespace {

using namespace resources;

// An "IFMT" entry's data: magic, the 114-byte header with extension and name, a small body.
std::vector<uint8_t> FormatModule(const char* magic, const char* extension, const char* name) {
  std::vector<uint8_t> data(8 + kModuleHeaderSize + 16, 0);
  std::memcpy(data.data(), magic, 8);
  uint8_t* header = data.data() + 8;
  header[38] = 0x34;
  header[39] = 0x12;
  std::memcpy(header + 46, extension, std::strlen(extension) + 1);
  std::memcpy(header + 50, name, std::strlen(name) + 1);
  return data;
}

int Register(const ResourceEntry& entry, ResourceHandle handle, uint16_t, void*) {
  if (std::memcmp(entry.type, "IFMT", 4) == 0 && FormatCount() < kMaxFormats)
    RegisterFormat(entry, handle);
  return 1;
}

TEST(FormatModules, RegistersTheFirstTwentyWithAGoodMagic) {
  e2e::EmulatedDrive drive;
  ClearFormats();
  ASSERT_EQ(CreateResourceFile("D:\\FMT.RES", "formats"), 1);
  ResourceHandle handle = OpenResourceFile("D:\\FMT.RES");
  ASSERT_NE(handle, 0);
  std::vector<uint8_t> bad = FormatModule("VORNXXXX", "BAD", "Wrong magic");
  ASSERT_EQ(AddResource(handle, "IFMT", 100, static_cast<uint16_t>(bad.size()), bad.data()), 1);
  for (int i = 0; i < 21; ++i) {
    std::string extension = "F" + std::to_string(10 + i);
    std::string name = "Format number " + std::to_string(i);
    std::vector<uint8_t> data = FormatModule("VORNIFMT", extension.c_str(), name.c_str());
    ASSERT_EQ(AddResource(handle, "IFMT", static_cast<uint32_t>(i),
                          static_cast<uint16_t>(data.size()), data.data()),
              1);
  }
  std::vector<uint8_t> short_entry(20, 'V');
  ASSERT_EQ(AddResource(handle, "IFMT", 200, 20, short_entry.data()), 1);
  ASSERT_EQ(EnumerateResources(handle, Register, nullptr), 1);
  CloseResourceFile(handle);

  ASSERT_EQ(FormatCount(), 20);
  EXPECT_STREQ(g_formats[0].extension, "F10");
  EXPECT_STREQ(g_formats[0].name, "Format number 0");
  EXPECT_EQ(g_formats[0].header_word, 0x1234);
  EXPECT_EQ(g_formats[0].module, nullptr);
  EXPECT_EQ(g_formats[19].resource_id, 19);
  EXPECT_STREQ(g_formats[19].extension, "F29");
  ClearFormats();
}

}  // namespace
