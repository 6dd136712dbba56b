// The Print dialog as a user meets it: the real program run headless with input scripts, the
// jobs it leaves in the port's file, and the dialog's screen shots.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/little_endian.h"
#include "tests/support/program_runner.h"

namespace {

const std::string kNew = "key alt+n\nwait 50\nkey Enter\nwait 100\n";
const std::string kPrint = "key alt+p\nwait 50\n";

// The dialog's rows: printer i's check box, the copies field and "Ok" for `entries` entries.
std::string Printer(int i) { return "click 75 " + std::to_string(75 + 20 * i) + "\nwait 20\n"; }
std::string Copies(int entries, const std::string& typed) {
  return "click 130 " + std::to_string(36 + 112 + 20 * entries - 80 + 2) +
         "\nkey Backspace\nkey Backspace\nkey Backspace\ntype " + typed + "\n";
}
std::string Ok(int entries) {
  // The job polls the keyboard once a row, so the script waits until every row has gone out.
  return "click 70 " + std::to_string(36 + 112 + 20 * entries - 23 + 6) + "\nwait 5000\n";
}

// Whether any pixel of check box i differs between two shots.
bool BoxChanged(const e2e::Screen& a, const e2e::Screen& b, int i) {
  for (int y = 70 + 20 * i; y <= 80 + 20 * i; ++y)
    for (int x = 72; x <= 82; ++x)
      if (a.At(x, y) != b.At(x, y)) return true;
  return false;
}

std::string Contents(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!e2e::ReadFile(path, &bytes)) return "";
  return std::string(bytes.begin(), bytes.end());
}

// A copy of the installed program's resource file with the library's driver `id` as its
// "PDRV" 0, as the configurator installs one.
void InstallDriver(const std::string& folder, uint32_t id) {
  std::vector<uint8_t> res, library;
  ASSERT_TRUE(e2e::ReadFile(e2e::DistDir() + "/TSYE.RES", &res));
  ASSERT_TRUE(e2e::ReadFile(e2e::DistDir() + "/TSYEPDR.RES", &library));
  size_t at = 75;
  for (int i = 0; i < Get16(library.data() + 73); ++i) {
    const uint16_t length = Get16(library.data() + at + 8);
    if (Get32(library.data() + at + 4) == id) {
      std::vector<uint8_t> entry(library.begin() + static_cast<long>(at),
                                 library.begin() + static_cast<long>(at) + 10 + length);
      Put32(entry.data() + 4, 0);
      res.insert(res.end(), entry.begin(), entry.end());
      Put16(res.data() + 73, static_cast<uint16_t>(Get16(res.data() + 73) + 1));
      break;
    }
    at += 10u + length;
  }
  ASSERT_TRUE(e2e::WriteFile(folder + "/TSYE.RES", res));
}

TEST(PrintDialog, PrintsOnTheChosenBuiltInPrinterWithTheCopiesLimited) {
  e2e::TempDir dir;
  e2e::Run run;
  run.environment = {{"TSYE_LPT1", dir.File("out.prn")}};
  run.script = kNew + kPrint + "shot " + dir.File("dialog.png") + "\n" + Printer(6) +
               Copies(8, "150") + "shot " + dir.File("chosen.png") + "\n" + Ok(8) +
               // The selection is kept for the run; Enter prints with 0 copies typed.
               kPrint + Copies(8, "0") + "key Enter\nwait 5000\nexit\n";
  e2e::RunResult result = e2e::RunProgram(run, dir.path);
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string out = Contents(dir.File("out.prn"));
  const std::string first_header = "%!PS-Adobe-3.0";
  ASSERT_EQ(out.substr(0, first_header.size()), first_header);
  const size_t first = out.find("/#copies 99 def\r\nshowpage\r\n");
  ASSERT_NE(first, std::string::npos) << "150 copies print 99";
  const size_t second = out.find("%!PS-Adobe-3.0", first);
  ASSERT_NE(second, std::string::npos) << "the second job";
  EXPECT_NE(out.find("/#copies 1 def\r\nshowpage\r\n", second), std::string::npos)
      << "0 copies print one";

  e2e::Screen dialog, chosen;
  ASSERT_TRUE(e2e::ReadPng(dir.File("dialog.png"), &dialog));
  ASSERT_TRUE(e2e::ReadPng(dir.File("chosen.png"), &chosen));
  // The dialog's frame spans (56, 36) to (316, 308) for eight entries: the shade inside it
  // differs from the desktop beside it only where the dialog is.
  EXPECT_NE(dialog.At(60, 300), dialog.At(330, 300));
  // The build's default printer (PostScript 100 DPI) is on first, PostScript 150 DPI after the
  // click; the other boxes stay as they were.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(BoxChanged(dialog, chosen, i), i == 5 || i == 6) << "check box " << i;
}

TEST(PrintDialog, EscStopsTheRunningJob) {
  e2e::TempDir dir;
  e2e::Run run;
  run.environment = {{"TSYE_LPT1", dir.File("out.prn")}};
  // Enter starts the job on the build's default printer (PostScript 100 DPI); the Esc behind it
  // waits in the keyboard buffer for the job's first look.
  run.script = kNew + kPrint + "key Enter\nkey Esc\nwait 5000\nexit\n";
  e2e::RunResult result = e2e::RunProgram(run, dir.path);
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string out = Contents(dir.File("out.prn"));
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.substr(out.size() - 2), "\x03\x03") << "the interpreter's interrupt, twice";
  EXPECT_EQ(out.find("showpage"), std::string::npos);
}

TEST(PrintDialog, ListsTheInstalledDriversModesAndPrintsOnOne) {
  e2e::TempDir dir, program;
  InstallDriver(program.path, 3);  // the PDF driver: four modes
  const int entries = 12;
  e2e::Run run;
  run.environment = {{"TSYE_LPT1", dir.File("out.pdf")}, {"TSYE_DRIVE_Z", program.path}};
  run.script =
      kNew + kPrint + "shot " + dir.File("modes.png") + "\n" + Printer(9) + Ok(entries) + "exit\n";
  e2e::RunResult result = e2e::RunProgram(run, dir.path);
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string out = Contents(dir.File("out.pdf"));
  ASSERT_EQ(out.substr(0, 8), "%PDF-1.4");
  EXPECT_EQ(out.substr(out.size() - 6), "%%EOF\n");
  // The mode at 100 DPI: the page is the picture's size in points at that resolution.
  EXPECT_NE(out.find("/MediaBox [0 0 "), std::string::npos);
  e2e::Screen modes;
  ASSERT_TRUE(e2e::ReadPng(dir.File("modes.png"), &modes));
  // Twelve entries: the dialog reaches down to 148 + 20 * 12 = 388.
  EXPECT_NE(modes.At(60, 380), modes.At(330, 380));
}

}  // namespace
