// Start-up and shutdown of the real program, headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "resources/resource_file.h"
#include "tests/support/emulated_drive.h"
#include "tests/support/program_runner.h"

namespace {

// The start-up palette is a grey ramp, entry i = 16 i, shown through the 6-bit DAC.
uint32_t StartupGrey(int index) {
  // The level loses its low two bits on the way to the DAC and is widened again by repeating its
  // top bits. Entry 7: 112 >> 2 = 28, then 112 | 1 = 113, so 0x717171. Entry 15 gives 243, not
  // 240.
  uint32_t level = (16u * index) >> 2;
  level = level << 2 | level >> 4;
  return level << 16 | level << 8 | level;
}

// The environment holds settings known in advance. The path of the empty folder exists only once
// the loop has made it, hence the separate flag. The message is given without the newline that the
// program prints after it.
struct FailureCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> environment;
  bool empty_resource_folder;
  const char* message;
};

TEST(Startup, FailuresBeforeGraphicsModePrintTheirMessage) {
  const FailureCase cases[] = {
      {"no resource file", {}, true, "Error opening the resource file."},
      {"no mouse driver", {{"TSYE_MOUSE", "0"}}, false, "Can't locate the mouse driver."},
      {"no display", {{"TSYE_VIDEO", "none"}}, false, "Can't establish graphics mode."},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::TempDir work, resources;
    e2e::Run run;
    run.environment = c.environment;
    if (c.empty_resource_folder) run.environment.push_back({"TSYE_DRIVE_Z", resources.path});
    // No script is set here: the program has to end by itself with status 1.
    e2e::RunResult result = e2e::RunProgram(run, work.path);
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(result.output, std::string(c.message) + "\n");
  }
}

TEST(Startup, NormalStartShowsTheDesktopInMidGreyAndEndsWithTheScript) {
  e2e::TempDir work;
  e2e::Run run;
  run.script = "wait 100\nshot start.png\n";
  e2e::RunResult result = e2e::RunProgram(run, work.path);
  EXPECT_EQ(result.status, 0) << result.output;
  e2e::Screen screen;
  ASSERT_TRUE(e2e::ReadPng(work.File("start.png"), &screen));
  ASSERT_EQ(screen.width, 640);
  ASSERT_EQ(screen.height, 480);
  for (auto [x, y] : {std::pair{0, 12}, {320, 240}, {639, 479}, {5, 470}})
    EXPECT_EQ(screen.At(x, y), StartupGrey(7)) << x << "," << y;
  EXPECT_EQ(screen.At(600, 4), StartupGrey(15)) << "the menu bar in the paper colour";
}

// The launcher finds the program beside itself however it is named: through a link, a link to a
// link, a linked folder, or a path relative to where the user is.
TEST(Startup, TheLauncherStartsTheProgramBesideItself) {
  namespace fs = std::filesystem;
  e2e::TempDir work;
  const std::string launcher = e2e::DistDir() + "/tsye";
  fs::create_directories(work.File("bin"));
  fs::create_symlink(launcher, work.File("bin/tsye"));
  // Two links have to be followed here; stopping after the first would look for the program in
  // bin, which holds nothing but links.
  fs::create_symlink(work.File("bin/tsye"), work.File("bin/tsye2"));
  fs::create_directory_symlink(e2e::DistDir(), work.File("installed"));
  // This name and the plain bin/tsye below count on the launcher being started with the work
  // folder as its current one.
  const std::string relative = fs::relative(launcher, work.path).string();
  for (const std::string& program :
       {launcher, work.File("bin/tsye"), work.File("bin/tsye2"), work.File("installed/tsye"),
        relative, std::string("bin/tsye")}) {
    SCOPED_TRACE(program);
    // A picture left by the previous name would let a failed start pass. On the first round there
    // is nothing to remove, which is no error.
    fs::remove(work.File("start.png"));
    e2e::Run run;
    run.program = program;
    run.script = "wait 100\nshot start.png\n";
    e2e::RunResult result = e2e::RunProgram(run, work.path);
    EXPECT_EQ(result.status, 0) << result.output;
    e2e::Screen screen;
    ASSERT_TRUE(e2e::ReadPng(work.File("start.png"), &screen));
    EXPECT_EQ(screen.At(320, 240), StartupGrey(7));
  }
}

TEST(Startup, AnInstallationThatCannotBeWrittenStillStarts) {
  e2e::TempDir work, installed;
  const std::string resources = installed.File("TSYE.RES");
  std::filesystem::copy_file(e2e::DistDir() + "/TSYE.RES", resources);
  // Replaces the whole mode, leaving 0444, so that not even the owner has write permission.
  std::filesystem::permissions(resources, std::filesystem::perms::owner_read |
                                              std::filesystem::perms::group_read |
                                              std::filesystem::perms::others_read);
  e2e::Run run;
  run.environment = {{"TSYE_DRIVE_Z", installed.path}};
  run.script = "wait 100\nshot start.png\n";
  e2e::RunResult result = e2e::RunProgram(run, work.path);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(std::filesystem::exists(work.File("start.png"))) << "the program reached the loop";
}

// Only the first argument can name the picture to open, and a picture opened takes the place
// of the start-up function: with the option first the About box shows and nothing is opened.
TEST(Startup, ThePictureNamedFirstIsOpenedInsteadOfTheStartupFunction) {
  e2e::TempDir work;
  // A first run makes the picture: its script creates a new one and saves it as PIC.PCX in the
  // work folder, where the later runs find it by its bare name.
  e2e::Run make;
  make.script =
      "wait 100\nkey alt+n\nwait 50\nkey Enter\nwait 100\nclick 85 4\nwait 20\nclick 120 56\n"
      "wait 50\nclick 284 87\ntype PIC\nkey Enter\nwait 200\n";
  ASSERT_EQ(e2e::RunProgram(make, work.path).status, 0);
  ASSERT_TRUE(std::filesystem::exists(work.File("PIC.PCX")));
  struct Case {
    std::vector<std::string> arguments;
    bool opened;
  };
  // Both cases ask for the About box, since /abtx counts as /ABT: case and letters after the third
  // are ignored. Only the order of the arguments decides.
  const Case cases[] = {{{"PIC.PCX", "/abtx"}, true}, {{"/ABT", "PIC.PCX"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    e2e::Run run;
    run.arguments = c.arguments;
    run.script = "wait 500\nshot first.png\n";
    e2e::RunResult result = e2e::RunProgram(run, work.path);
    EXPECT_EQ(result.status, 0) << result.output;
    e2e::Screen screen;
    ASSERT_TRUE(e2e::ReadPng(work.File("first.png"), &screen));
    // The About box covers (200, 100); the new picture's white fills the canvas.
    EXPECT_EQ(screen.At(500, 400), c.opened ? 0xFFFFFFu : StartupGrey(7)) << "the picture";
    if (c.opened) {
      EXPECT_EQ(screen.At(200, 100), 0xFFFFFFu) << "no About box";
    } else {
      EXPECT_NE(screen.At(200, 100), StartupGrey(7)) << "the About box";
    }
  }
}

TEST(Startup, SeventeenIconsShowDamagedResourceFileAndExitWithOne) {
  e2e::TempDir work;
  e2e::EmulatedDrive drive;  // the copy of TSYE.RES lives on D:
  // The entry is deleted from a copy, so the installed file that the other tests start from stays
  // whole.
  std::filesystem::copy_file(e2e::DistDir() + "/TSYE.RES", drive.HostFile("TSYE.RES"));
  resources::ResourceHandle handle = resources::OpenResourceFile("D:\\TSYE.RES");
  ASSERT_NE(handle, 0);
  // Id 17 is the highest that the start-up scan takes as an icon, so removing it leaves the set
  // one short.
  resources::ResourceEntry key = {{'I', 'C', 'O', 'N'}, 17, 0};
  ASSERT_EQ(resources::DeleteResource(handle, key), 1);
  // Closed before the program starts, so that the two do not hold the file open together.
  resources::CloseResourceFile(handle);

  e2e::Run run;
  // The folder seen as D: in this test is handed to the program as its Z: drive.
  run.environment = {{"TSYE_DRIVE_Z", drive.dir.path}};
  // Enter answers the box and the program must exit during the wait of 1000. Were it still running
  // after that, the script would go on and write never.png.
  run.script = "wait 100\nshot damaged.png\nkey Enter\nwait 1000\nshot never.png\n";
  e2e::RunResult result = e2e::RunProgram(run, work.path);
  EXPECT_EQ(result.status, 1) << result.output;
  e2e::Screen screen;
  ASSERT_TRUE(e2e::ReadPng(work.File("damaged.png"), &screen));
  EXPECT_EQ(screen.At(320, 300), StartupGrey(7)) << "the desktop around the box";
  EXPECT_EQ(screen.At(340, 140), StartupGrey(12)) << "the box in the light shade";
  EXPECT_FALSE(std::filesystem::exists(work.File("never.png"))) << "the program ended first";
}

}  // namespace
