// The documents as a user meets them: the real program run headless with input scripts, its
// screen shots and the files it leaves, checked against netpbm where pictures cross over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "drivers/pcx/pcx_driver.h"
#include "tests/support/driver_harness.h"
#include "tests/support/program_runner.h"
#include "tests/support/screen_text.h"
#include "ui/glyphs.h"

namespace {

using drivers_test::DacRounded;

// --- Driving the program -----------------------------------------------------------------------

// The File menu's item i: the title, then the item's row.
std::string FileItem(int item) {
  return "click 85 4\nwait 20\nclick 120 " + std::to_string(16 + 10 * item) + "\nwait 50\n";
}
const std::string kNew = "key alt+n\nwait 50\nkey Enter\nwait 100\n";
const std::string kSaveAs = FileItem(4);
const std::string kGetInfo = FileItem(7);
const std::string kFileType = FileItem(8);
// The canvas's thumbs dragged a pixel at a time to the ends of their tracks (a thumb stops
// where a step would take it past the end), the vertical one first.
const std::string kToTheEnds =
    "drag 632 39 632 470 left 431\nwait 50\ndrag 111 472 630 472 left 519\nwait 50\n";
// The file selector's name field, a name typed and Ok.
std::string Choose(const std::string& name) {
  return "click 284 87\ntype " + name + "\nkey Enter\nwait 200\n";
}

// One working directory (drive D: of the emulated PC, the program's current directory) for
// one or more runs. With TSYE_TEST_SHOT_DIR set, the shots are kept there to be looked at.
class Session {
 public:
  e2e::RunResult Run(const std::string& script, std::vector<std::string> arguments = {},
                     uint64_t file_size_limit = 0) {
    e2e::Run run;
    run.script = script;
    run.arguments = std::move(arguments);
    run.file_size_limit = file_size_limit;
    e2e::RunResult result = e2e::RunProgram(run, dir_.path);
    KeepShots();
    return result;
  }
  std::string File(const std::string& name) const { return dir_.File(name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
  e2e::Screen Shot(const std::string& name) const {
    e2e::Screen screen;
    EXPECT_TRUE(e2e::ReadPng(File(name), &screen)) << name;
    return screen;
  }
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  // Named after the test, or after the suite for the runs a suite's set-up makes.
  void KeepShots() const {
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    const ::testing::TestInfo* test = unit->current_test_info();
    e2e::KeepShots(dir_.path, test ? test->name() : unit->current_test_suite()->name());
  }
  e2e::TempDir dir_;
};

// --- Reading the screen ------------------------------------------------------------------------

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

using e2e::ShowsText;

// The alerts' text lines start at x 104: a message at y 90, a question's lines at 92 and 102,
// the save-changes question's at 82, 92 and 102.
constexpr int kAlertX = 104;

::testing::AssertionResult SameScreens(const e2e::Screen& a, const e2e::Screen& b) {
  if (a.width != b.width || a.height != b.height) return ::testing::AssertionFailure() << "sizes";
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.At(x, y) != b.At(x, y))
        return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << ")";
  return ::testing::AssertionSuccess();
}

// A PCX file decoded by netpbm.
bool Decode(const std::string& pcx, drivers_test::Rgb* rgb) {
  const std::string ppm = pcx + ".ppm";
  return drivers_test::Run("pcxtoppm " + pcx + " > " + ppm + " 2>/dev/null") == 0 &&
         drivers_test::ReadPnm(ppm, rgb);
}

// A saved screen against the shot of the same screen: the shot shows the DAC's colours.
::testing::AssertionResult ScreenSaved(const drivers_test::Rgb& saved, const e2e::Screen& shot) {
  if (saved.width != 640 || saved.height != 480) return ::testing::AssertionFailure() << "size";
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (DacRounded(saved.pixels[y * 640 + x]) != shot.At(x, y))
        return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << ")";
  return ::testing::AssertionSuccess();
}

bool HaveNetpbm() {
  return drivers_test::HaveTool("ppmtopcx") && drivers_test::HaveTool("pcxtoppm");
}

// --- Pictures made for the tests ---------------------------------------------------------------

constexpr uint8_t kEga[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                 {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                 {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                 {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

uint32_t Packed(const uint8_t* rgb) { return uint32_t{rgb[0]} << 16 | rgb[1] << 8 | rgb[2]; }

// A PPM of the given size whose pixel colours come from `colour` (an index into kEga).
template <typename Colour>
std::vector<uint32_t> WritePpm(const std::string& path, int width, int height, Colour colour) {
  std::string data = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* rgb = kEga[colour(x, y)];
      data.append(reinterpret_cast<const char*>(rgb), 3);
      pixels.push_back(Packed(rgb));
    }
  EXPECT_TRUE(e2e::WriteFile(path, std::vector<uint8_t>(data.begin(), data.end())));
  return pixels;
}

bool ToPcx(const std::string& ppm, const std::string& pcx, const std::string& options = "") {
  return drivers_test::Run("ppmtopcx " + options + " " + ppm + " > " + pcx + " 2>/dev/null") == 0;
}

int Bands(int x, int y) { return (x / 40 + (y / 40) * 3) % 16; }

// --- The whole road ----------------------------------------------------------------------------

// One picture made, saved and opened again, in two runs shared by the tests below: the first
// makes PIC.PCX with New and Save as, then quits; the second opens the file and goes through
// scrolling, full screen, Get info and Save screen. Each test checks one step.
class RoundTrip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new Session;
    first_ = session_->Run("wait 100\n" + kNew + "shot new.png\n" + kSaveAs + Choose("PIC") +
                           "key alt+q\nwait 50\nshot quit.png\n" +
                           "key Enter\nwait 50\nshot never.png\n");
    second_ = session_->Run(
        "wait 3000\nshot open.png\n"
        "drag 632 39 632 470 left 431\nwait 50\nshot down.png\n"
        "drag 111 472 630 472 left 519\nwait 50\nshot right.png\n"
        "key alt+f\nwait 50\nshot full.png\n"
        "key alt+f\nwait 50\nshot windowed.png\n" +
            kGetInfo + Choose("PIC.PCX") + "shot info.png\nkey Enter\nwait 50\n" +
            "key alt+1\nwait 50\n" + Choose("SCREEN") + "shot after.png\n",
        {"PIC.PCX"});
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  static const Session& session() { return *session_; }

  // Where a scroll bar's thumb is: the position of its highlight line along the bar's middle
  // (x 632 for the vertical bar, y 472 for the horizontal one), between the arrows; -1 when
  // there is none.
  static int VerticalThumb(const e2e::Screen& shot) {
    for (int y = 31; y <= 448; ++y)
      if (shot.At(632, y) == kWhite) return y;
    return -1;
  }
  static int HorizontalThumb(const e2e::Screen& shot) {
    for (int x = 103; x <= 608; ++x)
      if (shot.At(x, 472) == kWhite) return x;
    return -1;
  }
  // Back from full screen the tool palette is built anew with every icon raised, so the
  // marquee's icon (12, 19)-(43, 50) stays raised until the next tool selection.
  static e2e::Screen WithMarqueeIconOf(e2e::Screen shot, const e2e::Screen& from) {
    for (int y = 19; y <= 50; ++y)
      for (int x = 12; x <= 43; ++x) shot.pixels[static_cast<size_t>(y) * 640 + x] = from.At(x, y);
    return shot;
  }

  static Session* session_;
  static e2e::RunResult first_, second_;
};
Session* RoundTrip::session_ = nullptr;
e2e::RunResult RoundTrip::first_, RoundTrip::second_;

TEST_F(RoundTrip, BothRunsEndNormally) {
  EXPECT_EQ(first_.status, 0) << first_.output;
  EXPECT_EQ(second_.status, 0) << second_.output;
}

TEST_F(RoundTrip, NewShowsAWhiteDrawingAreaInItsFrame) {
  const e2e::Screen created = session().Shot("new.png");
  for (auto [x, y] : {std::pair{88, 16}, {623, 16}, {88, 463}, {623, 463}, {300, 200}})
    EXPECT_EQ(created.At(x, y), kWhite) << x << "," << y;
  EXPECT_EQ(created.At(87, 200), kBlack) << "the frame around the drawing area";
}

TEST_F(RoundTrip, SaveAsWritesTheWhitePicture) {
  if (!HaveNetpbm()) GTEST_SKIP() << "netpbm is not installed";
  drivers_test::Rgb saved;
  ASSERT_TRUE(Decode(session().File("PIC.PCX"), &saved));
  EXPECT_EQ(saved.width, 640);
  EXPECT_EQ(saved.height, 480);
  EXPECT_EQ(std::count(saved.pixels.begin(), saved.pixels.end(), kWhite),
            static_cast<long>(saved.pixels.size()));
}

TEST_F(RoundTrip, QuitAsksFirstAndOkEndsTheRun) {
  EXPECT_TRUE(ShowsText(session().Shot("quit.png"), kAlertX, 92, "Do you want to quit?"));
  EXPECT_FALSE(session().Exists("never.png")) << "Ok ended the run";
}

TEST_F(RoundTrip, TheFileOpensAsItWasMade) {
  const e2e::Screen open = session().Shot("open.png");
  EXPECT_TRUE(SameScreens(open, session().Shot("new.png")));
  EXPECT_EQ(VerticalThumb(open), 32) << "at the top of its track";
  EXPECT_EQ(HorizontalThumb(open), 104) << "at the left of its track";
}

TEST_F(RoundTrip, DraggedThumbsStopAtTheEndsOfTheirTracks) {
  const e2e::Screen down = session().Shot("down.png");
  EXPECT_EQ(VerticalThumb(down), 434) << "the vertical thumb at the bottom";
  EXPECT_EQ(HorizontalThumb(down), 104) << "the horizontal thumb where it was";
  const e2e::Screen right = session().Shot("right.png");
  EXPECT_EQ(VerticalThumb(right), 434) << "the vertical thumb where it was";
  EXPECT_EQ(HorizontalThumb(right), 594) << "the horizontal thumb at the right";
}

TEST_F(RoundTrip, FullScreenShowsThePictureAndBackRestoresTheLayout) {
  const e2e::Screen open = session().Shot("open.png");
  const e2e::Screen full = session().Shot("full.png");
  EXPECT_EQ(full.At(0, 12), kWhite) << "full screen: the picture from the left edge";
  EXPECT_EQ(full.At(623, 463), kWhite);
  EXPECT_EQ(open.At(4, 200), open.At(4, 400)) << "windowed: desktop left of the canvas";
  EXPECT_NE(open.At(4, 200), kWhite);
  const e2e::Screen windowed = session().Shot("windowed.png");
  EXPECT_FALSE(SameScreens(windowed, WithMarqueeIconOf(windowed, open)))
      << "the marquee's icon raised";
  EXPECT_TRUE(SameScreens(WithMarqueeIconOf(windowed, open), open)) << "the first layout";
}

TEST_F(RoundTrip, GetInfoShowsTheFile) {
  const e2e::Screen info = session().Shot("info.png");
  EXPECT_TRUE(ShowsText(info, 56, 56, "Get File Information"));
  EXPECT_TRUE(ShowsText(info, 56, 74, "File..............PIC.PCX"));
  EXPECT_TRUE(ShowsText(info, 56, 84,
                        "Packed size......." +
                            std::to_string(std::filesystem::file_size(session().File("PIC.PCX"))) +
                            " bytes"));
  EXPECT_TRUE(ShowsText(info, 56, 104, "Dimensions........640 by 480"));
  EXPECT_TRUE(ShowsText(info, 56, 114, "Colours...........16"));
}

TEST_F(RoundTrip, SaveScreenWritesWhatIsShownAndClosesItsWindows) {
  const e2e::Screen after = session().Shot("after.png");
  EXPECT_TRUE(
      SameScreens(WithMarqueeIconOf(after, session().Shot("open.png")), session().Shot("open.png")))
      << "every window closed again";
  if (!HaveNetpbm()) GTEST_SKIP() << "netpbm is not installed";
  drivers_test::Rgb screen_save;
  ASSERT_TRUE(Decode(session().File("SCREEN.PCX"), &screen_save));
  EXPECT_TRUE(ScreenSaved(screen_save, after));
}

// --- Opening, cross-checked with netpbm --------------------------------------------------------

TEST(Documents, APcxFromNetpbmOpensScrollsAndSavesBackTheSamePixels) {
  if (!HaveNetpbm()) GTEST_SKIP() << "netpbm is not installed";
  Session session;
  const std::vector<uint32_t> bands = WritePpm(session.File("bands.ppm"), 700, 520, Bands);
  ASSERT_TRUE(ToPcx(session.File("bands.ppm"), session.File("BANDS.PCX")));
  e2e::RunResult result = session.Run(
      "wait 3000\nshot open.png\n" + kToTheEnds + "shot corner.png\n" + kSaveAs + Choose("OUT"),
      {"bands.pcx"});  // lower case: the name is upper-cased
  EXPECT_EQ(result.status, 0) << result.output;

  // The visible 536 x 448 at offset (0, 0), then at the far corner: 21 bytes of 8 pixels
  // across (the picture is 704 wide once rounded), 520 - 448 = 72 rows down.
  struct View {
    const char* shot;
    int dx, dy;
  };
  for (const View& view : {View{"open.png", 0, 0}, View{"corner.png", 168, 72}}) {
    SCOPED_TRACE(view.shot);
    const e2e::Screen screen = session.Shot(view.shot);
    int wrong = 0;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 536; ++x) {
        const int px = x + view.dx, py = y + view.dy;
        if (px >= 700) continue;  // the rounding's columns
        if (screen.At(88 + x, 16 + y) != DacRounded(bands[py * 700 + px])) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }

  drivers_test::Rgb out;
  ASSERT_TRUE(Decode(session.File("OUT.PCX"), &out));
  EXPECT_EQ(out.width, 704);
  ASSERT_EQ(out.height, 520);
  int wrong = 0;
  for (int y = 0; y < 520; ++y)
    for (int x = 0; x < 700; ++x) wrong += out.pixels[y * 704 + x] != bands[y * 700 + x];
  EXPECT_EQ(wrong, 0);
}

TEST(Documents, AFileThatCannotBeOpenedSaysWhyAndOpenIsOffered) {
  if (!HaveNetpbm()) GTEST_SKIP() << "netpbm is not installed";
  struct Case {
    const char* name;
    const char* options;  // ppmtopcx's
    int colours;
    const char* keys;  // waiting when the program starts
    const char* message;
  };
  const Case cases[] = {
      {"256 colours", "-8bit", 17, "", "Too many colours"},
      {"true colour", "-24bit", 17, "", "Too many colours"},
      {"Esc during the load", "", 16, "key Esc\n", "Function cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    // Seventeen colours are one more than a planar picture holds.
    std::string ppm = "P3\n" + std::to_string(c.colours) + " 1\n255\n";
    for (int x = 0; x < c.colours; ++x) ppm += std::to_string(x * 15) + " 1 2\n";
    ASSERT_TRUE(
        e2e::WriteFile(session.File("in.ppm"), std::vector<uint8_t>(ppm.begin(), ppm.end())));
    ASSERT_TRUE(ToPcx(session.File("in.ppm"), session.File("IN.PCX"), c.options));
    e2e::RunResult result = session.Run(
        std::string(c.keys) + "wait 200\nshot refused.png\nkey Enter\nwait 100\nshot open.png\n",
        {"IN.PCX"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(ShowsText(session.Shot("refused.png"), kAlertX, 90, c.message));
    EXPECT_TRUE(ShowsText(session.Shot("open.png"), 56, 56, "D:\\*.*")) << "the Open selector";
  }
}

// --- Names on the command line -----------------------------------------------------------------

// The launcher started from a folder with a host path: the file the shell means is opened and
// saved, and the picture directory is a plain DOS path.
TEST(Documents, TheLauncherOpensAndSavesTheFileTheShellNames) {
  namespace fs = std::filesystem;
  e2e::TempDir root;  // drive C:
  for (const char* folder : {"w/pics", "abs", "cs/pics", "cs/PICS"})
    fs::create_directories(root.File(folder));
  const std::vector<std::pair<std::string, std::string>> environment = {
      {"TSYE_DRIVE_C", root.path}};
  {
    e2e::Run make;
    make.script = "wait 100\n" + kNew + kSaveAs + Choose("PIC");
    make.environment = environment;
    ASSERT_EQ(e2e::RunProgram(make, root.File("w")).status, 0);
  }
  const std::vector<std::string> pictures = {
      "w/top.pcx",     "w/pics/p4plane.pcx", "up.pcx",           "abs/abs.pcx",
      "w/pics/P4.PCX", "cs/pics/SMALL.PCX",  "cs/PICS/SMALL.PCX"};
  struct Case {
    const char* name;
    const char* folder;  // started in
    std::string argument;
    const char* opened;
    const char* directory;  // the Save as selector's path afterwards
    int up_row;             // the list row of "\..", clicked twice to go up (-1: not tried)
  };
  const Case cases[] = {
      {"a relative path", "w", "pics/p4plane.pcx", "w/pics/p4plane.pcx", "C:\\W\\PICS\\*.PCX", -1},
      {"dot", "w", "./top.pcx", "w/top.pcx", "C:\\W\\*.PCX", -1},
      {"dot dot", "w", "../up.pcx", "up.pcx", "C:\\*.PCX", -1},
      {"an absolute path", "w", root.File("abs/abs.pcx"), "abs/abs.pcx", "C:\\ABS\\*.PCX", -1},
      {"a DOS path with dot dot", "w", "..\\ABS\\ABS.PCX", "abs/abs.pcx", "C:\\ABS\\*.PCX", 11},
      {"started in a folder with a case twin", "cs/pics", "SMALL.PCX", "cs/pics/SMALL.PCX",
       "C:\\CS\\PICS\\*.PCX", -1},
      {"named in a folder with a case twin", "cs", "pics/SMALL.PCX", "cs/pics/SMALL.PCX",
       "C:\\CS\\PICS\\*.PCX", -1},
  };
  const utimbuf long_ago = {700000000, 700000000};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& picture : pictures) {
      fs::copy_file(root.File("w/PIC.PCX"), root.File(picture),
                    fs::copy_options::overwrite_existing);
      ASSERT_EQ(utime(root.File(picture).c_str(), &long_ago), 0);
    }
    e2e::Run run;
    run.program = "tsye";
    run.arguments = {c.argument};
    run.environment = environment;
    // Save over the file, then look at the Save as selector (and go up from it).
    run.script =
        "wait 3000\nkey alt+s\nwait 50\nkey Enter\nwait 300\n" + kSaveAs + "shot selector.png\n";
    if (c.up_row >= 0) {
      const std::string row = "click 100 " + std::to_string(86 + 10 * c.up_row) + "\nwait 20\n";
      run.script += row + row + "wait 100\nshot up.png\n";
    }
    run.script += "key Esc\nwait 50\n";
    e2e::RunResult result = e2e::RunProgram(run, root.File(c.folder));
    EXPECT_EQ(result.status, 0) << result.output;
    for (const std::string& picture : pictures) {
      struct stat info;
      ASSERT_EQ(stat(root.File(picture).c_str(), &info), 0);
      EXPECT_EQ(info.st_mtime != long_ago.modtime, picture == c.opened) << picture;
    }
    e2e::Screen selector;
    ASSERT_TRUE(e2e::ReadPng(root.File(std::string(c.folder) + "/selector.png"), &selector));
    EXPECT_TRUE(ShowsText(selector, 56, 56, c.directory));
    if (c.up_row >= 0) {
      e2e::Screen up;
      ASSERT_TRUE(e2e::ReadPng(root.File(std::string(c.folder) + "/up.png"), &up));
      EXPECT_TRUE(ShowsText(up, 56, 56, "C:\\*.PCX")) << "\\.. went up";
    }
  }
}

// --- Saving ------------------------------------------------------------------------------------

TEST(Documents, AnUntitledPictureCannotBeSavedWithoutAName) {
  Session session;
  e2e::RunResult result = session.Run("wait 100\n" + kNew + "key alt+s\nwait 50\nshot save.png\n");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(ShowsText(session.Shot("save.png"), kAlertX, 90, "Can't save an untitled file"));
  EXPECT_EQ(session.Listing(),
            (std::vector<std::string>{"input.script", "output.txt", "save.png"}));
}

TEST(Documents, TheOverwriteQuestionGuardsAnExistingFile) {
  if (!HaveNetpbm()) GTEST_SKIP() << "netpbm is not installed";
  Session session;
  const std::vector<uint8_t> old_bytes = {'n', 'o', 't', ' ', 'y', 'e', 't'};
  ASSERT_TRUE(e2e::WriteFile(session.File("PIC.PCX"), old_bytes));
  e2e::RunResult result = session.Run("wait 100\n" + kNew + kSaveAs + Choose("PIC") +
                                      "shot question.png\nkey Esc\nwait 50\nshot declined.png\n");
  EXPECT_EQ(result.status, 0) << result.output;
  const e2e::Screen question = session.Shot("question.png");
  EXPECT_TRUE(ShowsText(question, kAlertX, 92, "Overwrite existing file?"));
  EXPECT_TRUE(ShowsText(question, kAlertX, 102, "PIC.PCX"));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(e2e::ReadFile(session.File("PIC.PCX"), &bytes));
  EXPECT_EQ(bytes, old_bytes) << "Cancel writes nothing";

  result = session.Run("wait 100\n" + kNew + kSaveAs + Choose("PIC") + "key Enter\nwait 200\n");
  EXPECT_EQ(result.status, 0) << result.output;
  drivers_test::Rgb saved;
  ASSERT_TRUE(Decode(session.File("PIC.PCX"), &saved)) << "Ok replaces it";
  EXPECT_EQ(saved.width, 640);
}

TEST(Documents, QuitWithChangesAsksAndEscAnswersNo) {
  const std::string cancel = "click 160 130\n";
  struct Case {
    const char* name;
    std::string answer;
    bool ends;
    const char* written;  // a file the answer saves, or null
  };
  const Case cases[] = {
      {"Esc answers No", "key Esc\nwait 50\n", true, nullptr},
      {"Yes, then the Save as selector cancelled", "key Enter\nwait 50\nkey Esc\nwait 50\n", true,
       nullptr},
      {"Yes, then a name", "key Enter\nwait 50\n" + Choose("KEPT"), true, "KEPT.PCX"},
      {"Cancel keeps the program running", cancel + "wait 50\n", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    // A press on the canvas reaches the current tool and marks the picture changed.
    e2e::RunResult result =
        session.Run("wait 100\n" + kNew + "click 300 200\nwait 50\n" +
                    "key alt+q\nwait 50\nshot question.png\n" + c.answer + "shot after.png\n");
    EXPECT_EQ(result.status, 0) << result.output;
    const e2e::Screen question = session.Shot("question.png");
    EXPECT_TRUE(ShowsText(question, kAlertX, 82, "Do you want to save the"));
    EXPECT_TRUE(ShowsText(question, kAlertX, 102, "before quitting?"));
    EXPECT_EQ(session.Exists("after.png"), !c.ends);
    if (c.written) {
      EXPECT_TRUE(session.Exists(c.written));
    }
  }
}

// A new picture of any number of colours is white, and the left button draws in black on it
// (the filled box tool, its palette icon at (28, 100)).
TEST(Documents, ANewPictureIsWhiteWithBlackToDrawInForEveryNumberOfColours) {
  for (int button = 0; button < 4; ++button) {
    SCOPED_TRACE(std::to_string(2 << button) + " colours");
    Session session;
    e2e::RunResult result = session.Run(
        "wait 100\nkey alt+n\nwait 50\nclick 76 " + std::to_string(126 + 16 * button) +
        "\nwait 20\nkey Enter\nwait 100\nclick 28 100\nwait 20\ndrag 100 30 140 60\nwait 50\n" +
        "shot new.png\n");
    EXPECT_EQ(result.status, 0) << result.output;
    const e2e::Screen screen = session.Shot("new.png");
    EXPECT_EQ(screen.At(400, 300), kWhite) << "the picture";
    EXPECT_EQ(screen.At(120, 45), kBlack) << "the box drawn";
  }
}

// "Yes, save the changes" with a write that fails (a folder holds the file's name): the error
// is shown and the picture stays, with its changes, so that it can be saved elsewhere.
TEST(Documents, ASaveThatFailsBeforeCloseOrQuitKeepsThePicture) {
  struct Case {
    const char* name;
    const char* command;
  };
  const Case cases[] = {{"close", "key alt+z\n"}, {"quit", "key alt+q\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    std::filesystem::create_directory(session.File("PIC.PCX"));
    e2e::RunResult result = session.Run(
        "wait 100\n" + kNew + "click 300 200\nwait 50\n" + c.command +
        "wait 50\nkey Enter\nwait 50\n" + Choose("PIC") + "shot overwrite.png\nkey Enter\n" +
        "wait 200\nshot failed.png\nkey Enter\nwait 100\nshot after.png\n");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(ShowsText(session.Shot("overwrite.png"), kAlertX, 92, "Overwrite existing file?"));
    EXPECT_TRUE(ShowsText(session.Shot("failed.png"), kAlertX, 90, "Error creating file"));
    ASSERT_TRUE(session.Exists("after.png")) << "the program goes on";
    const e2e::Screen after = session.Shot("after.png");
    EXPECT_EQ(after.At(400, 300), kWhite) << "the picture is still open";
    EXPECT_TRUE(std::filesystem::is_directory(session.File("PIC.PCX")));
  }
}

TEST(Documents, SaveWritesThroughALinkAndKeepsTheFilesModeAndOtherName) {
  namespace fs = std::filesystem;
  Session session;
  ASSERT_EQ(session.Run("wait 100\n" + kNew + kSaveAs + Choose("PIC")).status, 0);
  fs::create_directory(session.File("pics"));
  fs::rename(session.File("PIC.PCX"), session.File("pics/REAL.PCX"));
  ASSERT_EQ(chmod(session.File("pics/REAL.PCX").c_str(), 0600), 0);
  fs::create_hard_link(session.File("pics/REAL.PCX"), session.File("TWIN.PCX"));
  fs::create_symlink("pics/REAL.PCX", session.File("LINK.PCX"));
  const utimbuf long_ago = {700000000, 700000000};
  ASSERT_EQ(utime(session.File("pics/REAL.PCX").c_str(), &long_ago), 0);
  struct stat before;
  ASSERT_EQ(stat(session.File("pics/REAL.PCX").c_str(), &before), 0);

  e2e::RunResult result = session.Run(
      "wait 3000\nkey alt+s\nwait 50\nshot question.png\nkey Enter\nwait 500\n", {"LINK.PCX"});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(ShowsText(session.Shot("question.png"), kAlertX, 102, "LINK.PCX"));
  struct stat after;
  ASSERT_EQ(stat(session.File("pics/REAL.PCX").c_str(), &after), 0);
  EXPECT_NE(after.st_mtime, long_ago.modtime) << "saved";
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  EXPECT_EQ(after.st_ino, before.st_ino) << "still one file with two names";
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_TRUE(fs::is_symlink(session.File("LINK.PCX")));
  for (const std::string& name : session.Listing())
    EXPECT_EQ(name.find('$'), std::string::npos) << name << " is left behind";
}

// --- Keys typed ahead ---------------------------------------------------------------------------

TEST(Documents, AStrayKeyOnTheDesktopIsDroppedAndHotKeysStillWork) {
  Session session;
  e2e::RunResult result = session.Run("wait 100\ntype a\nwait 50\nkey Enter\nwait 50\n" +
                                      std::string("key alt+n\nwait 50\nshot new.png\n"));
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(ShowsText(session.Shot("new.png"), 56, 58, "New")) << "Alt+N opened New";
}

// Keys typed while a menu is down wait until something reads them: the questions that guard
// unsaved work must not take them as answers.
TEST(Documents, TheQuestionsGuardingWorkIgnoreKeysTypedBeforeTheyAppeared) {
  // The File menu pulled down, a key typed, then the item clicked.
  auto typed_into_menu = [](const char* key, int item) {
    return "click 85 4\nwait 20\nkey " + std::string(key) + "\nwait 20\nclick 120 " +
           std::to_string(16 + 10 * item) + "\nwait 50\n";
  };
  struct Case {
    const char* name;
    std::string before;  // what the run does first
    std::vector<std::string> arguments;
    std::string typed;
    int line_y;
    const char* question;
    std::string answer;  // declines, so that the run goes on
  };
  const std::string cancel = "click 160 130\nwait 50\n";
  const Case cases[] = {
      {"quit", "", {}, typed_into_menu("Enter", 10), 92, "Do you want to quit?", "key Esc\n"},
      {"save changes",
       kNew + "click 300 200\nwait 50\n",
       {},
       typed_into_menu("Esc", 10),
       82,
       "Do you want to save the",
       cancel},
      {"overwrite",
       "wait 3000\n",
       {"PIC.PCX"},
       typed_into_menu("Enter", 3),
       92,
       "Overwrite existing file?",
       "key Esc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    ASSERT_EQ(session.Run("wait 100\n" + kNew + kSaveAs + Choose("PIC")).status, 0);
    const utimbuf long_ago = {700000000, 700000000};
    ASSERT_EQ(utime(session.File("PIC.PCX").c_str(), &long_ago), 0);
    e2e::RunResult result = session.Run("wait 100\n" + c.before + c.typed + "shot question.png\n" +
                                            c.answer + "wait 50\n" + "shot after.png\n",
                                        c.arguments);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(ShowsText(session.Shot("question.png"), kAlertX, c.line_y, c.question));
    EXPECT_TRUE(session.Exists("after.png")) << "the answer was the one given after the question";
    struct stat info;
    ASSERT_EQ(stat(session.File("PIC.PCX").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, long_ago.modtime) << "nothing written";
  }
}

TEST(Documents, ADiskFillingUpDuringSaveLeavesTheOldFileByteForByte) {
  if (!HaveNetpbm()) GTEST_SKIP() << "netpbm is not installed";
  Session session;
  // White where the canvas shows it, noise below: the file is large, the shots small.
  std::mt19937 random(7);
  std::vector<int> noise(640 * 800);
  for (int& n : noise) n = static_cast<int>(random() % 16);
  WritePpm(session.File("noise.ppm"), 640, 1600,
           [&](int x, int y) { return y < 800 ? 15 : noise[(y - 800) * 640 + x]; });
  ASSERT_TRUE(ToPcx(session.File("noise.ppm"), session.File("NOISE.PCX")));
  ASSERT_GT(std::filesystem::file_size(session.File("NOISE.PCX")), 250000u);
  WritePpm(session.File("old.ppm"), 64, 32, Bands);
  ASSERT_TRUE(ToPcx(session.File("old.ppm"), session.File("TARGET.PCX")));
  std::vector<uint8_t> old_bytes;
  ASSERT_TRUE(e2e::ReadFile(session.File("TARGET.PCX"), &old_bytes));
  const std::vector<std::string> before = session.Listing();

  // The file-size limit (`ulimit -f`) stands in for a disk that fills up; the program must
  // neither die of the signal such a limit sends nor leave what it wrote behind.
  const e2e::RunResult result = session.Run(
      "wait 8000\n" + kSaveAs + Choose("TARGET") +
          "shot question.png\nkey Enter\nwait 500\nshot failed.png\nkey Enter\nwait 50\n",
      {"NOISE.PCX"}, 150000);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(ShowsText(session.Shot("question.png"), kAlertX, 92, "Overwrite existing file?"));
  EXPECT_TRUE(ShowsText(session.Shot("failed.png"), kAlertX, 90, "Error writing file"));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(e2e::ReadFile(session.File("TARGET.PCX"), &bytes));
  EXPECT_EQ(bytes, old_bytes);
  std::vector<std::string> expected = before;
  for (const char* added : {"failed.png", "input.script", "output.txt", "question.png"})
    expected.push_back(added);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(session.Listing(), expected) << "nothing the failed write made is left";
}

// --- Save screen -------------------------------------------------------------------------------

TEST(Documents, AltOneSavesTheScreenOnTheDesktopAndInsideADialog) {
  if (!HaveNetpbm()) GTEST_SKIP() << "netpbm is not installed";
  struct Case {
    const char* name;
    std::string before;  // what is on the screen when Alt+1 is pressed
    bool picture;        // a picture of sixteen colours open, its palette in the saved screen
  };
  const Case cases[] = {
      {"the desktop", "", false},
      {"the New dialog", "key alt+n\nwait 50\n", false},
      {"a picture", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    std::vector<std::string> arguments;
    if (c.picture) {
      WritePpm(session.File("bands.ppm"), 640, 480, Bands);
      ASSERT_TRUE(ToPcx(session.File("bands.ppm"), session.File("BANDS.PCX")));
      arguments = {"BANDS.PCX"};
    }
    e2e::RunResult result =
        session.Run("wait 3000\n" + c.before + "shot screen.png\n" + "key alt+1\nwait 50\n" +
                        Choose("SAVED") + "shot back.png\n",
                    arguments);
    EXPECT_EQ(result.status, 0) << result.output;
    const e2e::Screen screen = session.Shot("screen.png");
    EXPECT_TRUE(SameScreens(session.Shot("back.png"), screen)) << "the selector is gone again";
    drivers_test::Rgb saved;
    ASSERT_TRUE(Decode(session.File("SAVED.PCX"), &saved));
    EXPECT_TRUE(ScreenSaved(saved, screen));
  }
}

// An existing file of the name chosen is asked about, and Cancel writes nothing.
TEST(Documents, SaveScreenOverAnExistingFileAsksAndCancelKeepsIt) {
  Session session;
  const std::vector<uint8_t> old_bytes = {'k', 'e', 'e', 'p'};
  ASSERT_TRUE(e2e::WriteFile(session.File("SAVED.PCX"), old_bytes));
  e2e::RunResult result = session.Run("wait 100\nkey alt+1\nwait 50\n" + Choose("SAVED") +
                                      "shot question.png\nkey Esc\nwait 100\nshot back.png\n");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(ShowsText(session.Shot("question.png"), kAlertX, 92, "Overwrite existing file?"));
  EXPECT_TRUE(ShowsText(session.Shot("question.png"), kAlertX, 102, "SAVED.PCX"));
  EXPECT_TRUE(session.Exists("back.png"));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(e2e::ReadFile(session.File("SAVED.PCX"), &bytes));
  EXPECT_EQ(bytes, old_bytes);
}

// --- Get info and File type --------------------------------------------------------------------

TEST(Documents, GetInfoShowsWhatAFileHolds) {
  if (!HaveNetpbm()) GTEST_SKIP() << "netpbm is not installed";
  Session session;
  WritePpm(session.File("pic.ppm"), 48, 20, [](int x, int y) { return (x / 3 + y) % 16; });
  ASSERT_TRUE(ToPcx(session.File("pic.ppm"), session.File("PIC.PCX")));
  ASSERT_TRUE(ToPcx(session.File("pic.ppm"), session.File("DEEP.PCX"), "-24bit"));
  ASSERT_TRUE(e2e::WriteFile(session.File("BAD.PCX"), {1, 2, 3}));
  // 1 January 1992, 00:05 local time.
  std::tm when = {};
  when.tm_year = 92;
  when.tm_mday = 1;
  when.tm_min = 5;
  when.tm_isdst = -1;
  const utimbuf times = {std::mktime(&when), std::mktime(&when)};
  ASSERT_EQ(utime(session.File("PIC.PCX").c_str(), &times), 0);

  e2e::RunResult result =
      session.Run(kGetInfo + Choose("PIC.PCX") + "shot pic.png\nkey Enter\nwait 50\n" + kGetInfo +
                  Choose("DEEP.PCX") + "shot deep.png\nkey Enter\nwait 50\n" + kGetInfo +
                  Choose("BAD.PCX") + "shot bad.png\nkey Enter\nwait 50\n");
  EXPECT_EQ(result.status, 0) << result.output;

  drivers_test::Bind(kPcxDriver);
  drivers_test::Picture picture;
  uint32_t unpacked = 0;
  ASSERT_EQ(drivers_test::Information(kPcxDriver, session.File("PIC.PCX"), &picture, &unpacked), 0);
  const e2e::Screen pic = session.Shot("pic.png");
  const std::vector<std::string> lines = {
      "File..............PIC.PCX",
      "Packed size......." + std::to_string(std::filesystem::file_size(session.File("PIC.PCX"))) +
          " bytes",
      "Unpacked size....." + std::to_string(unpacked) + " bytes",
      "Dimensions........48 by 20",
      "Colours...........16",
      "Creation date.....Jan 1,1992",
      "Creation time.....12:05pm",
  };
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(ShowsText(pic, 56, 74 + 10 * static_cast<int>(i), lines[i]));
  EXPECT_TRUE(ShowsText(session.Shot("deep.png"), 56, 114, "Colours...........Infinite"));
  EXPECT_TRUE(ShowsText(session.Shot("bad.png"), 56, 78, "Error reading BAD.PCX"));
}

TEST(Documents, FileTypeChoosesTheFormatSaveWrites) {
  if (!drivers_test::HaveTool("giftopnm") || !drivers_test::HaveTool("ppmtogif"))
    GTEST_SKIP() << "netpbm's GIF tools are not installed";
  Session session;
  // The second format of the list is GIF; its button is the second of the dialog.
  e2e::RunResult result = session.Run(kFileType + "shot types.png\nclick 76 112\nwait 20\n" +
                                      "key Enter\nwait 50\n" + kNew + kSaveAs + Choose("NEWPIC"));
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(ShowsText(session.Shot("types.png"), 56, 66, "Set File Type"));
  EXPECT_TRUE(ShowsText(session.Shot("types.png"), 96, 110, "GIF"));
  EXPECT_EQ(drivers_test::Run("giftopnm " + session.File("NEWPIC.GIF") + " > /dev/null 2>&1"), 0);

  // A GIF opened from the command line is saved as GIF again (after the overwrite question).
  WritePpm(session.File("small.ppm"), 40, 16, Bands);
  ASSERT_EQ(drivers_test::Run("ppmtogif " + session.File("small.ppm") + " > " +
                              session.File("SMALL.GIF") + " 2>/dev/null"),
            0);
  result = session.Run(
      "wait 500\nkey alt+s\nwait 50\nkey Enter\nwait 200\n" + kSaveAs + "shot save_as.png\n",
      {"SMALL.GIF"});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(ShowsText(session.Shot("save_as.png"), 56, 56, "D:\\*.GIF")) << "Save as proposes it";
  drivers_test::Rgb back;
  ASSERT_EQ(drivers_test::Run("giftopnm " + session.File("SMALL.GIF") + " > " +
                              session.File("back.ppm") + " 2>/dev/null"),
            0);
  ASSERT_TRUE(drivers_test::ReadPnm(session.File("back.ppm"), &back));
  EXPECT_EQ(back.width, 40);
}

// --- Every format --------------------------------------------------------------------------------

// Each of the seven formats as a user meets it: a picture written by netpbm opens from the
// command line, Get info reads it, File type shows it chosen, and Save as writes a file that
// netpbm decodes to the same pixels.
TEST(Documents, EveryFormatOpensShowsItsInfoAndSavesBackTheSamePixels) {
  struct Format {
    const char* extension;
    const char* name;     // as File type lists it
    const char* encoder;  // netpbm, from the PPM (or PBM) on standard input
    const char* decoder;
    bool one_bit;  // MacPaint: a 576 x 720 one-bit page
  };
  const Format formats[] = {
      {"PCX", "PCX", "ppmtopcx", "pcxtoppm", false},
      {"GIF", "GIF", "ppmtogif", "giftopnm", false},
      {"LBM", "IFF/LBM", "ppmtoilbm", "ilbmtoppm", false},
      {"TIF", "TIFF", "pamtotiff -indexbits=1,2,4", "tifftopnm", false},
      {"MAC", "MacPaint", "pbmtomacp", "macptopbm", true},
      {"BMP", "BMP", "ppmtobmp", "bmptoppm", false},
      {"PNG", "PNG", "pnmtopng", "pngtopam", false},
  };
  for (size_t i = 0; i < std::size(formats); ++i) {
    const Format& format = formats[i];
    SCOPED_TRACE(format.extension);
    const std::string encoder =
        std::string(format.encoder).substr(0, std::string(format.encoder).find(' '));
    if (!drivers_test::HaveTool(encoder) || !drivers_test::HaveTool(format.decoder)) {
      ADD_FAILURE() << "netpbm's " << encoder << " or " << format.decoder << " is missing";
      continue;
    }
    Session session;
    const int width = format.one_bit ? 576 : 48, height = format.one_bit ? 720 : 40;
    std::vector<uint32_t> pixels;
    if (format.one_bit) {
      std::string pbm = "P1\n576 720\n";
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const bool ink = ((x / 16) + (y / 24)) % 3 == 0;
          pbm += ink ? "1 " : "0 ";
          pixels.push_back(ink ? kBlack : kWhite);
        }
        pbm += "\n";
      }
      ASSERT_TRUE(
          e2e::WriteFile(session.File("src.ppm"), std::vector<uint8_t>(pbm.begin(), pbm.end())));
    } else {
      pixels = WritePpm(session.File("src.ppm"), width, height,
                        [](int x, int y) { return (x / 3 + y) % 16; });
    }
    const std::string source = std::string("SRC.") + format.extension;
    ASSERT_EQ(drivers_test::Run(std::string(format.encoder) + " " + session.File("src.ppm") +
                                " > " + session.File(source) + " 2>/dev/null"),
              0);

    e2e::RunResult result = session.Run("wait 500\n" + kGetInfo + Choose(source) +
                                            "shot info.png\nkey Enter\nwait 50\n" + kFileType +
                                            "shot type.png\nkey Enter\nwait 50\n" + kSaveAs +
                                            Choose("OUT") + "wait 300\nshot saved.png\n",
                                        {source});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(ShowsText(session.Shot("info.png"), 56, 74, "File.............." + source));
    EXPECT_TRUE(
        ShowsText(session.Shot("info.png"), 56, 104,
                  "Dimensions........" + std::to_string(width) + " by " + std::to_string(height)));
    EXPECT_TRUE(ShowsText(session.Shot("info.png"), 56, 114,
                          format.one_bit ? "Colours...........2" : "Colours...........16"));
    // The opened file's type is the chosen one: its box is ticked, and Save as writes it.
    const e2e::Screen type = session.Shot("type.png");
    EXPECT_TRUE(ShowsText(type, 96, 90 + 20 * static_cast<int>(i), format.name));

    const std::string saved = session.File(std::string("OUT.") + format.extension);
    ASSERT_TRUE(session.Exists(std::string("OUT.") + format.extension)) << result.output;
    drivers_test::Rgb back;
    ASSERT_EQ(drivers_test::Run(std::string(format.decoder) + " " + saved + " > " +
                                session.File("back.pnm") + " 2>/dev/null"),
              0);
    ASSERT_TRUE(drivers_test::ReadPnm(session.File("back.pnm"), &back));
    ASSERT_EQ(back.width, width);
    ASSERT_EQ(back.height, height);
    int differences = 0;
    for (size_t p = 0; p < pixels.size(); ++p) differences += back.pixels[p] != pixels[p];
    EXPECT_EQ(differences, 0);
  }
}

}  // namespace
