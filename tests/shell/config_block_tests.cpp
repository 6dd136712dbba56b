/*
 * Reads the linked and the installed program files as raw bytes and checks the signature and
 * stored values at kConfigBlockOffset, then the path 91 bytes after the block's start, which is
 * expected to differ between the two.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/config_offset.h"
#include "platform/little_endian.h"
#include "shell/config_block.h"
#include "tests/support/program_runner.h"

namespace {

// The offset the build hands to the configurator points at the block in both the linked
// program and the installed copy, with the stored values in place.
TEST(ConfigBlock, TheHandedOverOffsetPointsAtTheBlock) {
  for (const std::string& path : {std::string(TSYE_LINKED_PROGRAM), e2e::DistDir() + "/TSYE.EXE"}) {
    SCOPED_TRACE(path);
    std::vector<uint8_t> file;
    ASSERT_TRUE(e2e::ReadFile(path, &file));
    ASSERT_GE(file.size(), static_cast<size_t>(kConfigBlockOffset + kConfigBlockSize));
    const uint8_t* block = file.data() + kConfigBlockOffset;
    EXPECT_EQ(std::memcmp(block, kConfigSignature, sizeof kConfigSignature), 0);
    EXPECT_EQ(Get16(block + 12), 9);
    EXPECT_EQ(Get16(block + 14), 1);
    EXPECT_EQ(Get16(block + 26), 640);
    EXPECT_EQ(Get16(block + 28), 480);
    EXPECT_EQ(Get16(block + 38), 12);
    EXPECT_EQ(Get16(block + 44), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 48), "PCX");
    // The string and its NUL fill bytes 60 to 63 exactly; the next string starts at 64.
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 60), "BRS");
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 64), "ABCDEFGHIJ");
  }
  // A failed ASSERT in the loop ends the whole test, so by here both files are known to hold the
  // whole block.
  std::vector<uint8_t> linked, installed;
  ASSERT_TRUE(e2e::ReadFile(TSYE_LINKED_PROGRAM, &linked));
  ASSERT_TRUE(e2e::ReadFile(e2e::DistDir() + "/TSYE.EXE", &installed));
  EXPECT_EQ(linked[kConfigBlockOffset + 91], 0) << "the linked program keeps an empty path";
  EXPECT_STREQ(reinterpret_cast<const char*>(installed.data() + kConfigBlockOffset + 91), "Z:\\");
}

}  // namespace
