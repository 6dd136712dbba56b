/*
 * Runs the command line code on made-up arguments and checks what it does to the global g_config,
 * which file name it picks and how host paths turn into DOS paths. Args plays the part of main's
 * argc and argv, with the program name put in front. The option tests write to g_config directly,
 * so their fixture saves it before each test and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagestore/image_buffer.h"
#include "shell/config_block.h"
#include "shell/options.h"
#include "tests/support/emulated_drive.h"

namespace {

struct Args {
  explicit Args(std::vector<std::string> list) : strings(std::move(list)) {
    strings.insert(strings.begin(), "TSYE.EXE");
    // Taken only after the insert, because shifting or growing the vector moves the strings and
    // would leave earlier pointers stale. For the same reason an Args must not be copied: the
    // copy's pointers would still lead to the first one's strings.
    for (std::string& s : strings) pointers.push_back(s.data());
  }
  int argc() const { return static_cast<int>(pointers.size()); }
  char** argv() { return pointers.data(); }
  std::vector<std::string> strings;
  std::vector<char*> pointers;
};

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved = g_config; }
  void TearDown() override { g_config = saved; }
  ConfigBlock saved;
};

TEST_F(OptionsTest, EachKeyChangesItsField) {
  // A row sets field to start, applies option and looks for expected. The two values differ except
  // where the option must do nothing. Some start values also show which bits stay: /G89 takes
  // 0x1001 to 0x0001, clearing 0x1000 and keeping the low bit.
  struct Case {
    const char* option;
    uint16_t ConfigBlock::*field;
    uint16_t start, expected;
  } cases[] = {
      {"/DOS", &ConfigBlock::image_memory, 3, 1},
      {"/EMS", &ConfigBlock::image_memory, 1, 3},
      {"/XMS", &ConfigBlock::image_memory, 1, 2},
      {"/LP1", &ConfigBlock::printer_port, 2, 0},
      {"/LP2", &ConfigBlock::printer_port, 0, 1},
      {"/LP3", &ConfigBlock::printer_port, 0, 2},
      {"/MBH", &ConfigBlock::macbinary_option, 0, 1},
      {"/MBN", &ConfigBlock::macbinary_option, 0, 2},
      {"/IFN", &ConfigBlock::iff_option, 0x0100, 0x0101},
      {"/IFC", &ConfigBlock::iff_option, 0x0101, 0x0100},
      {"/TGN", &ConfigBlock::tiff_option, 0x0001, 0x0011},
      {"/TGC", &ConfigBlock::tiff_option, 0x0011, 0x0001},
      {"/G87", &ConfigBlock::gif_option, 0, 0x1000},
      {"/G89", &ConfigBlock::gif_option, 0x1001, 0x0001},
      {"/FUL", &ConfigBlock::full_screen, 0, 0xFFFF},
      {"/WND", &ConfigBlock::full_screen, 0xFFFF, 0},
      {"/NEW", &ConfigBlock::startup_function, 0, 1},
      {"/OPN", &ConfigBlock::startup_function, 0, 2},
      {"/ABT", &ConfigBlock::startup_function, 0, 3},
      {"/NON", &ConfigBlock::startup_function, 3, 0},
      {"/DDM", &ConfigBlock::menu_type, 1, 2},
      {"/PDM", &ConfigBlock::menu_type, 2, 1},
      {"/ems", &ConfigBlock::image_memory, 1, 3},     // any case
      {"/EmSXYZ", &ConfigBlock::image_memory, 1, 3},  // extra letters ignored
      {"/", &ConfigBlock::image_memory, 1, 1},        // a lone slash
      {"/E", &ConfigBlock::image_memory, 1, 1},       // too short for a key
      {"/QQQ", &ConfigBlock::image_memory, 1, 1},     // no such key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    g_config = saved;
    g_config.*c.field = c.start;
    ConfigBlock before = g_config;
    Args args({c.option});
    ApplyOptions(args.argc(), args.argv());
    EXPECT_EQ(g_config.*c.field, c.expected);
    // With the tested field put back, one memcmp over the whole block finds a change made anywhere
    // else.
    g_config.*c.field = before.*c.field;
    EXPECT_EQ(std::memcmp(&g_config, &before, sizeof before), 0) << "only its own field changes";
  }
}

TEST_F(OptionsTest, LaterOptionsWinAndOnlyTheFirstArgumentNamesAFile) {
  Args args({"PICTURE.PCX", "/EMS", "/DOS", "OTHER.PCX", "/ABT"});
  ApplyOptions(args.argc(), args.argv());
  EXPECT_EQ(g_config.image_memory, kConventionalMemory);
  EXPECT_EQ(g_config.startup_function, 3);
  EXPECT_STREQ(CommandLineFileName(args.argc(), args.argv()), "PICTURE.PCX");

  Args option_first({"/FUL", "PICTURE.PCX"});
  ApplyOptions(option_first.argc(), option_first.argv());
  EXPECT_EQ(g_config.full_screen, 0xFFFF);
  EXPECT_EQ(CommandLineFileName(option_first.argc(), option_first.argv()), nullptr);

  Args none({});
  EXPECT_EQ(CommandLineFileName(none.argc(), none.argv()), nullptr);
}

TEST_F(OptionsTest, TheDosCommandLineConvertsHostPathsAndKeepsEverythingElseWhole) {
  e2e::EmulatedDrive drive;  // D:, the current drive
  ASSERT_TRUE(e2e::WriteFile(drive.HostFile("pic.pcx"), {1}));
  const std::string long_name(300, 'x');
  // A host path to an existing file, an option, a name too long for DOS and a path already in DOS
  // form; only the first is to be rewritten.
  Args args({drive.HostFile("pic.pcx"), "/EMS", long_name, "C:\\PICS\\X.PCX"});
  DosCommandLine line;
  MakeDosCommandLine(args.argc(), args.argv(), &line);
  ASSERT_EQ(line.argc(), 5);
  EXPECT_EQ(line.texts[0], "TSYE.EXE");
  EXPECT_EQ(line.texts[1], "D:\\PIC.PCX");
  EXPECT_EQ(line.texts[2], "/EMS");
  EXPECT_EQ(line.texts[3], long_name) << "never cut short into another name";
  EXPECT_EQ(line.texts[4], "C:\\PICS\\X.PCX");
  // A null pointer follows the five entries, as in the argv that main receives.
  EXPECT_EQ(line.argv[5], nullptr);
  EXPECT_STREQ(line.argv[1], "D:\\PIC.PCX");
}

}  // namespace
