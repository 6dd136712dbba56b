// The resource compiler and the resource file it builds for the program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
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

// The compiler's exit status; what it printed goes to `printed` when given.
int RunRescomp(const std::string& manifest, const std::string& output,
               std::string* printed = nullptr) {
  // The single quotes keep a path with spaces in one argument, but a path that itself holds a
  // single quote would end it early. The 2>&1 joins the error stream to the pipe, so messages from
  // both streams reach `text`.
  std::string command = RESCOMP;
  command.append(" '").append(output).append("' 'test' '").append(manifest).append("' 2>&1");
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  // The pipe has been read to its end by now, so the compiler can't stall on a full pipe while
  // pclose waits for it. pclose gives a wait status, not the exit code, so the macros take it
  // apart; an end by signal becomes -1.
  const int status = pclose(pipe);
  if (printed) *printed = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Manifest() { return std::string(TSYE_SOURCE_DIR) + "/assets/manifest.txt"; }

TEST(ResourceCompiler, SameSourcesGiveTheSameBytes) {
  e2e::TempDir first, second;
  ASSERT_EQ(RunRescomp(Manifest(), first.File("TSYE.RES")), 0);
  // A directory of its own keeps this run from finding or overwriting the first run's file.
  ASSERT_EQ(RunRescomp(Manifest(), second.File("TSYE.RES")), 0);
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(e2e::ReadFile(first.File("TSYE.RES"), &a));
  ASSERT_TRUE(e2e::ReadFile(second.File("TSYE.RES"), &b));
  EXPECT_GT(a.size(), 75u);
  EXPECT_EQ(a, b);
}

TEST(ResourceCompiler, BadSourcesStopTheBuildWithAMessage) {
  e2e::TempDir dir;
  // Each message names the manifest's line and, after it, what is wrong.
  struct Case {
    const char* manifest;
    const char* art;  // empty: no art.txt
    const char* says;
  } cases[] = {
      {"ICON 0 missing.txt icon\n", "", "missing.txt: cannot be read"},
      {"ICON 0 art.txt nosuchconverter\n", "#.\n.#\n", "unknown converter \"nosuchconverter\""},
      {"ICON 0 art.txt icon\n", "#.\n.#.\n", "art.txt:2: row of 3 pixels in a picture 2 wide"},
      {"ICON 0 art.txt icon\n", "#x\n", "art.txt:1: only '#' and '.' may draw"},
      {"ICONS 0 art.txt icon\n", "#.\n", "expected \"TYPE ID SOURCE CONVERTER\""},
      {"ICON 4294967295 art.txt icon\n", "#.\n", "expected \"TYPE ID SOURCE CONVERTER\""},
      {"CMAP 0 art.txt palette\n", "1 2 3\n", "art.txt: a palette has 16 entries, not 1"},
      {"BRSH 0 art.txt brush\n", "#.\n", "art.txt: a brush set has 8 shapes, not 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the compiler reads it.
    std::ofstream(dir.File("manifest.txt")) << c.manifest;
    // The cases share one directory, so an art.txt from an earlier case would otherwise still be
    // there for a case that wants none.
    std::filesystem::remove(dir.File("art.txt"));
    if (*c.art) std::ofstream(dir.File("art.txt")) << c.art;
    std::string printed;
    EXPECT_EQ(RunRescomp(dir.File("manifest.txt"), dir.File("OUT.RES"), &printed), 1);
    EXPECT_NE(printed.find("rescomp: " + dir.File("manifest.txt") + ":1: "), std::string::npos)
        << printed;
    EXPECT_NE(printed.find(c.says), std::string::npos) << printed;
    EXPECT_FALSE(std::filesystem::exists(dir.File("OUT.RES"))) << "no resource file is left";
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
    // Two words of 31, low byte first, head a picture of 32 by 32 whose rows take 4 bytes each: 4
    // + 32 * 4 = 132 bytes.
    EXPECT_EQ(icon[0] | icon[1] << 8, 31) << id;
    EXPECT_EQ(icon[2] | icon[3] << 8, 31) << id;
    EXPECT_EQ(length, 4 + 32 * 4) << id;
    // The ink border: 1 bits in memory, 0 bits as stored.
    EXPECT_EQ(icon[4], 0x00) << id;
    // Index 4 + 31 * 4 + 3 = 131 is the last byte, the end of the bottom row, as index 4 is the
    // start of the top row.
    EXPECT_EQ(icon[4 + 31 * 4 + 3], 0x00) << id;
    // The caller owns the loaded block and has to give it back to the far heap.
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
