// A damaged format module in the program's resource file: the program refuses it with the
// "Format resource error" box instead of running it, and carries on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/farheap.h"
#include "resources/format_modules.h"
#include "resources/module_digest.h"
#include "resources/resource_file.h"
#include "tests/support/emulated_drive.h"
#include "tests/support/program_runner.h"
#include "tests/support/screen_text.h"

namespace {

constexpr uint32_t kPcxModuleId = 0;

// TSYE.RES of the build, written to the drive, with 64 bytes in the middle of the PCX module's
// body inverted.
void WriteDamagedResources(const e2e::EmulatedDrive& drive) {
  std::filesystem::copy_file(e2e::DistDir() + "/TSYE.RES", drive.HostFile("TSYE.RES"));
  resources::ResourceHandle file = resources::OpenResourceFile("D:\\TSYE.RES");
  ASSERT_NE(file, 0);
  uint16_t length = 0;
  auto* data = static_cast<uint8_t*>(resources::LoadResource("IFMT", kPcxModuleId, file, &length));
  ASSERT_NE(data, nullptr);
  std::vector<uint8_t> entry(data, data + length);
  farheap::Free(data);
  const size_t body = kModuleMagicSize + kModuleHeaderSize;
  ASSERT_GT(entry.size(), body + kModuleDigestSize + 1000);
  const size_t middle = body + (entry.size() - body) / 2;
  for (size_t i = middle; i < middle + 64; ++i) entry[i] ^= 0xFF;
  resources::ResourceEntry key = {{'I', 'F', 'M', 'T'}, kPcxModuleId, 0};
  ASSERT_EQ(resources::DeleteResource(file, key), 1);
  ASSERT_EQ(resources::AddResource(file, "IFMT", kPcxModuleId, length, entry.data()), 1);
  resources::CloseResourceFile(file);
}

TEST(DamagedModule, OpeningThroughItShowsFormatResourceErrorAndTheProgramCarriesOn) {
  e2e::TempDir work;
  e2e::EmulatedDrive drive;
  WriteDamagedResources(drive);
  ASSERT_TRUE(e2e::WriteFile(work.File("PIC.PCX"), std::vector<uint8_t>(128, 0x0A)));

  e2e::Run run;
  run.environment = {{"TSYE_DRIVE_Z", drive.dir.path}};
  run.arguments = {"PIC.PCX"};
  // The error box, dismissed; the file selector that Open offers next, cancelled; then the File
  // menu, to show that the program still answers.
  run.script =
      "wait 200\nshot error.png\nkey Enter\nwait 100\nshot selector.png\nkey Esc\nwait 100\n"
      "click 85 4\nwait 100\nshot menu.png\n";
  e2e::RunResult result = e2e::RunProgram(run, work.path);
  EXPECT_EQ(result.status, 0) << "the script's end, not a crash: " << result.output;
  e2e::Screen error;
  ASSERT_TRUE(e2e::ReadPng(work.File("error.png"), &error));
  EXPECT_TRUE(e2e::ShowsText(error, 104, 90, "Format resource error"));
  e2e::Screen menu;
  ASSERT_TRUE(e2e::ReadPng(work.File("menu.png"), &menu));
  EXPECT_TRUE(e2e::ShowsText(menu, 88, 22, "Open")) << "the File menu opened";
}

}  // namespace
