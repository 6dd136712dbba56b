// The drawing settings as a user meets them: the real program run headless with input
// scripts, its screen shots and the palette and brush set files it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/driver_harness.h"
#include "tests/support/program_runner.h"
#include "tests/support/screen_text.h"
#include "ui/glyphs.h"

namespace {

constexpr uint32_t kBlack = 0x000000;

const std::string kNew = "key alt+n\nwait 50\nkey Enter\nwait 200\n";

std::string Click(int x, int y, const char* button = "left") {
  return "click " + std::to_string(x) + " " + std::to_string(y) + " " + button + "\nwait 50\n";
}

// One working directory for one or more runs. With TSYE_TEST_SHOT_DIR set, the shots are kept
// there to be looked at.
class Session {
 public:
  e2e::RunResult Run(const std::string& script, uint64_t file_size_limit = 0) {
    e2e::Run run;
    run.script = script;
    run.file_size_limit = file_size_limit;
    e2e::RunResult result = e2e::RunProgram(run, dir_.path);
    e2e::KeepShots(dir_.path, ::testing::UnitTest::GetInstance()->current_test_info()->name());
    return result;
  }
  std::string File(const std::string& name) const { return dir_.File(name); }
  std::vector<uint8_t> Bytes(const std::string& name) const {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(e2e::ReadFile(File(name), &bytes)) << name;
    return bytes;
  }
  std::vector<std::string> Listing(const std::string& extension) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path))
      if (entry.path().extension() == extension) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  e2e::Screen Shot(const std::string& name) const {
    e2e::Screen screen;
    EXPECT_TRUE(e2e::ReadPng(File(name), &screen)) << name;
    return screen;
  }

 private:
  e2e::TempDir dir_;
};

// The 8 x 8 glyphs of `text` at (x, y): true where a glyph has ink.
bool GlyphInk(const std::string& text, int dx, int dy) {
  const uint8_t row = kCp437Glyphs[static_cast<uint8_t>(text[dx / 8])][dy];
  return row & (0x80 >> (dx % 8));
}

// Where the menu bar shows `title` (drawn at x = 64 i, y 1, ink on paper); -1 when it does not.
int MenuTitleX(const e2e::Screen& screen, const std::string& title) {
  for (int x = 0; x + 8 * static_cast<int>(title.size()) <= 640; x += 64) {
    bool same = true;
    for (int dy = 0; dy < 8 && same; ++dy)
      for (int dx = 0; dx < 8 * static_cast<int>(title.size()) && same; ++dx)
        same = (screen.At(x + dx, 1 + dy) == kBlack) == GlyphInk(title, dx, dy);
    if (same) return x;
  }
  return -1;
}

// A label laid over a swatch with XOR from (x, y): the glyph pixels differ from the swatch's
// colour and every other pixel of the swatch's 32 x 32 has it. An empty label: a plain swatch.
::testing::AssertionResult Labelled(const e2e::Screen& screen, int left, int top,
                                    const std::string& label, int x, int y) {
  const uint32_t colour = screen.At(left + 31, top);
  for (int py = top; py < top + 32; ++py)
    for (int px = left; px < left + 32; ++px) {
      const int dx = px - x, dy = py - y;
      const bool ink = dx >= 0 && dy >= 0 && dy < 8 && dx < 8 * static_cast<int>(label.size()) &&
                       GlyphInk(label, dx, dy);
      if ((screen.At(px, py) != colour) != ink)
        return ::testing::AssertionFailure()
               << "\"" << label << "\" not on the swatch at (" << left << ", " << top
               << "): pixel (" << px << ", " << py << ")";
    }
  return ::testing::AssertionSuccess();
}

// --- The Colour menu ---------------------------------------------------------------------------

TEST(ColourMenu, LeftThenRightOnOneSwatchLabelsItFB) {
  Session session;
  const e2e::RunResult first = session.Run(kNew + "shot bar.png\n");
  ASSERT_EQ(first.status, 0) << first.output;
  const int title = MenuTitleX(session.Shot("bar.png"), " Colour");
  ASSERT_GE(title, 0) << "no Colour menu on the bar";
  // Cell k's picture at (title + 17 + 33 (k mod 2), 12 + 33 (k div 2)).
  const auto cell_x = [&](int k) { return title + 17 + 33 * (k % 2); };
  const auto cell_y = [&](int k) { return 12 + 33 * (k / 2); };
  const std::string open = Click(title + 4, 4);
  const e2e::RunResult run =
      session.Run(kNew + open + "shot fresh.png\n" + Click(cell_x(3) + 10, cell_y(3) + 10) + open +
                  Click(cell_x(3) + 10, cell_y(3) + 10, "right") + open + "shot both.png\n" +
                  Click(cell_x(6) + 10, cell_y(6) + 10, "right") + open + "shot split.png\n");
  ASSERT_EQ(run.status, 0) << run.output;

  struct Expect {
    const char* shot;
    std::vector<std::pair<int, std::string>> labels;  // cell, label; every other cell plain
  };
  const Expect expects[] = {
      {"fresh.png", {{0, "FORE"}, {15, "BACK"}}},
      {"both.png", {{3, "F/B"}}},
      {"split.png", {{3, "FORE"}, {6, "BACK"}}},
  };
  for (const Expect& e : expects) {
    const e2e::Screen screen = session.Shot(e.shot);
    for (int k = 0; k < 16; ++k) {
      std::string label;
      for (const auto& [cell, text] : e.labels)
        if (cell == k) label = text;
      EXPECT_TRUE(Labelled(screen, cell_x(k), cell_y(k), label, cell_x(k), cell_y(k) + 24))
          << e.shot << " cell " << k;
    }
  }
}

// The colour of the first glyph pixel of `text` drawn at (x, y): the ink to read it with.
uint32_t InkOf(const e2e::Screen& screen, int x, int y, const std::string& text) {
  for (int dy = 0; dy < 8; ++dy)
    for (int dx = 0; dx < 8 * static_cast<int>(text.size()); ++dx)
      if (GlyphInk(text, dx, dy)) return screen.At(x + dx, y + dy);
  return kBlack;
}

// Text as a field shows it, in whatever colour the field's state gives it.
::testing::AssertionResult FieldShows(const e2e::Screen& screen, int x, int y,
                                      const std::string& text) {
  return e2e::ShowsText(screen, x, y, text, InkOf(screen, x, y, text));
}

// --- New, Open and Close reset the settings ---------------------------------------------------

// The Extra menu's item k, opened from the bar.
std::string ExtraItem(int k) { return Click(200, 4) + Click(220, 16 + 10 * k); }

// The marks column of the open Extra menu (items at y 12 + 10 k, the mark at x 208): true where
// item k's check mark is drawn.
bool Checked(const e2e::Screen& screen, int k) {
  for (int dy = 0; dy < 8; ++dy)
    for (int dx = 0; dx < 8; ++dx)
      if ((screen.At(208 + dx, 12 + 10 * k + dy) == kBlack) != GlyphInk("\xFB", dx, dy))
        return false;
  return true;
}

TEST(DrawingSettings, CloseAndNewBringBackTheSettingsOfAFreshPicture) {
  Session session;
  const e2e::RunResult bar = session.Run(kNew + "shot bar.png\n");
  ASSERT_EQ(bar.status, 0) << bar.output;
  const int colour_menu = MenuTitleX(session.Shot("bar.png"), " Colour");
  ASSERT_GE(colour_menu, 0);
  // 5 pt line, grid on, gradient at 90 degrees from 10 to 20, colours 6 and 7: then Close, and
  // New with 2 colours (its first colour box at (72, 122)).
  const std::string changes = ExtraItem(8) + "key alt+g\nwait 50\n" + "key alt+d\nwait 50\n" +
                              Click(70, 102) + "click 140 179\nkey ctrl+x\ntype 10\nwait 50\n" +
                              "click 140 199\nkey ctrl+x\ntype 20\nwait 50\nkey Enter\nwait 50\n" +
                              Click(colour_menu + 4, 4) + Click(colour_menu + 27, 12 + 99 + 10) +
                              Click(colour_menu + 4, 4) +
                              Click(colour_menu + 60, 12 + 99 + 10, "right");
  const std::string look = Click(200, 4) + "shot extra.png\n" + Click(1, 300) +
                           "key alt+d\nwait 50\nshot gradient.png\nkey Enter\nwait 50\n" +
                           Click(colour_menu + 4, 4) + "shot colours.png\n" + Click(1, 300);
  const e2e::RunResult run = session.Run(
      kNew + changes + Click(200, 4) + "shot changed.png\n" + Click(1, 300) +
      "key alt+d\nwait 50\nshot set.png\nkey Enter\nwait 50\n" +
      "key alt+z\nwait 50\nkey alt+n\nwait 50\n" + Click(76, 126) + "key Enter\nwait 200\n" + look);
  ASSERT_EQ(run.status, 0) << run.output;
  const e2e::Screen changed = session.Shot("changed.png");
  EXPECT_TRUE(Checked(changed, 2)) << "grid on";
  EXPECT_TRUE(Checked(changed, 8)) << "5 pt line";
  const e2e::Screen set = session.Shot("set.png");
  EXPECT_TRUE(FieldShows(set, 136, 178, "10"));
  EXPECT_TRUE(FieldShows(set, 136, 198, "20"));
  EXPECT_EQ(set.At(66, 88), set.At(66, 128)) << "0 degrees off";
  EXPECT_NE(set.At(66, 108), set.At(66, 128)) << "90 degrees on";
  const e2e::Screen extra = session.Shot("extra.png");
  for (int k = 0; k < 15; ++k) EXPECT_EQ(Checked(extra, k), k == 6) << "item " << k;
  const e2e::Screen gradient = session.Shot("gradient.png");
  // The limit fields (their paper left of the text) and the angle boxes.
  EXPECT_TRUE(FieldShows(gradient, 136, 178, "0")) << "minimum";
  EXPECT_TRUE(FieldShows(gradient, 136, 198, "256")) << "maximum";
  EXPECT_NE(gradient.At(66, 88), gradient.At(66, 108)) << "0 degrees checked, 90 not";
  EXPECT_EQ(gradient.At(66, 108), gradient.At(66, 128));
  // The Colour menu offers the two colours in one row, the first the foreground.
  const e2e::Screen colours = session.Shot("colours.png");
  EXPECT_TRUE(Labelled(colours, colour_menu + 17, 12, "FORE", colour_menu + 17, 36));
  EXPECT_TRUE(Labelled(colours, colour_menu + 50, 12, "BACK", colour_menu + 50, 36));
  EXPECT_EQ(colours.At(colour_menu + 30, 12 + 33 + 10), colours.At(colour_menu + 30, 300))
      << "no second row of cells: the picture shows there";
}

// --- The palette editor and palette files ----------------------------------------------------

// Extra, "Set palette"; its buttons on the row y 203: Ok, Cancel, Edit, Save, Load.
const std::string kSetPalette = Click(200, 4) + Click(220, 26) + "wait 50\n";
const std::string kPaletteOk = Click(88, 210);
const std::string kPaletteCancel = Click(144, 210);
const std::string kPaletteEdit = Click(208, 210);
const std::string kPaletteSave = Click(264, 210);
const std::string kPaletteLoad = Click(320, 210);
// Swatch i of the dialog at (64, 64): 33 pixels square from (80 + 36 (i mod 8), 104 + 36 (i div
// 8)).
int SwatchX(int i) { return 80 + 36 * (i % 8); }
int SwatchY(int i) { return 104 + 36 * (i / 8); }
std::string OnSwatch(int i, const char* button = "left") {
  return Click(SwatchX(i) + 16, SwatchY(i) + 16, button);
}
// The file selector's name field, a name typed and Ok.
std::string Choose(const std::string& name) {
  return "click 284 87\nwait 20\ntype " + name + "\nwait 50\nkey Enter\nwait 200\n";
}

// The 16 entries of a palette file's first CMAP as the display shows them (6 bits a channel).
std::vector<uint32_t> Shown(const std::vector<uint8_t>& file) {
  std::vector<uint32_t> colours;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* rgb = file.data() + 75 + 10 + 3 * i;
    colours.push_back(drivers_test::DacRounded(uint32_t{rgb[0]} << 16 | rgb[1] << 8 | rgb[2]));
  }
  return colours;
}
std::vector<uint32_t> Swatches(const e2e::Screen& screen) {
  std::vector<uint32_t> colours;
  for (int i = 0; i < 16; ++i) colours.push_back(screen.At(SwatchX(i) + 30, SwatchY(i) + 2));
  return colours;
}

// A file of 256 entries written by a few lines of Python, the way another program would.
bool WriteFullPalette(const std::string& path) {
  const std::string writer =
      "import struct,sys\n"
      "cmap=bytes((11*i+40)%256 for i in range(768))\n"
      "head=b'VORNRSRC'+b'256 colours'.ljust(65,b'\\0')+struct.pack('<H',1)\n"
      "open(sys.argv[1],'wb').write(head+b'CMAP'+struct.pack('<IH',0,768)+cmap)\n";
  return drivers_test::Run("python3 -c \"" + writer + "\" " + path) == 0;
}

TEST(PaletteEditor, SwatchesPickColoursAndTheSlidersShowAColourLiveUntilItIsSaved) {
  Session session;
  // Swatch 5 clicked with the left and then the right button; then 3 made the foreground and
  // its entry edited: the green thumb (at 0 for this colour) dragged to the end, held there.
  const std::string script = kNew + kSetPalette + "shot fresh.png\n" + OnSwatch(5) +
                             OnSwatch(5, "right") + "shot both.png\n" + OnSwatch(3) + kPaletteEdit +
                             "shot edit.png\n";
  const e2e::RunResult first = session.Run(script);
  ASSERT_EQ(first.status, 0) << first.output;
  const e2e::Screen edit = session.Shot("edit.png");
  // The green slider's thumb: its ink edge, then its light edge, somewhere along the track. It
  // is dragged until its left edge is at 273, its right edge on the track's end at 289.
  int thumb = -1;
  for (int x = 56; x < 290 && thumb < 0; ++x)
    if (edit.At(x, 90) == kBlack && edit.At(x + 1, 90) == 0xFFFFFF) thumb = x;
  ASSERT_GE(thumb, 0) << "no green thumb";
  const std::string drag = "move " + std::to_string(thumb + 8) + " 90\nwait 20\ndown\nwait 20\n" +
                           "move 200 90\nwait 20\nmove 281 90\nwait 20\nshot dragging.png\n" +
                           "up\nwait 50\n";
  const e2e::RunResult run =
      session.Run(script + drag + Click(56, 214) + "shot edited.png\n" + kPaletteSave +
                  Choose("PAL") + "shot saved.png\n" + kPaletteOk);
  ASSERT_EQ(run.status, 0) << run.output;

  const e2e::Screen fresh = session.Shot("fresh.png");
  const e2e::Screen both = session.Shot("both.png");
  for (int i = 0; i < 16; ++i) {
    const std::string want_fresh = i == 0 ? "FORE" : i == 15 ? "BACK" : "";
    EXPECT_TRUE(
        Labelled(fresh, SwatchX(i), SwatchY(i), want_fresh, SwatchX(i) + 1, SwatchY(i) + 24))
        << i;
    EXPECT_TRUE(Labelled(both, SwatchX(i), SwatchY(i), i == 5 ? "F/B" : "", SwatchX(i) + 1,
                         SwatchY(i) + 24))
        << i;
  }
  // While the button is still held the sample patch (below the blue slider) shows full green,
  // and the number beside the slider says so.
  const e2e::Screen dragging = session.Shot("dragging.png");
  EXPECT_EQ(dragging.At(170, 145) & 0x00FF00, 0x00FF00u);
  EXPECT_NE(dragging.At(170, 145), edit.At(170, 145));
  EXPECT_TRUE(e2e::ShowsText(dragging, 312, 86, "255"));

  const std::vector<uint8_t> saved = session.Bytes("PAL.CMP");
  ASSERT_EQ(saved.size(), 75u + 10u + 768u);
  EXPECT_EQ(saved[75 + 10 + 3 * 3 + 1], 255) << "colour 3's green";
  // The file holds what the swatches showed, and only colour 3 changed.
  EXPECT_EQ(Shown(saved), Swatches(session.Shot("saved.png")));
  const std::vector<uint32_t> before = Swatches(fresh);
  const std::vector<uint32_t> after = Shown(saved);
  for (int i = 0; i < 16; ++i) {
    if (i == 3) continue;
    EXPECT_EQ(after[i], before[i]) << i;
  }
  EXPECT_NE(after[3], before[3]);
}

TEST(PaletteEditor, LoadShowsTheFileCancelRestoresOkKeepsAndSaveGivesTheSameSixteen) {
  if (!drivers_test::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  Session session;
  ASSERT_TRUE(WriteFullPalette(session.File("OTHER.CMP")));
  const std::vector<uint32_t> other = Shown(session.Bytes("OTHER.CMP"));
  // First colour 0 (black) edited with the red slider's right arrow held, then cancelled.
  const std::string arrow_held =
      kPaletteEdit + "move 296 70\nwait 20\ndown\nwait 1000\nshot held.png\nup\nwait 50\n" +
      Click(112, 214);
  const e2e::RunResult run = session.Run(
      kNew + kSetPalette + "shot fresh.png\n" + arrow_held + "shot unedited.png\n" + kPaletteLoad +
      Choose("OTHER.CMP") + "shot loaded.png\n" + kPaletteCancel + kSetPalette +
      "shot cancelled.png\n" + kPaletteLoad + Choose("OTHER.CMP") + kPaletteOk + kSetPalette +
      "shot kept.png\n" + kPaletteSave + Choose("AGAIN.XYZ") + kPaletteCancel);
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<uint32_t> fresh = Swatches(session.Shot("fresh.png"));
  EXPECT_NE(fresh, other);
  const e2e::Screen held = session.Shot("held.png");
  EXPECT_EQ(fresh[0], kBlack);
  EXPECT_NE(held.At(170, 145) & 0xFF0000, 0u) << "red rises while the arrow is held";
  EXPECT_FALSE(e2e::ShowsText(held, 312, 66, "0  ")) << "the red number moved on";
  EXPECT_EQ(Swatches(session.Shot("unedited.png")), fresh) << "Cancel keeps the entry";
  EXPECT_EQ(Swatches(session.Shot("loaded.png")), other) << "shown at once";
  EXPECT_EQ(Swatches(session.Shot("cancelled.png")), fresh);
  EXPECT_EQ(Swatches(session.Shot("kept.png")), other);
  // Saved under the palette extension whatever was typed: the first 48 bytes of the other
  // program's file, the rest of the 768 zero.
  ASSERT_EQ(session.Listing(".CMP"), (std::vector<std::string>{"AGAIN.CMP", "OTHER.CMP"}));
  const std::vector<uint8_t> again = session.Bytes("AGAIN.CMP");
  const std::vector<uint8_t> original = session.Bytes("OTHER.CMP");
  ASSERT_EQ(again.size(), 853u);
  EXPECT_TRUE(std::equal(again.begin() + 85, again.begin() + 85 + 48, original.begin() + 85));
  EXPECT_TRUE(std::all_of(again.begin() + 85 + 48, again.end(), [](uint8_t b) { return b == 0; }));
}

TEST(PaletteEditor, BadFileAndFailedSaveKeepWhatTheUserHad) {
  Session session;
  const std::vector<uint8_t> junk(900, 'x');
  ASSERT_TRUE(e2e::WriteFile(session.File("JUNK.CMP"), junk));
  const e2e::RunResult first =
      session.Run(kNew + kSetPalette + kPaletteSave + Choose("KEEP") + kPaletteOk);
  ASSERT_EQ(first.status, 0) << first.output;
  const std::vector<uint8_t> kept = session.Bytes("KEEP.CMP");
  ASSERT_EQ(kept.size(), 853u);

  // Colour 7 edited and saved over KEEP.CMP: the question answered Ok.
  const std::string save_edited = kNew + kSetPalette + OnSwatch(7) + kPaletteEdit +
                                  "drag 60 70 300 70 left 30\nwait 50\n" + Click(56, 214) +
                                  kPaletteSave + Choose("KEEP") + "shot question.png\n";
  const std::string accept = "key Enter\nwait 100\n";
  const e2e::RunResult second =
      session.Run(kNew + kSetPalette + "shot before.png\n" + kPaletteLoad + Choose("JUNK.CMP") +
                  "shot junk.png\nkey Enter\nwait 50\nshot after.png\n" + kPaletteOk +
                  "key alt+z\nwait 50\n" + save_edited + "key Esc\nwait 50\n" + kPaletteOk);
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_TRUE(e2e::ShowsText(session.Shot("junk.png"), 104, 90, "Error reading file"));
  EXPECT_EQ(Swatches(session.Shot("after.png")), Swatches(session.Shot("before.png")));
  EXPECT_TRUE(e2e::ShowsText(session.Shot("question.png"), 104, 92, "Overwrite existing file?"));
  EXPECT_TRUE(e2e::ShowsText(session.Shot("question.png"), 104, 102, "KEEP.CMP"));
  EXPECT_EQ(session.Bytes("KEEP.CMP"), kept) << "declined";

  // On a disk that takes only 500 bytes of a file ("Error writing file" is Ok'd), then on one
  // that takes it all.
  const std::string save = save_edited + accept + "key Enter\nwait 50\n" + kPaletteOk;
  const e2e::RunResult full = session.Run(save, 500);
  ASSERT_EQ(full.status, 0) << full.output;
  EXPECT_EQ(session.Bytes("KEEP.CMP"), kept) << "the old file whole after the failed save";
  const e2e::RunResult roomy = session.Run(save);
  ASSERT_EQ(roomy.status, 0) << roomy.output;
  EXPECT_EQ(session.Bytes("KEEP.CMP").size(), 853u);
  EXPECT_NE(session.Bytes("KEEP.CMP"), kept) << "replaced";
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(session.File("")))
    if (entry.path().extension() != ".png" && entry.path().extension() != ".txt" &&
        entry.path().extension() != ".script")
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"JUNK.CMP", "KEEP.CMP"})) << "nothing left behind";
}

// --- The brush editor and brush set files ---------------------------------------------------

// Extra, "Set brush"; its buttons on the row y 179: Ok, Cancel, Load, Save.
const std::string kSetBrush = Click(200, 4) + Click(220, 156) + "wait 50\n";
const std::string kBrushOk = Click(80, 186);
const std::string kBrushCancel = Click(136, 186);
const std::string kBrushLoad = Click(196, 186);
const std::string kBrushSave = Click(244, 186);
// Icon i at (64 + 24 i, 80); the edit area's cell (c, r) at (64 + 4 c, 106 + 4 r).
int IconX(int i) { return 64 + 24 * i; }
constexpr int kIconY = 80;
std::string OnIcon(int i) { return Click(IconX(i) + 8, kIconY + 8); }
std::string Cell(int column, int row) {
  return std::to_string(64 + 4 * column + 2) + " " + std::to_string(106 + 4 * row + 2);
}

// The data of the first resource of `type` in a resource file's bytes; empty when none.
std::vector<uint8_t> FirstResource(const std::vector<uint8_t>& file, const char* type) {
  if (file.size() < 75) return {};
  const int count = file[73] | file[74] << 8;
  size_t at = 75;
  for (int i = 0; i < count && at + 10 <= file.size(); ++i) {
    const size_t length = file[at + 8] | file[at + 9] << 8;
    if (std::equal(type, type + 4, file.begin() + static_cast<long>(at)) &&
        at + 10 + length <= file.size())
      return {file.begin() + static_cast<long>(at + 10),
              file.begin() + static_cast<long>(at + 10 + length)};
    at += 10 + length;
  }
  return {};
}

// Icon i shows `shape`: selected, its set pixels white on black, otherwise black on white.
::testing::AssertionResult IconShows(const e2e::Screen& screen, int i, const uint8_t* shape,
                                     bool selected) {
  for (int row = 0; row < 16; ++row)
    for (int column = 0; column < 16; ++column) {
      const bool set = shape[4 + 2 * row + column / 8] & (0x80 >> (column % 8));
      const uint32_t want = set == selected ? 0xFFFFFF : kBlack;
      if (screen.At(IconX(i) + column, kIconY + row) != want)
        return ::testing::AssertionFailure() << "icon " << i << " pixel " << column << "," << row;
    }
  return ::testing::AssertionSuccess();
}

TEST(BrushEditor, EditedShapeSavedWithItsExtentReloadedByteForByteAndCancelKeepsTheSet) {
  std::vector<uint8_t> resource_file;
  ASSERT_TRUE(e2e::ReadFile(e2e::DistDir() + "/TSYE.RES", &resource_file));
  const std::vector<uint8_t> defaults = FirstResource(resource_file, "BRSH");
  ASSERT_EQ(defaults.size(), 288u);

  // Shape 5: every row cleared with the right button, then one pixel set at column 12, row 9.
  Session session;
  std::string edit = kNew + kSetBrush + "shot fresh.png\n" + OnIcon(5);
  for (int row = 0; row < 16; ++row)
    edit += "drag " + Cell(0, row) + " " + Cell(15, row) + " right 30\nwait 20\n";
  edit += "click " + Cell(12, 9) + "\nwait 20\nshot edited.png\n" + kBrushSave + Choose("SET") +
          kBrushOk + kSetBrush + "shot reopened.png\n" + kBrushCancel;
  const e2e::RunResult first = session.Run(edit);
  ASSERT_EQ(first.status, 0) << first.output;
  std::vector<uint8_t> expected = defaults;
  uint8_t* five = expected.data() + 36 * 5;
  std::fill(five, five + 36, 0);
  five[0] = 12;
  five[2] = 9;
  five[4 + 2 * 9 + 1] = 0x80 >> 4;
  const std::vector<uint8_t> saved = session.Bytes("SET.BRS");
  ASSERT_EQ(saved.size(), 75u + 10u + 288u);
  EXPECT_EQ(FirstResource(saved, "BRSH"), expected);
  const e2e::Screen fresh = session.Shot("fresh.png");
  for (int i = 0; i < 8; ++i)
    EXPECT_TRUE(IconShows(fresh, i, defaults.data() + 36 * i, i == 0)) << "brush 0 current";
  EXPECT_TRUE(IconShows(session.Shot("edited.png"), 5, five, true));
  EXPECT_TRUE(IconShows(session.Shot("reopened.png"), 5, five, true)) << "Ok made brush 5 current";
  // The edit area: the one pixel as a 4 x 4 ink square, the rest paper.
  const e2e::Screen edited = session.Shot("edited.png");
  for (int y = 106; y < 170; ++y)
    for (int x = 64; x < 128; ++x) {
      const bool ink = (x - 64) / 4 == 12 && (y - 106) / 4 == 9;
      ASSERT_EQ(edited.At(x, y), ink ? kBlack : 0xFFFFFF) << x << "," << y;
    }

  // Another program's set, extent words and all, loaded and saved again unchanged; then after
  // Load and after an edit, Cancel keeps the set the program had.
  std::vector<uint8_t> foreign(75 + 10 + 288, 0);
  std::copy_n(saved.begin(), 85, foreign.begin());
  for (int i = 0; i < 288; ++i) foreign[85 + i] = static_cast<uint8_t>(i * 37 + 11);
  ASSERT_TRUE(e2e::WriteFile(session.File("ODD.BRS"), foreign));
  const e2e::RunResult second = session.Run(
      kNew + kSetBrush + kBrushLoad + Choose("SET.BRS") + kBrushSave + Choose("AGAIN") +
      kBrushLoad + Choose("ODD.BRS") + "shot odd.png\n" + kBrushSave + Choose("ODDER") + "click " +
      Cell(3, 3) + "\nwait 20\n" + kBrushCancel + kSetBrush + "shot kept.png\n" + kBrushCancel);
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(session.Bytes("AGAIN.BRS"), saved);
  EXPECT_EQ(FirstResource(session.Bytes("ODDER.BRS"), "BRSH"),
            std::vector<uint8_t>(foreign.begin() + 85, foreign.end()));
  const e2e::Screen odd = session.Shot("odd.png");
  const e2e::Screen kept = session.Shot("kept.png");
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(IconShows(odd, i, foreign.data() + 85 + 36 * i, i == 0)) << "rebuilt";
    EXPECT_TRUE(IconShows(kept, i, defaults.data() + 36 * i, i == 0)) << "kept";
  }
}

TEST(BrushEditor, AFileWithoutABrushSetIsAnErrorAndChangesNothing) {
  Session session;
  std::vector<uint8_t> palette;
  // A palette file is a resource file, but holds no brush set.
  const e2e::RunResult first =
      session.Run(kNew + kSetPalette + kPaletteSave + Choose("PAL") + kPaletteOk);
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_TRUE(e2e::ReadFile(session.File("PAL.CMP"), &palette));
  ASSERT_TRUE(e2e::WriteFile(session.File("PAL.BRS"), palette));
  const e2e::RunResult run =
      session.Run(kNew + kSetBrush + "shot before.png\n" + kBrushLoad + Choose("PAL.BRS") +
                  "shot error.png\nkey Enter\nwait 50\nshot after.png\n" + kBrushOk);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(e2e::ShowsText(session.Shot("error.png"), 104, 90, "Error reading file"));
  const e2e::Screen before = session.Shot("before.png");
  const e2e::Screen after = session.Shot("after.png");
  for (int y = 56; y < 203; ++y)
    for (int x = 56; x < 305; ++x) ASSERT_EQ(after.At(x, y), before.At(x, y)) << x << "," << y;
}

}  // namespace
