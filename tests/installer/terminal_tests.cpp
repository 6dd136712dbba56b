// The configurator in a real terminal: run inside a tmux server of the test's own, its pane
// captured as the user would see it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "generated/config_offset.h"
#include "shell/config_block.h"
#include "tests/support/program_runner.h"

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Output(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// One tmux server on a socket of its own, with one window running the configurator in a
// folder holding copies of the installed files.
class TerminalRun {
 public:
  TerminalRun(int width, int height, const std::string& terminal) {
    socket_ = "tsye-installer-test-" + std::to_string(getpid()) + "-" + std::to_string(++count_);
    for (const char* name : {"TSYE.EXE", "TSYE.RES", "TSYEPDR.RES"})
      fs::copy_file(e2e::DistDir() + "/" + name, dir_.File(name));
    std::string command = "cd " + Quoted(dir_.path) +
                          " && env -u TSYE_VIDEO -u TSYE_SCRIPT LC_ALL=C.UTF-8 TERM=" + terminal +
                          " " + Quoted(e2e::DistDir() + "/installer") + "; echo EXIT=$?; sleep 600";
    Tmux("-f /dev/null new-session -d -s run -x " + std::to_string(width) + " -y " +
         std::to_string(height) + " " + Quoted(command));
  }
  ~TerminalRun() { Tmux("kill-server"); }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // tmux itself in a UTF-8 locale, so that it passes on typed characters beyond ASCII.
  std::string Tmux(const std::string& arguments) const {
    return Output("LC_ALL=C.UTF-8 tmux -L " + socket_ + " " + arguments + " 2>&1");
  }
  std::string File(const std::string& name) const { return dir_.File(name); }
  void Keys(const std::string& keys) const { Tmux("send-keys -t run " + keys); }
  // The pane's lines, with the escape sequences of their colours when `colours` is set.
  std::vector<std::string> Pane(bool colours = false) const {
    std::string text = Tmux(std::string("capture-pane -p -N ") + (colours ? "-e " : "") + "-t run");
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
  // Waits (at most half a minute) until the pane shows `text`.
  bool WaitFor(const std::string& text) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& line : Pane())
        if (line.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  static inline int count_ = 0;
  std::string socket_;
  e2e::TempDir dir_;
};

std::string Trimmed(std::string line) {
  size_t end = line.find_last_not_of(' ');
  return end == std::string::npos ? "" : line.substr(0, end + 1);
}

TEST(InstallerTerminal, ShowsTheSettingsPageWithItsColoursAndCharacters) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  struct Terminal {
    const char* name;
    const char* white;  // how the pane shows the white of the key labels
  };
  // With 8 colours bright white is bold; with more, the bright colour itself.
  const Terminal kTerminals[] = {{"screen", "\x1b[1m"}, {"tmux-256color", "\x1b[97m"}};
  for (const Terminal& terminal : kTerminals) {
    SCOPED_TRACE(terminal.name);
    TerminalRun run(80, 25, terminal.name);
    ASSERT_TRUE(run.WaitFor("Select an installation page"));
    std::vector<std::string> selector = run.Pane(true);
    ASSERT_EQ(selector.size(), 25u);
    EXPECT_NE(selector[9].find(std::string(terminal.white)), std::string::npos) << selector[9];
    // The title bar: black on light grey. The status bar too, up to the terminal's last cell:
    // no other colour follows its first.
    EXPECT_EQ(selector[0].rfind("\x1b[30m\x1b[47m   TSY 16 installer version 1.0", 0), 0u)
        << selector[0];
    const std::string status = selector[24];
    EXPECT_EQ(status.rfind("\x1b[30m\x1b[47m   Select an installation page", 0), 0u) << status;
    EXPECT_EQ(status.find("\x1b[", 10), std::string::npos) << status;
    EXPECT_EQ(status.size(), 10 + 80u) << status;

    run.Keys("F1");
    ASSERT_TRUE(run.WaitFor("RUN TIME DEFAULTS"));
    std::vector<std::string> page = run.Pane();
    ASSERT_EQ(page.size(), 25u);
    EXPECT_EQ(Trimmed(page[0]),
              "   Tessary 16 installer version 1.0                        RUN TIME DEFAULTS");
    EXPECT_EQ(Trimmed(page[2]), "              Default printer: PostScript 100 DPI");
    EXPECT_EQ(Trimmed(page[21]), "              Path to TSY.RES: Z:\\");
    EXPECT_EQ(
        Trimmed(page[24]),
        "   \u21A8 moves, \u25C4\u2500\u2518 toggles or edits, Esc aborts, F10 saves changes");
    // Enter on the first field shows the next printer.
    run.Keys("Enter");
    EXPECT_TRUE(run.WaitFor("Default printer: PostScript 150 DPI"));

    run.Keys("Escape");
    ASSERT_TRUE(run.WaitFor("Select an installation page"));
    run.Keys("F9");
    EXPECT_TRUE(run.WaitFor("EXIT=0"));
    EXPECT_TRUE(run.WaitFor("Aborted"));
  }
}

TEST(InstallerTerminal, ATerminalTooSmallIsToldSoUntilItGrows) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TerminalRun run(70, 20, "tmux-256color");
  ASSERT_TRUE(run.WaitFor("The configurator needs a terminal of 80 x 25;"));
  EXPECT_TRUE(run.WaitFor("this one is 70 x 20. Please make it larger."));
  for (const std::string& line : run.Pane())
    EXPECT_EQ(line.find("Select an installation page"), std::string::npos);

  run.Tmux("resize-window -t run -x 80 -y 25");
  EXPECT_TRUE(run.WaitFor("Select an installation page"));
  EXPECT_TRUE(run.WaitFor("F10: SAVE CONFIGURATION"));
}

// Typed in the terminal, a character beyond ASCII reaches the editor as its code page 437 code
// and is saved so.
TEST(InstallerTerminal, TypedCharactersBeyondAsciiAreTheirCodePageCodes) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TerminalRun run(80, 25, "tmux-256color");
  ASSERT_TRUE(run.WaitFor("Select an installation page"));
  run.Keys("F1");
  ASSERT_TRUE(run.WaitFor("RUN TIME DEFAULTS"));
  run.Keys("End Up Enter Escape");  // the drive map's editor, emptied
  ASSERT_TRUE(run.WaitFor("Drive map: __________________________"));
  run.Keys("-l a\u00E9\u00DF");
  ASSERT_TRUE(run.WaitFor("Drive map: a\u00E9\u00DF_______________________"));
  run.Keys("Enter");
  ASSERT_TRUE(run.WaitFor("Drive map: A\u00E9\u00DF"));
  run.Keys("Escape F10");
  ASSERT_TRUE(run.WaitFor("EXIT=0"));
  std::ifstream program(run.File("TSYE.EXE"), std::ios::binary);
  program.seekg(kConfigBlockOffset + static_cast<long>(offsetof(ConfigBlock, drive_map)));
  char drive_map[5] = {};
  program.read(drive_map, 4);
  EXPECT_EQ(std::string(drive_map), "A\x82\xE1");
}

}  // namespace
