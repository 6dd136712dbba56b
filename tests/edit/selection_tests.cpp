// Selections, the clipboard, the transformations and the clipboard viewer as a user meets
// them: the real program run headless on a real 640 x 480 16-colour picture, with the pixels of
// its shots compared before and after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace {

// The windowed drawing area of a 640 x 480 picture.
constexpr int kAreaLeft = 88, kAreaTop = 16, kAreaRight = 623, kAreaBottom = 463;
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

// Edit menu item i: the title, then the item's row.
std::string EditItem(int item) {
  return "click 150 4\nwait 30\nclick 160 " + std::to_string(16 + 10 * item) + "\nwait 100\n";
}
const std::string kRotate90 = EditItem(8), kRotate180 = EditItem(9), kRotate270 = EditItem(10);
const std::string kScale = EditItem(12), kSmudge = EditItem(13);
const std::string kCopy = "key alt+c\nwait 50\n", kCut = "key alt+x\nwait 50\n";
const std::string kPaste = "key alt+v\nwait 100\n";
// A click on the picture outside any selection drops it (the marquee is current).
const std::string kDrop = "click 600 440\nwait 50\n";

std::string Drag(int x0, int y0, int x1, int y1) {
  return "drag " + std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) + " " +
         std::to_string(y1) + "\nwait 50\n";
}

// One run on a copy of the sample picture.
class Picture {
 public:
  // `samples` are corpus files copied in as (corpus path, name).
  explicit Picture(const std::string& script, std::vector<std::string> arguments = {"P4VGA.PCX"},
                   std::vector<std::pair<std::string, std::string>> samples = {
                       {"pcx/P4VGA.PCX", "P4VGA.PCX"}}) {
    for (const auto& [source, name] : samples)
      std::filesystem::copy_file(std::string(TSYE_CORPUS_DIR) + "/" + source, dir_.File(name));
    e2e::Run run;
    run.arguments = std::move(arguments);
    run.script = "wait 3000\nshot before.png\n" + script;
    result_ = e2e::RunProgram(run, dir_.path);
    EXPECT_EQ(result_.status, 0) << result_.output;
    before_ = Shot("before.png");
    e2e::KeepShots(dir_.path, ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  e2e::Screen Shot(const std::string& name) const {
    e2e::Screen screen;
    EXPECT_TRUE(e2e::ReadPng(dir_.File(name), &screen)) << name;
    if (screen.pixels.empty()) screen = {640, 480, std::vector<uint32_t>(640 * 480, 0xFF00FF)};
    return screen;
  }
  const e2e::Screen& Before() const { return before_; }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  e2e::TempDir dir_;
  e2e::RunResult result_;
  e2e::Screen before_;
};

// Pixels of a rectangle (inclusive) where `check(x, y)` fails: their count and the first one.
::testing::AssertionResult Everywhere(int left, int top, int right, int bottom,
                                      const std::function<bool(int, int)>& check) {
  int failed = 0, first_x = 0, first_y = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (!check(x, y) && failed++ == 0) first_x = x, first_y = y;
  if (failed == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << failed << " pixels fail, the first at (" << first_x << ", " << first_y << ")";
}

::testing::AssertionResult Same(const e2e::Screen& a, const e2e::Screen& b, int left, int top,
                                int right, int bottom) {
  return Everywhere(left, top, right, bottom,
                    [&](int x, int y) { return a.At(x, y) == b.At(x, y); });
}

TEST(Selection, AMovedMarqueeLeavesTheBackgroundOrWithLeftShiftACopy) {
  // (100, 100)-(140, 120) dragged 200 to the right and down; the frame stands on the moved
  // picture's edge, so its inside is compared.
  const std::string move = Drag(120, 110, 320, 310) + "shot moved.png\n";
  Picture cut(Drag(100, 100, 140, 120) + move);
  const e2e::Screen moved = cut.Shot("moved.png");
  EXPECT_TRUE(
      Everywhere(100, 100, 140, 120, [&](int x, int y) { return moved.At(x, y) == kWhite; }));
  EXPECT_TRUE(Everywhere(301, 301, 339, 319, [&](int x, int y) {
    return moved.At(x, y) == cut.Before().At(x - 200, y - 200);
  }));

  Picture copy("hold lshift\n" + Drag(100, 100, 140, 120) + "release lshift\n" + move);
  EXPECT_TRUE(Same(copy.Shot("moved.png"), copy.Before(), 100, 100, 140, 120));
  EXPECT_TRUE(Everywhere(301, 301, 339, 319, [&](int x, int y) {
    return copy.Shot("moved.png").At(x, y) == copy.Before().At(x - 200, y - 200);
  }));
}

TEST(Selection, AFigureEightLassoHoldsBothLoopsAndCutClearsOnlyTheShape) {
  // A bow tie: both triangles are inside, the open triangles above and below are not.
  Picture run(
      "click 61 35\nwait 20\nmove 200 200\ndown\nmove 300 300\nmove 300 200\nmove 200 300\nmove "
      "201 201\nup\n"
      "wait 50\n" +
      kCut + kDrop + "shot cut.png\n");
  const e2e::Screen cut = run.Shot("cut.png");
  for (const auto& [x, y] : {std::pair{215, 250}, std::pair{285, 250}, std::pair{205, 210}})
    EXPECT_EQ(cut.At(x, y), kWhite) << x << "," << y;
  EXPECT_TRUE(Same(cut, run.Before(), 240, 201, 260, 225)) << "the top triangle";
  EXPECT_TRUE(Same(cut, run.Before(), 240, 275, 260, 299)) << "the bottom triangle";
  EXPECT_TRUE(Same(cut, run.Before(), 150, 150, 199, 350)) << "left of the shape";
}

TEST(Selection, NudgingStopsAtTheTopEdgeAndCtrlDrawsByAnd) {
  // Up at the top edge keeps the selection in place: dropped, the picture is as it was.
  Picture top(Drag(150, kAreaTop, 200, 40) + "key Up\nwait 30\nkey Up\nwait 30\n" + kDrop +
              "shot dropped.png\n");
  EXPECT_TRUE(Same(top.Shot("dropped.png"), top.Before(), kAreaLeft, kAreaTop, 300, 60));

  // Lifted with a copy left behind, then Ctrl+Right: the selection, one pixel right, is combined
  // by AND with the copy under it; by replacing, the column at the old left edge would show
  // the column left of it.
  const std::string lift = "hold lshift\n" + Drag(300, 300, 360, 340) + "release lshift\n";
  // Shot while the selection floats: a drop draws it again by the rule of that moment.
  Picture ctrl(lift + "hold ctrl\nkey ctrl+right\nwait 30\nshot and.png\nrelease ctrl\n");
  Picture plain(lift + "key Right\nwait 30\nshot replace.png\n");
  const e2e::Screen and_shot = ctrl.Shot("and.png"), replaced = plain.Shot("replace.png");
  // Replacing: pixel (x, y) inside shows the pixel left of it.
  EXPECT_TRUE(Everywhere(302, 302, 359, 338, [&](int x, int y) {
    return replaced.At(x, y) == ctrl.Before().At(x - 1, y);
  }));
  // By AND the black pixels of either stay black, and no pixel gets a colour neither had.
  EXPECT_TRUE(Everywhere(302, 302, 359, 338, [&](int x, int y) {
    const uint32_t old_pixel = ctrl.Before().At(x, y), moved = ctrl.Before().At(x - 1, y);
    const uint32_t pixel = and_shot.At(x, y);
    if (old_pixel == kBlack || moved == kBlack) return pixel == kBlack;
    if (old_pixel == kWhite) return pixel == moved;
    if (moved == kWhite) return pixel == old_pixel;
    return true;
  }));
  EXPECT_FALSE(Same(and_shot, replaced, 302, 302, 359, 338));
}

TEST(Selection, PasteIsRefusedAtTheVisibleWidthAndTakenOnePixelNarrower) {
  // The whole drawing area copied is as wide as the visible part: refused with a message box
  // over the picture. One pixel narrower and shorter, it floats at the area's top-left corner.
  Picture wide(Drag(kAreaLeft, kAreaTop, kAreaRight, 300) + kCopy + kDrop + kPaste +
               "shot wide.png\n");
  EXPECT_FALSE(Same(wide.Shot("wide.png"), wide.Before(), 100, 80, 340, 140)) << "a message";
  Picture narrow(Drag(kAreaLeft, kAreaTop, kAreaRight - 1, kAreaBottom - 1) + kCopy + kDrop +
                 kPaste + "shot narrow.png\n");
  EXPECT_TRUE(Same(narrow.Shot("narrow.png"), narrow.Before(), 100, 80, 340, 140));
}

TEST(Transformations, QuarterTurnsAndHalfTurnsGiveThePictureBackInEveryMemory) {
  for (const char* memory : {"/DOS", "/EMS", "/XMS"}) {
    SCOPED_TRACE(memory);
    const std::string select = Drag(200, 150, 260, 190);
    Picture run(select + kRotate90 + "shot turned.png\n" + kRotate270 + kDrop + "shot back.png\n" +
                    select + kRotate180 + kRotate180 + kDrop + "shot twice.png\n",
                {"P4VGA.PCX", memory});
    const e2e::Screen turned = run.Shot("turned.png");
    // A quarter turn counter-clockwise: the 61 x 41 selection is 41 x 61 at the same corner,
    // its pixel (y, 60 - x) the source's (x, y).
    EXPECT_TRUE(Everywhere(201, 151, 239, 209, [&](int x, int y) {
      return turned.At(x, y) == run.Before().At(200 + (60 - (y - 150)), 150 + (x - 200));
    }));
    EXPECT_TRUE(
        Same(run.Shot("back.png"), run.Before(), kAreaLeft, kAreaTop, kAreaRight, kAreaBottom));
    EXPECT_TRUE(
        Same(run.Shot("twice.png"), run.Before(), kAreaLeft, kAreaTop, kAreaRight, kAreaBottom));
  }
}

TEST(Transformations, InvertAndTheFlipsChangeThePictureInPlaceAndTwiceRestoreIt) {
  // The 61 x 41 selection at (200, 150): an odd height, so Flip vert keeps the middle row. Its
  // inside is compared while it floats, the whole area after a second run and a drop.
  struct Case {
    const char* name;
    int item;
    std::function<bool(const e2e::Screen&, const e2e::Screen&, int, int)> once;
  };
  const Case cases[] = {
      {"Invert", 5,
       [](const e2e::Screen& before, const e2e::Screen& after, int x, int y) {
         // Every colour becomes 15 minus itself: none stays, black and white swap.
         const uint32_t was = before.At(x, y), is = after.At(x, y);
         return is != was && (was != kBlack || is == kWhite) && (was != kWhite || is == kBlack);
       }},
      {"Flip vert", 6,
       [](const e2e::Screen& before, const e2e::Screen& after, int x, int y) {
         return after.At(x, y) == before.At(x, 150 + 190 - y);
       }},
      {"Flip hor", 7,
       [](const e2e::Screen& before, const e2e::Screen& after, int x, int y) {
         return after.At(x, y) == before.At(200 + 260 - x, y);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture run(Drag(200, 150, 260, 190) + EditItem(c.item) + "shot once.png\n" + EditItem(c.item) +
                kDrop + "shot twice.png\n");
    const e2e::Screen once = run.Shot("once.png");
    EXPECT_TRUE(Everywhere(201, 151, 259, 189,
                           [&](int x, int y) { return c.once(run.Before(), once, x, y); }));
    EXPECT_TRUE(
        Same(run.Shot("twice.png"), run.Before(), kAreaLeft, kAreaTop, kAreaRight, kAreaBottom));
  }
}

TEST(Transformations, APastedSelectionTurnsWhereItFloats) {
  // Paste puts the selection at the drawing area's top-left corner; a quarter turn there keeps
  // that corner, its pixel (y, 60 - x) the source's (x, y).
  Picture run(Drag(200, 150, 260, 190) + kCopy + kDrop + kPaste + kRotate90 + "shot turned.png\n");
  const e2e::Screen turned = run.Shot("turned.png");
  EXPECT_TRUE(
      Everywhere(kAreaLeft + 1, kAreaTop + 1, kAreaLeft + 39, kAreaTop + 59, [&](int x, int y) {
        return turned.At(x, y) ==
               run.Before().At(200 + (60 - (y - kAreaTop)), 150 + (x - kAreaLeft));
      }));
}

// The "Set scale factor" dialog: the horizontal field cleared and typed, clicked again so that
// both factors follow it, and Ok.
std::string ScaleBy(const std::string& factor) {
  return kScale + "click 80 88\nwait 20\nkey End\nkey Backspace\nkey Backspace\nkey Backspace\n" +
         "type " + factor + "\nwait 20\nclick 80 88\nwait 20\nclick 72 164\nwait 200\n";
}

TEST(Transformations, ScaleOneTwoAndAHalf) {
  struct Case {
    const char* factor;
    int width, height;  // of the result, from a 30 x 20 selection
    int numerator, denominator;
  };
  for (const Case& c :
       {Case{"1.0", 30, 20, 1, 1}, Case{"2.0", 60, 40, 1, 2}, Case{"0.5", 15, 10, 2, 1}}) {
    SCOPED_TRACE(c.factor);
    Picture run(Drag(200, 150, 229, 169) + ScaleBy(c.factor) + "shot scaled.png\n");
    const e2e::Screen scaled = run.Shot("scaled.png");
    EXPECT_TRUE(Everywhere(201, 151, 200 + c.width - 2, 150 + c.height - 2, [&](int x, int y) {
      const int sx = 200 + (x - 200) * c.numerator / c.denominator;
      const int sy = 150 + (y - 150) * c.numerator / c.denominator;
      return scaled.At(x, y) == run.Before().At(sx, sy);
    }));
    // The frame stands just around the result.
    EXPECT_NE(scaled.At(200 + c.width - 1, 160), run.Before().At(200 + c.width - 1, 160));
  }
}

TEST(Transformations, ScaleFactorsOutsideTheRangeAreABadValue) {
  // Both factors follow the horizontal field, so both are bad: two messages, then nothing
  // changes.
  Picture run(Drag(200, 150, 229, 169) + ScaleBy("10.1") +
              "shot bad.png\nkey Enter\nwait 50\nkey Enter\nwait 50\n" + kDrop +
              "shot after.png\n");
  EXPECT_FALSE(Same(run.Shot("bad.png"), run.Before(), 100, 60, 340, 140)) << "a message";
  EXPECT_TRUE(
      Same(run.Shot("after.png"), run.Before(), kAreaLeft, kAreaTop, kAreaRight, kAreaBottom));
}

TEST(Transformations, AScaleToASinglePixelColumnKeepsTheSelection) {
  // 15 x 15 by 0.1 would be 1 x 1, too narrow to float: refused with a message, the selection
  // floats on as it was and drops back into place.
  Picture run(Drag(200, 150, 214, 164) + ScaleBy("0.1") + "shot refused.png\nkey Enter\nwait 50\n" +
              kDrop + "shot after.png\n");
  EXPECT_FALSE(Same(run.Shot("refused.png"), run.Before(), 100, 60, 340, 140)) << "a message";
  EXPECT_TRUE(
      Same(run.Shot("after.png"), run.Before(), kAreaLeft, kAreaTop, kAreaRight, kAreaBottom));
}

TEST(Transformations, AScaleNeverLosesTheSelectionWhateverTheMemory) {
  // 250 x 200 doubled: in some of these amounts of memory the result is computed but its new
  // save-under cannot be had after the old selection was lifted. The picture then stays on the
  // screen where it would have floated, and the items that need a selection are disabled;
  // otherwise the scale floats or is refused and the selection drops back in place.
  const std::string menu = "click 150 4\nwait 30\nshot menu.png\nclick 40 400\nwait 30\n";
  const std::string script = "click 150 4\nwait 30\nshot menu0.png\nclick 40 400\nwait 30\n" +
                             Drag(100, 50, 349, 249) + ScaleBy("2.0") + "key Enter\nwait 50\n" +
                             menu + kDrop + "shot after.png\n";
  int stamped = 0;
  for (int kb = 300; kb <= 500; kb += 10) {
    SCOPED_TRACE(std::to_string(kb) + " KB");
    e2e::TempDir dir;
    std::filesystem::copy_file(std::string(TSYE_CORPUS_DIR) + "/pcx/P4VGA.PCX",
                               dir.File("P4VGA.PCX"));
    e2e::Run run;
    run.arguments = {"P4VGA.PCX", "/DOS"};
    run.environment = {{"TSYE_DOS_KB", std::to_string(kb)}};
    run.script = "wait 3000\nshot before.png\n" + script;
    ASSERT_EQ(e2e::RunProgram(run, dir.path).status, 0);
    e2e::Screen before, after, menu0, menu_after;
    ASSERT_TRUE(e2e::ReadPng(dir.File("before.png"), &before));
    ASSERT_TRUE(e2e::ReadPng(dir.File("after.png"), &after));
    ASSERT_TRUE(e2e::ReadPng(dir.File("menu0.png"), &menu0));
    ASSERT_TRUE(e2e::ReadPng(dir.File("menu.png"), &menu_after));
    const bool unchanged = Same(after, before, 100, 50, 599, 449);
    const bool scaled = Everywhere(100, 50, 599, 449, [&](int x, int y) {
      return after.At(x, y) == before.At(100 + (x - 100) / 2, 50 + (y - 50) / 2);
    });
    EXPECT_TRUE(unchanged || scaled);
    if (scaled && Same(menu_after, menu0, 144, 12, 247, 150)) ++stamped;
  }
  EXPECT_GT(stamped, 0) << "no amount of memory ran out just for the new selection";
}

TEST(Transformations, SmudgeMovesNoPixelMoreThanOneColumnLeftOrOneRowDown) {
  Picture run(Drag(200, 150, 299, 229) + kSmudge + "shot smudged.png\n");
  const e2e::Screen smudged = run.Shot("smudged.png");
  EXPECT_TRUE(Everywhere(201, 151, 298, 228, [&](int x, int y) {
    const uint32_t pixel = smudged.At(x, y);
    const e2e::Screen& b = run.Before();
    return pixel == b.At(x, y) || pixel == b.At(x + 1, y) || pixel == b.At(x, y - 1) ||
           pixel == b.At(x + 1, y - 1);
  }));
  EXPECT_FALSE(Same(smudged, run.Before(), 201, 151, 298, 228)) << "it changed something";
}

// The viewer: the inner rectangle (32, 32, 316, 320), the preview at (40, 62).
const std::string kViewer = "click 20 4\nwait 30\nclick 40 16\nwait 100\n";

TEST(ClipboardViewer, APictureOfOneHundredByFiftyShowsTopLeftTheRestBlack) {
  Picture run(Drag(300, 200, 399, 249) + kCopy + kViewer + "shot viewer.png\n");
  const e2e::Screen viewer = run.Shot("viewer.png");
  EXPECT_TRUE(Everywhere(40, 62, 139, 111, [&](int x, int y) {
    return viewer.At(x, y) == run.Before().At(x + 260, y + 138);
  }));
  EXPECT_TRUE(
      Everywhere(40, 112, 295, 269, [&](int x, int y) { return viewer.At(x, y) == kBlack; }));
  EXPECT_TRUE(
      Everywhere(140, 62, 295, 111, [&](int x, int y) { return viewer.At(x, y) == kBlack; }));
}

TEST(ClipboardViewer, ExportWritesTheCurrentFileTypeThatNetpbmReadsBack) {
  // The name typed as NAME.GIF; the file type is PCX, so NAME.PCX is written.
  Picture run(Drag(300, 200, 399, 249) + kCopy + kViewer + "click 190 304\nwait 100\n" +
              "click 284 87\ntype NAME.GIF\nkey Enter\nwait 300\nshot exported.png\n");
  EXPECT_FALSE(std::filesystem::exists(run.File("NAME.GIF")));
  ASSERT_TRUE(std::filesystem::exists(run.File("NAME.PCX")));
  const std::string ppm = run.File("name.ppm");
  ASSERT_EQ(
      std::system(("pcxtoppm " + run.File("NAME.PCX") + " > " + ppm + " 2>/dev/null").c_str()), 0);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(e2e::ReadFile(ppm, &bytes));
  // P6 header "P6\n100 50\n255\n".
  const std::string header = "P6\n100 50\n255\n";
  ASSERT_GE(bytes.size(), header.size() + 100 * 50 * 3);
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(header.size())), header);
  // The screen shows the palette through the DAC's six bits a channel.
  const auto dac = [](uint32_t v) { return ((v >> 2) << 2) | (v >> 6); };
  EXPECT_TRUE(Everywhere(0, 0, 99, 49, [&](int x, int y) {
    const uint8_t* p = bytes.data() + header.size() + 3 * (y * 100 + x);
    const uint32_t rgb = dac(p[0]) << 16 | dac(p[1]) << 8 | dac(p[2]);
    return rgb == run.Before().At(300 + x, 200 + y);
  }));
}

TEST(ClipboardViewer, AnExportNamesItsMakerWithTwoBlanksBeforeTheVersion) {
  // File type GIF (the second of the list): the file carries the creator text as a comment.
  const std::string gif =
      "click 85 4\nwait 20\nclick 120 96\nwait 50\nclick 76 112\nwait 20\n"
      "key Enter\nwait 50\n";
  Picture run(gif + Drag(300, 200, 399, 249) + kCopy + kViewer + "click 190 304\nwait 100\n" +
              "click 284 87\ntype NAME\nkey Enter\nwait 300\n");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(e2e::ReadFile(run.File("NAME.GIF"), &bytes));
  const std::string file(bytes.begin(), bytes.end());
  EXPECT_NE(file.find(std::string("\x21\xFE\x10") + "Tessary 16  1.0e"), std::string::npos);
}

TEST(ClipboardViewer, AnImportMapsToThePicturesColoursWithNoProgressWindow) {
  // A 2-colour 123 x 103 file into the clipboard of the open 16-colour picture: its black and
  // white are the picture's own. The viewer stands as it will from the first moment after Ok.
  Picture run(kViewer +
                  "click 120 304\nwait 100\nclick 284 87\ntype MONO.PCX\nkey Enter\nwait 20\n" +
                  "shot imported.png\nwait 3000\nshot later.png\n",
              {"P4VGA.PCX"}, {{"pcx/P4VGA.PCX", "P4VGA.PCX"}, {"pcx/P1MONO.PCX", "MONO.PCX"}});
  const e2e::Screen imported = run.Shot("imported.png");
  EXPECT_TRUE(Same(imported, run.Shot("later.png"), 0, 0, 639, 479));
  e2e::Screen reference;
  ASSERT_TRUE(e2e::ReadPng(std::string(TSYE_CORPUS_DIR) + "/pcx/P1MONO.PCX.ref.png", &reference));
  ASSERT_EQ(reference.width, 123);
  EXPECT_TRUE(Everywhere(40, 62, 162, 164, [&](int x, int y) {
    return imported.At(x, y) == reference.At(x - 40, y - 62);
  }));
  EXPECT_TRUE(
      Everywhere(163, 62, 295, 269, [&](int x, int y) { return imported.At(x, y) == kBlack; }));
}

TEST(ClipboardViewer, ImportingAPictureOfTooManyColoursIsRefused) {
  // No picture open: the viewer works all the same.
  Picture run(kViewer +
                  "click 120 304\nwait 100\nclick 284 87\ntype DEEP.GIF\nkey Enter\nwait 300\n" +
                  "shot refused.png\nkey Enter\nwait 50\nshot empty.png\n",
              {}, {{"gif/GHOPPER.GIF", "DEEP.GIF"}});
  EXPECT_FALSE(Same(run.Shot("refused.png"), run.Shot("empty.png"), 40, 40, 340, 160))
      << "a message box";
}

}  // namespace
