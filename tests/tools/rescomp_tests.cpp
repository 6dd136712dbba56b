// The resource compiler and the resource file it builds for the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/farheap.h"
#include "resources/resource_file.h"
#include "tests/support/emulated_drive.h"
#include "tests/support/program_runner.h"

namespace {

int RunRescomp(const std::string& manifest, const std::string& output) {
  std::string command = std::string(RESCOMP) + " '" + output + "' 'test' '" + manifest + "' 2>&1";
  return std::system(command.c_str());
}

std::string Manifest() { return std::string(TSYE_SOURCE_DIR) + "/assets/manifest.txt"; }

TEST(ResourceCompiler, SameSourcesGiveTheSameBytes) {
  e2e::TempDir first, second;
  ASSERT_EQ(RunRescomp(Manifest(), first.File("TSYE.RES")), 0);
  ASSERT_EQ(RunRescomp(Manifest(), second.File("TSYE.RES")), 0);
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(e2e::ReadFile(first.File("TSYE.RES"), &a));
  ASSERT_TRUE(e2e::ReadFile(second.File("TSYE.RES"), &b));
  EXPECT_GT(a.size(), 75u);
  EXPECT_EQ(a, b);
}

TEST(ResourceCompiler, BadSourcesStopTheBuildWithAMessage) {
  e2e::TempDir dir;
  const char* cases[][2] = {
      {"ICON 0 missing.txt icon\n", ""},          {"ICON 0 art.txt nosuchconverter\n", "#.\n.#\n"},
      {"ICON 0 art.txt icon\n", "#.\n.#.\n"},      // ragged rows
      {"ICON 0 art.txt icon\n", "#x\n"},           // not '#' or '.'
      {"ICONS 0 art.txt icon\n", "#.\n"},          // type of 5 characters
      {"ICON 4294967295 art.txt icon\n", "#.\n"},  // the id that is never stored
      {"CMAP 0 art.txt palette\n", "1 2 3\n"},     // 1 entry instead of 16
      {"BRSH 0 art.txt brush\n", "#.\n"},          // not 8 shapes of 16 x 16
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    std::ofstream(dir.File("manifest.txt")) << c[0];
    std::filesystem::remove(dir.File("art.txt"));
    if (*c[1]) std::ofstream(dir.File("art.txt")) << c[1];
    EXPECT_NE(RunRescomp(dir.File("manifest.txt"), dir.File("OUT.RES")), 0);
  }
}

// The program's resource file holds the start-up picture and the 18 tool icons, stored with
// their pixel bytes inverted, the brush set and the palette.
TEST(ResourceCompiler, ProgramResourcesHoldWhatStartUpNeeds) {
  e2e::EmulatedDrive drive;
  std::filesystem::copy_file(e2e::DistDir() + "/TSYE.RES", drive.HostFile("TSYE.RES"));
  resources::ResourceHandle handle = resources::OpenResourceFile("D:\\TSYE.RES");
  ASSERT_NE(handle, 0);
  for (uint32_t id = 0; id < 18; ++id) {
    uint16_t length = 0;
    auto* icon = static_cast<uint8_t*>(resources::LoadResource("ICON", id, handle, &length));
    ASSERT_NE(icon, nullptr) << id;
    EXPECT_EQ(icon[0] | icon[1] << 8, 31) << id;
    EXPECT_EQ(icon[2] | icon[3] << 8, 31) << id;
    EXPECT_EQ(length, 4 + 32 * 4) << id;
    // The ink border: 1 bits in memory, 0 bits as stored.
    EXPECT_EQ(icon[4], 0x00) << id;
    EXPECT_EQ(icon[4 + 31 * 4 + 3], 0x00) << id;
    farheap::Free(icon);
  }
  for (const char* type : {"BTMP", "BRSH", "CMAP"}) {
    uint16_t length = 0;
    void* data = resources::LoadResource(type, resources::kFirstOfType, handle, &length);
    ASSERT_NE(data, nullptr) << type;
    if (std::strcmp(type, "BRSH") == 0) {
      EXPECT_EQ(length, 288);
    }
    if (std::strcmp(type, "CMAP") == 0) {
      EXPECT_EQ(length, 768);
    }
    farheap::Free(data);
  }
  resources::CloseResourceFile(handle);
}

}  // namespace
