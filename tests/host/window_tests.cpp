// The real SDL window under Xvfb, driven with xdotool and looked at with ImageMagick's import:
// the close button, clicks that arrive in one batch, a resized or hidden window, the wheel, the
// title, the keyboard layouts and the message without a display. What the window shows is compared
// with the shot the headless host takes after the same input, pixel for pixel.
//
// Every wait is for a state (a window, a title, a picture on the screen) with a generous limit,
// never for a length of time, so a slow machine only makes the tests slower.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/close_request.h"
#include "tests/support/program_runner.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(60);

// Standard output of a command run through the shell.
std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  pclose(pipe);
  return text;
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& directory,
            const std::vector<std::pair<std::string, std::string>>& environment,
            const std::string& output_file) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
  for (const auto& [name, value] : environment) {
    if (value.empty()) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  int out = open(output_file.empty() ? "/dev/null" : output_file.c_str(),
                 O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out >= 0) {
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// An X server of its own for each test. A server that reports no display, dies or does not
// answer is replaced, so a test only gets a display that a client can connect to.
//
// An X server resets when its last client leaves and drops every connection it has accepted
// but not yet set up, so a program connecting just as an xdotool poll disconnects would find
// no display. The server is told not to reset, and the test holds a connection of its own for
// the server's life as well.
class Xvfb {
 public:
  Xvfb() {
    for (int attempt = 0; attempt < 5 && display_.empty(); ++attempt) {
      const std::string number = Launch();
      if (!number.empty() && Serves(number)) {
        display_ = ":" + number;
      } else {
        Shut();
      }
    }
  }
  ~Xvfb() { Shut(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& display() const { return display_; }

  bool Running() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) != 0) pid_ = -1;
    return pid_ > 0;
  }

  // Ends the server, as closing an X session does.
  void Shut() {
    Disconnect(held_);
    held_ = nullptr;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  // Starts a server and returns the display number it reports, empty if it reports none.
  std::string Launch() {
    int fds[2];
    if (pipe(fds) != 0) return "";
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2000x1500x24", "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    return number;
  }

  // Whether a client can connect to the display while this server lives.
  bool Serves(const std::string& number) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    const std::string display = ":" + number;
    while (Clock::now() < deadline) {
      if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) != 0) {
        pid_ = -1;
        return false;
      }
      held_ = ConnectToDisplay(display.c_str());
      if (held_) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  pid_t pid_ = -1;
  void* held_ = nullptr;
  std::string display_;
};

// TSYE.EXE in a window on the test's server, started in a folder holding P4VGA.PCX.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
    std::vector<uint8_t> picture;
    ASSERT_TRUE(e2e::ReadFile(std::string(TSYE_CORPUS_DIR) + "/pcx/P4VGA.PCX", &picture));
    ASSERT_TRUE(e2e::WriteFile(folder_.File("P4VGA.PCX"), picture));
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  std::string X(const std::string& command) {
    return Output("DISPLAY=" + xvfb_.display() + " " + command + " 2>/dev/null");
  }

  // Starts the program with the picture at TSYE_SCALE `scale` and waits for its title to name
  // the picture.
  void Start(int scale, const std::string& picture = "P4VGA.PCX") {
    Start(std::to_string(scale), picture);
  }
  void Start(const std::string& scale, const std::string& picture) {
    std::vector<std::string> argv = {e2e::DistDir() + "/TSYE.EXE"};
    if (!picture.empty()) argv.push_back(picture);
    const std::string named = picture.empty() ? "Tessary 16" : picture.substr(0, 5);
    pid_ = Spawn(argv, folder_.path,
                 {{"DISPLAY", xvfb_.display()},
                  {"TSYE_SCALE", scale},
                  // Under the sanitizers: the display libraries keep memory to the end.
                  {"ASAN_OPTIONS", "detect_leaks=0"}},
                 folder_.File("output.txt"));
    ASSERT_TRUE(WaitUntil([&] {
      std::string found = X("xdotool search --pid " + std::to_string(pid_) + " --classname TSYE");
      window_ = found.substr(0, found.find('\n'));
      return !window_.empty() && Title().find(named) != std::string::npos;
    })) << "no window named after the picture (the X server "
        << (xvfb_.Running() ? "runs" : "has ended") << "); the program said: " << ProgramOutput();
    // At the screen's corner, so that a grown window stays on the screen `import` captures.
    X("xdotool windowmove " + window_ + " 0 0");
  }

  // The window's title as the window manager reads it (UTF-8).
  std::string ProgramOutput() {
    std::vector<uint8_t> bytes;
    e2e::ReadFile(folder_.File("output.txt"), &bytes);
    return std::string(bytes.begin(), bytes.end());
  }

  std::string Title() {
    if (window_.empty()) return "";
    const std::string line = X("xprop -id " + window_ + " -notype _NET_WM_NAME");
    const size_t first = line.find('"'), last = line.rfind('"');
    if (first == std::string::npos || last <= first) return "";
    return line.substr(first + 1, last - first - 1);
  }

  // The window's contents as `import` captures them.
  bool Capture(e2e::Screen* screen) {
    const std::string file = scratch_.File("capture.png");
    std::remove(file.c_str());
    X("import -window " + window_ + " png:" + file);
    return e2e::ReadPng(file, screen);
  }

  // What the headless host shows after the same input, started the same way.
  e2e::Screen Expected(const std::string& script, const std::string& picture = "P4VGA.PCX") {
    e2e::Run run;
    if (!picture.empty()) run.arguments = {picture};
    // The open is done before the first mouse command is taken; a shot alone waits for it.
    run.script = "wait 5000\n" + script + "shot " + scratch_.File("expected.png") + "\n";
    e2e::RunResult result = e2e::RunProgram(run, folder_.path);
    EXPECT_EQ(result.status, 0) << result.output;
    e2e::Screen screen;
    EXPECT_TRUE(e2e::ReadPng(scratch_.File("expected.png"), &screen));
    return screen;
  }

  // The window shows `expected` at `scale`, its top-left corner at (left, top), each screen
  // pixel a uniform square.
  bool Shows(const e2e::Screen& expected, int scale, int left, int top) {
    e2e::Screen window;
    if (!Capture(&window) || expected.width != 640) return false;
    if (window.width < left + 640 * scale || window.height < top + 480 * scale) return false;
    for (int y = 0; y < 480 * scale; ++y) {
      for (int x = 0; x < 640 * scale; ++x) {
        if (window.At(left + x, top + y) != expected.At(x / scale, y / scale)) return false;
      }
    }
    return true;
  }

  // The window shows `expected` shrunk into the `width` x `height` rectangle at (left, top): each
  // of its pixels is one of the screen pixels next to the point it stands for.
  bool ShowsShrunk(const e2e::Screen& expected, int left, int top, int width, int height) {
    e2e::Screen window;
    if (!Capture(&window) || expected.width != 640) return false;
    if (window.width < left + width || window.height < top + height) return false;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int sx = x * 640 / width, sy = y * 480 / height;
        bool near = false;
        for (int dy = 0; dy <= 1 && !near; ++dy) {
          for (int dx = 0; dx <= 1 && !near; ++dx) {
            near = window.At(left + x, top + y) ==
                   expected.At(std::min(sx + dx, 639), std::min(sy + dy, 479));
          }
        }
        if (!near) return false;
      }
    }
    return true;
  }

  // The drawing area of the windowed canvas (88..623, 16..463) shows `opened` scrolled by
  // (dx, dy) picture pixels.
  bool ShowsCanvasMoved(const e2e::Screen& opened, int dx, int dy, int scale) {
    e2e::Screen window;
    if (!Capture(&window) || window.width < 640 * scale || window.height < 480 * scale)
      return false;
    for (int y = 16; y + dy <= 463; ++y) {
      for (int x = 88; x + dx <= 623; ++x) {
        if (window.At(x * scale, y * scale) != opened.At(x + dx, y + dy)) return false;
      }
    }
    return true;
  }

  bool PressCloseButton() { return SendCloseRequest(xvfb_.display().c_str(), std::stoul(window_)); }

  bool Running() { return pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == 0; }

  Xvfb xvfb_;
  e2e::TempDir folder_;
  e2e::TempDir scratch_;  // captures and shots, out of the program's folder and its listings
  pid_t pid_ = -1;
  int status_ = 0;
  std::string window_;
};

// A click that reaches the program as one batch (press and release together) is seen: the
// press on the canvas marks the picture changed, and the title says so.
TEST_F(WindowTest, AClickInOneBatchIsSeenAndTheTitleNamesThePicture) {
  Start(1);
  EXPECT_EQ(Title(), "Tessary 16 \u2014 P4VGA.PCX");
  X("xdotool mousemove --window " + window_ + " 300 200 click 1");
  EXPECT_TRUE(WaitUntil([&] { return Title() == "Tessary 16 \u2014 P4VGA.PCX *"; })) << Title();
}

// The close button with unsaved changes asks the program's own question; No then ends it.
TEST_F(WindowTest, TheCloseButtonRunsQuitWithItsQuestion) {
  Start(1);
  X("xdotool mousemove --window " + window_ + " 300 200 click 1");
  ASSERT_TRUE(WaitUntil([&] {
    const std::string title = Title();
    return !title.empty() && title.back() == '*';
  }));
  const e2e::Screen question = Expected("click 300 200\nkey alt+q\n");
  ASSERT_TRUE(PressCloseButton());
  EXPECT_TRUE(WaitUntil([&] { return Shows(question, 1, 0, 0); }))
      << "the save-changes question is not shown";
  EXPECT_TRUE(Running());
  X("xdotool key --window " + window_ + " Escape");
  EXPECT_TRUE(WaitUntil([&] { return !Running(); }));
  EXPECT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 0);
  pid_ = -1;
}

// The X server going away (closed, restarted, a forwarded connection dropped) ends the program
// with a word on why, rather than leaving it spinning on a connection that is gone.
TEST_F(WindowTest, ALostDisplayEndsTheProgramWithAMessage) {
  Start(1);
  xvfb_.Shut();
  ASSERT_TRUE(WaitUntil([&] { return !Running(); })) << "still running after its display went";
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 1)
      << (WIFSIGNALED(status_) ? "ended by signal " + std::to_string(WTERMSIG(status_))
                               : "status " + std::to_string(WEXITSTATUS(status_)));
  EXPECT_NE(ProgramOutput().find("The connection to the display was lost; the program ends."),
            std::string::npos)
      << ProgramOutput();
}

// A resized window shows the screen at the largest whole factor that fits, centred, and the
// mouse lands where the pointer is: a press held on the File menu's title opens the menu as it
// does headless.
TEST_F(WindowTest, AResizedWindowStaysSharpCentredAndMapsTheMouse) {
  Start(1);
  const e2e::Screen opened = Expected("");
  ASSERT_TRUE(WaitUntil([&] { return Shows(opened, 1, 0, 0); }));

  X("xdotool windowsize " + window_ + " 1400 1000");
  EXPECT_TRUE(WaitUntil([&] { return Shows(opened, 2, 60, 20); }));
  X("xdotool windowsize " + window_ + " 1950 1450");
  EXPECT_TRUE(WaitUntil([&] { return Shows(opened, 3, 15, 5); }));

  // The File menu's title at screen (80, 4), held down.
  const e2e::Screen menu = Expected("move 80 4\ndown\nwait 100\n");
  X("xdotool mousemove --window " + window_ + " " + std::to_string(15 + 3 * 80 + 1) + " " +
    std::to_string(5 + 3 * 4 + 1) + " mousedown 1");
  EXPECT_TRUE(WaitUntil([&] { return Shows(menu, 3, 15, 5); }));
  X("xdotool mouseup 1");
}

// A window smaller than the screen (a tiling window manager ignores the least size) shows all of
// it, shrunk in its proportions and centred, and the mouse maps through the same transform: a
// press held on the File menu's title at screen (80, 4) opens the menu.
TEST_F(WindowTest, AWindowSmallerThanTheScreenShowsAllOfItAndMapsTheMouse) {
  Start(1);
  const e2e::Screen opened = Expected("");
  const e2e::Screen menu = Expected("move 80 4\ndown\nwait 100\n");
  struct Case {
    int window_w, window_h;        // the window
    int left, top, width, height;  // where the screen is shown in it
  };
  for (const Case& c : {Case{480, 360, 0, 0, 480, 360}, Case{600, 300, 100, 0, 400, 300}}) {
    SCOPED_TRACE(std::to_string(c.window_w) + "x" + std::to_string(c.window_h));
    X("xdotool windowsize " + window_ + " " + std::to_string(c.window_w) + " " +
      std::to_string(c.window_h));
    EXPECT_TRUE(WaitUntil([&] { return ShowsShrunk(opened, c.left, c.top, c.width, c.height); }));
    const int x = c.left + 80 * c.width / 640 + 1, y = c.top + 4 * c.height / 480 + 1;
    X("xdotool mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y) +
      " mousedown 1");
    EXPECT_TRUE(WaitUntil([&] { return ShowsShrunk(menu, c.left, c.top, c.width, c.height); }));
    // Let go, and a click on the picture closes the menu with nothing chosen.
    X("xdotool mouseup 1");
    X("xdotool mousemove --window " + window_ + " " + std::to_string(c.left + c.width / 2) + " " +
      std::to_string(c.top + c.height * 5 / 6) + " click 1");
  }
}

// The wheel scrolls the canvas one arrow step per notch: one picture row, and with Shift one
// byte (8 pixels) along the horizontal bar.
// Characters typed on today's keyboard reach the text tool as the PC's code page 437
// characters, each once: the window shows what the headless host shows after the same text.
TEST_F(WindowTest, TypedAccentedLettersReachTheTextToolAsTheirPcCharacters) {
  Start(1);
  const std::string text = "Caf\xC3\xA9 \xC3\xBC\xC3\x9F\xC2\xA3!";
  const e2e::Screen expected =
      Expected("click 28 68\nwait 50\nclick 300 200\nwait 50\ntype " + text + "\nwait 500\n");
  X("xdotool mousemove --window " + window_ + " 28 68 click 1");
  X("xdotool mousemove --window " + window_ + " 300 200 click 1");
  X("xdotool windowfocus --sync " + window_);
  X("xdotool type --delay 40 '" + text + "'");
  EXPECT_TRUE(WaitUntil([&] { return Shows(expected, 1, 0, 0); }));
}

// A window hidden in the middle of a drag (minimised, another workspace) no longer holds the
// pointer, so the button is let go elsewhere: the drag still ends there, and the next press
// after the window is back starts the next one. Two lines drawn so look as they do headless.
TEST_F(WindowTest, AReleaseWhileTheWindowIsHiddenEndsTheDrag) {
  Start(1);
  const e2e::Screen held = Expected("click 60 68\nmove 300 200\ndown\nmove 400 300\nwait 100\n");
  const e2e::Screen drawn =
      Expected("click 60 68\ndrag 300 200 400 300\nmove 200 400\ndrag 200 400 250 420\nwait 100\n");
  X("xdotool mousemove --window " + window_ + " 60 68 click 1");
  X("xdotool mousemove --window " + window_ + " 300 200 mousedown 1");
  X("xdotool mousemove --window " + window_ + " 400 300");
  ASSERT_TRUE(WaitUntil([&] { return Shows(held, 1, 0, 0); })) << "the line is not being drawn";
  X("xdotool windowunmap --sync " + window_);
  X("xdotool mouseup 1");
  X("xdotool windowmap --sync " + window_);
  X("xdotool mousemove --window " + window_ + " 200 400");
  const e2e::Screen ended = Expected("click 60 68\ndrag 300 200 400 300\nmove 200 400\nwait 100\n");
  ASSERT_TRUE(WaitUntil([&] { return Shows(ended, 1, 0, 0); })) << "the line goes on being drawn";
  X("xdotool mousedown 1");
  X("xdotool mousemove --window " + window_ + " 250 420");
  X("xdotool mouseup 1");
  EXPECT_TRUE(WaitUntil([&] { return Shows(drawn, 1, 0, 0); }));
}

// On a layout with AltGr (German here) the right Alt key types the layout's third characters
// (AltGr+Q is "@") and dead keys compose: none of them is taken for an Alt hot key. Where the
// right Alt key types nothing of its own (the US layout; the X server's test keyboard presses
// the left Alt with its right Alt, so the right one is made a third-level key without
// characters, which reaches the program exactly as the US right Alt does), right Alt+Q is the
// Quit hot key as the left one is, and Shift+right Alt+1 is Alt+1 (the file selector), not "!".
TEST_F(WindowTest, AltGrTypesItsCharactersWhereTheLayoutHasIt) {
  X("setxkbmap de");
  Start(1);
  // "|" is AltGr on the key beside the left Shift, which the US layout does not have.
  const e2e::Screen typed = Expected(
      "click 28 68\nwait 50\nclick 300 200\nwait 50\n"
      "type a@\xC2\xB2[|b\xC3\xA9\xC3\xBC\nwait 500\n");
  X("xdotool mousemove --window " + window_ + " 28 68 click 1");
  X("xdotool mousemove --window " + window_ + " 300 200 click 1");
  X("xdotool windowfocus --sync " + window_);
  X("xdotool key --delay 40 a ISO_Level3_Shift+q ISO_Level3_Shift+2 ISO_Level3_Shift+8 "
    "ISO_Level3_Shift+less b dead_acute e dead_diaeresis u");
  EXPECT_TRUE(WaitUntil([&] { return Shows(typed, 1, 0, 0); }));

  X("setxkbmap -layout us -option lv3:ralt_switch");
  for (const auto& [keys, script] :
       {std::pair<std::string, std::string>{"ISO_Level3_Shift+q", "key alt+q"},
        {"shift+ISO_Level3_Shift+1", "key alt+1"}}) {
    SCOPED_TRACE(keys);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    Start(1);
    const e2e::Screen expected = Expected(script + "\nwait 300\n");
    X("xdotool windowfocus --sync " + window_);
    X("xdotool key " + keys);
    EXPECT_TRUE(WaitUntil([&] { return Shows(expected, 1, 0, 0); }));
  }
}

TEST_F(WindowTest, TheWheelScrollsTheCanvasOneArrowStepPerNotch) {
  Start(2);
  const e2e::Screen opened = Expected("");
  ASSERT_TRUE(WaitUntil([&] { return Shows(opened, 2, 0, 0); }));
  X("xdotool mousemove --window " + window_ + " 600 400 click 5");
  EXPECT_TRUE(WaitUntil([&] { return ShowsCanvasMoved(opened, 0, 1, 2); }));
  X("xdotool keydown --window " + window_ + " shift click 5 keyup shift");
  EXPECT_TRUE(WaitUntil([&] { return ShowsCanvasMoved(opened, 8, 1, 2); }));
  X("xdotool click 4 click 4");
  EXPECT_TRUE(WaitUntil([&] { return ShowsCanvasMoved(opened, 8, 0, 2); }));
}

// Keys typed where nothing takes them do not wait to answer a later question: a stray key on
// the desktop does not hold up the hot keys, and Enter typed while a menu is down does not
// answer the Quit question the menu then opens.
TEST_F(WindowTest, StrayKeysNeitherBlockHotKeysNorAnswerQuestions) {
  Start(1);
  const e2e::Screen opened = Expected("");
  const e2e::Screen question = Expected("key alt+q\nwait 100\n");
  // Waits for the window to show `screen`; false at once when the program has ended.
  auto shows_while_running = [&](const e2e::Screen& screen) {
    bool running = true;
    WaitUntil([&] {
      running = Running();
      return !running || Shows(screen, 1, 0, 0);
    });
    if (!running) pid_ = -1;
    return running && Shows(screen, 1, 0, 0);
  };
  X("xdotool type --window " + window_ + " a");
  X("xdotool key --window " + window_ + " Return alt+q");
  ASSERT_TRUE(shows_while_running(question)) << "Alt+Q was held up";
  X("xdotool key --window " + window_ + " Escape");
  ASSERT_TRUE(shows_while_running(opened));

  X("xdotool mousemove --window " + window_ + " 85 4 click 1");
  X("xdotool key --window " + window_ + " Return");
  X("xdotool mousemove --window " + window_ + " 120 116 click 1");
  EXPECT_TRUE(shows_while_running(question)) << "the Enter typed before it answered it";
}

// The wheel over the file selector scrolls its list one item (one 10-pixel row) a notch.
TEST_F(WindowTest, TheWheelScrollsTheFileSelectorsList) {
  std::vector<uint8_t> picture;
  ASSERT_TRUE(e2e::ReadFile(folder_.File("P4VGA.PCX"), &picture));
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(e2e::WriteFile(folder_.File("PIC" + std::to_string(10 + i) + ".PCX"), picture));
  }
  Start(1, "");
  const e2e::Screen selector = Expected("key alt+o\n", "");
  X("xdotool key --window " + window_ + " alt+o");
  ASSERT_TRUE(WaitUntil([&] { return Shows(selector, 1, 0, 0); }));
  // The list's texts: 14 rows of 14 characters from screen (56, 82).
  auto list_moved_by = [&](int items) {
    e2e::Screen window;
    if (!Capture(&window) || window.width < 640) return false;
    for (int y = 82; y + 10 * items < 82 + 140; ++y) {
      for (int x = 56; x < 56 + 112; ++x) {
        if (window.At(x, y) != selector.At(x, y + 10 * items)) return false;
      }
    }
    return true;
  };
  X("xdotool mousemove --window " + window_ + " 100 150 click 5");
  EXPECT_TRUE(WaitUntil([&] { return list_moved_by(1) && !Shows(selector, 1, 0, 0); }));
  X("xdotool click 4");
  EXPECT_TRUE(WaitUntil([&] { return Shows(selector, 1, 0, 0); }));
}

// A TSYE_SCALE that is not a whole number, or is too large for the display (2000 x 1500
// here: at most 3), is said so, and the window takes the largest scale that fits.
TEST_F(WindowTest, AScaleThatIsNoNumberOrDoesNotFitIsSaidSoAndTheLargestFitIsTaken) {
  for (const char* scale : {"two", "9"}) {
    SCOPED_TRACE(scale);
    Start(scale, "P4VGA.PCX");
    const std::string geometry = X("xdotool getwindowgeometry " + window_);
    EXPECT_NE(geometry.find("1920x1440"), std::string::npos) << geometry;
    EXPECT_NE(ProgramOutput().find(std::string("TSYE_SCALE=") + scale), std::string::npos)
        << ProgramOutput();
    EXPECT_NE(ProgramOutput().find("scale 3"), std::string::npos) << ProgramOutput();
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

// With no display the program says so, and what to do about it; nothing from audio drivers.
TEST(WindowWithoutDisplay, SaysWhyAndHowToRunWithout) {
  e2e::TempDir folder;
  const std::string output = folder.File("output.txt");
  pid_t pid = Spawn({e2e::DistDir() + "/TSYE.EXE"}, folder.path,
                    {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, output);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(e2e::ReadFile(output, &bytes));
  const std::string text(bytes.begin(), bytes.end());
  const size_t message = text.find("Can't establish graphics mode.");
  ASSERT_NE(message, std::string::npos) << text;
  const size_t hint = text.find("DISPLAY", message);
  EXPECT_NE(hint, std::string::npos) << text;
  EXPECT_NE(text.find("TSYE_VIDEO=headless", message), std::string::npos) << text;
}

}  // namespace
