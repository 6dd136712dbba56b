// New, Close and Quit inside the program's own modal loops, with played mouse and keys: the
// New dialog's sizes and colours, the canvas a new picture gets, the menu marks and colours of
// set-up and tear-down, and the questions that guard unsaved changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "desk/fixed_menus.h"
#include "documents/document.h"
#include "edit/clipboard.h"
#include "imagestore/image_store.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "platform/video_bios.h"
#include "shell/config_block.h"
#include "shell/program_state.h"
#include "tests/support/played_input.h"
#include "ui/interface_colours.h"
#include "ui/menu.h"

namespace {

// Played keys: the BIOS codes.
const char* const kEnter = "key 1C0D";
const char* const kEsc = "key 011B";
const char* const kCtrlX = "key 2D18";

// Ctrl+X goes first so that the digits replace the preset in the field instead of adding to it:
// Typed("33") gives three steps and a field of 33. Each key code is picked by c - '0' from a table
// of ten with no check, so the string must hold decimal digits only.
std::vector<std::string> Typed(const std::string& digits) {
  static const char* const kDigits[] = {"key 0B30", "key 0231", "key 0332", "key 0433", "key 0534",
                                        "key 0635", "key 0736", "key 0837", "key 0938", "key 0A39"};
  std::vector<std::string> steps = {kCtrlX};
  for (char c : digits) steps.push_back(kDigits[c - '0']);
  return steps;
}

std::vector<std::string> Click(int x, int y) {
  return {"move " + std::to_string(x) + " " + std::to_string(y), "down", "up"};
}

// The parts are flattened in the order given, which is the order they are played in; a field must
// be clicked before its digits are typed.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The New dialog: the width field takes keys at once; the height field and the colour
// buttons are clicked.
const std::vector<std::string> kHeightField = Click(160, 99);
// The buttons are 16 pixels apart, fewest colours first: index 0 at y 126 gives one plane, index 2
// at y 158 gives three.
std::vector<std::string> ColourButton(int index) { return Click(76, 126 + 16 * index); }

// Runs the document commands in this process against an emulated screen and the real menu bar. The
// state is global, so each test starts from SetUp's fresh machine and has to leave no document for
// the next one.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole block is copied before the lines below change two of its fields, and TearDown puts
    // it back last.
    saved_config_ = g_config;
    toolkit_test::PowerOnScreen();
    g_config.image_memory = 1;
    g_config.full_screen = 0;
    ChooseBackend(1, g_config.conventional_reserve_kb);
    InitMenuBar();
    // New and Close change the marks of these menus, and the tests read them back, so the bar has
    // to hold them before any document is made.
    for (Menu* menu : kFixedMenus) AddMenu(menu);
    g_running = 1;
  }
  void TearDown() override {
    // A failed ASSERT leaves a test early with its document still open. It is closed here while
    // the emulated machine still has power.
    if (g_document_open) TearDownDocument();
    ReleaseDocumentPicture();
    // Tests set this flag by hand, so it is cleared to keep it from reaching the next test.
    g_modified = 0;
    machine::PowerOff();
    g_config = saved_config_;
  }

 private:
  ConfigBlock saved_config_;
};

TEST_F(DocumentTest, NewDialogSizesAndColours) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    bool created;
    int width = 0, height = 0, planes = 0;
  };
  // Widths round up to a multiple of 8, so 33 becomes 40 and 32755 becomes 32760, one more than
  // the 32759 that is still allowed for a height. The tallest case is only 32 wide to keep it
  // small: 4 bytes x 4 planes x 32759 rows is about 512 KB, where a width of 640 would need 20
  // times that.
  const Case cases[] = {
      {"Enter takes the presets", {kEnter}, true, 640, 480, 4},
      {"a width of 33 becomes 40", Join({Typed("33"), {kEnter}}), true, 40, 480, 4},
      {"a width of 32755 becomes 32760: too wide", Join({Typed("32755"), {kEnter, kEnter}}), false},
      {"a height of 31 is too small", Join({kHeightField, Typed("31"), {kEnter, kEnter}}), false},
      {"a height of 32759 is the most", Join({Typed("32"), kHeightField, Typed("32759"), {kEnter}}),
       true, 32, 32759, 4},
      {"two colours", Join({ColourButton(0), {kEnter}}), true, 640, 480, 1},
      {"eight colours, the last click counts", Join({ColourButton(1), ColourButton(2), {kEnter}}),
       true, 640, 480, 3},
      {"Cancel (Esc)", {kEsc}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The input is queued first because NewDocument runs its own modal loop and returns only when
    // the dialog is over.
    toolkit_test::PlayInput(c.steps);
    EXPECT_EQ(NewDocument(), c.created);
    EXPECT_EQ(g_document_open != 0, c.created);
    if (!c.created) {
      EXPECT_EQ(DocumentPicture(), nullptr);
      continue;
    }
    ImageBuffer* picture = DocumentPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
    EXPECT_EQ(picture->planes, c.planes);
    EXPECT_STREQ(g_document.name, "") << "untitled";
    // The last row is looked at, 32758 in the tallest case, to show that the white fill reaches
    // the end of the picture.
    const uint8_t* row = RowAddress(picture, c.height - 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[0], 0xFF) << "filled white";
    EXPECT_EQ(g_modified, 0);
    // NewDocument refuses while a document is open, so each created one has to go before the next
    // case.
    TearDownDocument();
  }
}

TEST_F(DocumentTest, A640By480PictureGetsTheWindowedCanvasWithBothBars) {
  toolkit_test::PlayInput({kEnter});
  ASSERT_TRUE(NewDocument());
  EXPECT_EQ(g_canvas.visible_width, 536);
  EXPECT_EQ(g_canvas.visible_height, 448);
  // The area's right and bottom are inclusive: 88 + 536 - 1 = 623 and 16 + 448 - 1 = 463.
  const Rect area = CanvasDrawingArea();
  EXPECT_EQ(area.left, 88);
  EXPECT_EQ(area.top, 16);
  EXPECT_EQ(area.right, 623);
  EXPECT_EQ(area.bottom, 463);
  ASSERT_NE(CanvasHorizontalBar(), nullptr);
  ASSERT_NE(CanvasVerticalBar(), nullptr);
  // The horizontal bar counts steps of 8 pixels, (640 - 536) / 8 = 13, and the vertical bar single
  // rows, 480 - 448 = 32.
  EXPECT_EQ(g_canvas.horizontal_bar.maximum, 13);
  EXPECT_EQ(g_canvas.vertical_bar.maximum, 32);
  // The picture is on the screen: white is the brightest entry, 15.
  EXPECT_EQ(vga::PixelAt(88, 16), 15);
  EXPECT_EQ(vga::PixelAt(623, 463), 15);
}

TEST_F(DocumentTest, A320By200PictureHasNoScrollBars) {
  toolkit_test::PlayInput(Join({Typed("320"), kHeightField, Typed("200"), {kEnter}}));
  ASSERT_TRUE(NewDocument());
  EXPECT_EQ(g_canvas.visible_width, 320);
  EXPECT_EQ(g_canvas.visible_height, 200);
  EXPECT_EQ(CanvasHorizontalBar(), nullptr);
  EXPECT_EQ(CanvasVerticalBar(), nullptr);
  EXPECT_EQ(g_main_window.header.next, nullptr) << "nothing in the main window's chain";
  // Presses count up to 4 pixels outside the picture, whose columns run from 88 to 407: hence 84
  // and 411.
  const Rect press = CanvasPressArea();
  EXPECT_EQ(press.left, 84);
  EXPECT_EQ(press.right, 88 + 319 + 4);
  EXPECT_EQ(vga::PixelAt(88 + 320 + 8, 100), g_interface_colours[kLightShade]);
}

TEST_F(DocumentTest, SetUpAndTearDownMarksColoursAndPalette) {
  // A clipboard left from before goes with every new document and with its close.
  auto fill_clipboard = [] { SetClipboardPicture(AllocatePicture(16, 16, 2, 8, 4, 0)); };
  fill_clipboard();
  ASSERT_NE(ClipboardPicture(), nullptr);
  toolkit_test::PlayInput(Join({ColourButton(0), {kEnter}}));
  ASSERT_TRUE(NewDocument());
  EXPECT_EQ(ClipboardPicture(), nullptr) << "New discards the clipboard";
  // New has just emptied the clipboard, so it is filled again to give the close below something to
  // discard.
  fill_clipboard();
  // Without a palette in the resource file two colours are black and grey 128; then the
  // normalisation repeats them and sets the four greys.
  const uint8_t expected[16] = {0, 128, 0, 128, 0, 128, 0, 128, 0, 128, 0, 128, 64, 128, 182, 255};
  // The palette holds three bytes an entry, and the DAC keeps six bits of each, so 182 reads back
  // as 45. Comparing the first byte with the DAC's green works because every entry here is a grey.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(g_document.palette[3 * i], expected[i]) << "entry " << i;
    EXPECT_EQ(video_bios::DacRegister(i).green, expected[i] >> 2) << "entry " << i;
  }
  // White is entry 15, black 0, grey 128 is entry 1 (the first of its copies), 192 the 182
  // grey, 64 the 64 grey.
  const int16_t roles[5] = {15, 0, 1, 14, 12};
  for (int role = 0; role < 5; ++role) EXPECT_EQ(g_interface_colours[role], roles[role]);
  EXPECT_EQ(g_file_menu.items[kFileNew].mark, kMarkDisabled);
  EXPECT_EQ(g_file_menu.items[kFileOpen].mark, kMarkDisabled);
  for (int item : {kFileClose, kFileSave, kFileSaveAs, kFilePrint})
    EXPECT_EQ(g_file_menu.items[item].mark, kMarkEnabled) << item;
  // Of the line items just one is checked, the one after kExtraNoLine.
  for (int item = kExtraNoLine; item <= kExtraLastLine; ++item)
    EXPECT_EQ(g_extra_menu.items[item].mark,
              item == kExtraNoLine + 1 ? kMarkChecked : kMarkEnabled);
  EXPECT_EQ(g_extra_menu.items[kExtraFullScreen].mark, kMarkEnabled);

  TearDownDocument();
  EXPECT_FALSE(g_document_open);
  EXPECT_EQ(DocumentPicture(), nullptr);
  EXPECT_EQ(ClipboardPicture(), nullptr) << "Close discards the clipboard";
  EXPECT_EQ(g_main_window.header.next, nullptr);
  EXPECT_EQ(g_file_menu.items[kFileNew].mark, kMarkEnabled);
  EXPECT_EQ(g_file_menu.items[kFileOpen].mark, kMarkEnabled);
  for (int item : {kFileClose, kFileSave, kFileSaveAs, kFilePrint})
    EXPECT_EQ(g_file_menu.items[item].mark, kMarkDisabled) << item;
  for (int item = 0; item < static_cast<int>(g_edit_menu.count); ++item)
    EXPECT_EQ(g_edit_menu.items[item].mark, kMarkDisabled) << item;
  for (int item : {kExtraGradient, kExtraSetPalette, kExtraGrid, kExtraGridSetup, kExtraFullScreen,
                   kExtraSetBrush})
    EXPECT_EQ(g_extra_menu.items[item].mark, kMarkDisabled) << item;
  // With no document the palette is an even grey ramp, entry i being 16 x i: 8 is 128, 12 is 192
  // and 4 is 64. The brightest is 240, which the DAC holds as 60.
  const int16_t grey_roles[5] = {15, 0, 8, 12, 4};
  for (int role = 0; role < 5; ++role) EXPECT_EQ(g_interface_colours[role], grey_roles[role]);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(video_bios::DacRegister(i).red, (16 * i) >> 2);
  EXPECT_EQ(vga::PixelAt(320, 240), 8) << "the desktop in mid grey";
}

TEST_F(DocumentTest, CloseAsksAboutChangesAndCancelKeepsTheDocument) {
  // The save-changes question: Yes, No, Cancel along the bottom; Esc answers No.
  const std::vector<std::string> cancel = Click(160, 130);
  struct Case {
    const char* name;
    bool modified;
    std::vector<std::string> answer;
    bool closed;
  };
  const Case cases[] = {
      {"unmodified: no question", false, {}, true},
      {"Cancel keeps it open", true, cancel, false},
      {"Esc answers No and closes", true, {kEsc}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toolkit_test::PlayInput({kEnter});
    ASSERT_TRUE(NewDocument());
    // The flag is set directly in place of an edit; -1 is also the value that must survive a
    // Cancel.
    g_modified = c.modified ? -1 : 0;
    ImageBuffer* picture = DocumentPicture();
    toolkit_test::PlayInput(c.answer);
    EXPECT_EQ(CloseDocument(), c.closed);
    EXPECT_EQ(g_document_open == 0, c.closed);
    if (!c.closed) {
      EXPECT_EQ(DocumentPicture(), picture);
      EXPECT_EQ(g_modified, -1);
      // Cancel left the document open, and the next case's NewDocument would be refused.
      TearDownDocument();
    }
  }
}

TEST_F(DocumentTest, QuitAsksFirstAndOnlyOkOrAnAnswerEndsTheRun) {
  struct Case {
    const char* name;
    bool document, modified;
    std::vector<std::string> answer;
    bool ends;
  };
  // Esc has opposite results here: it cancels the plain Ok question, so the run goes on, but
  // answers No to the save-changes question, so the run ends.
  const Case cases[] = {
      {"no document, Ok", false, false, {kEnter}, true},
      {"no document, Cancel", false, false, {kEsc}, false},
      {"unmodified document, Cancel", true, false, {kEsc}, false},
      {"changes, No (Esc)", true, true, {kEsc}, true},
      {"changes, Cancel", true, true, Click(160, 130), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case that ends the run leaves this at 0, so it is set again for each one.
    g_running = 1;
    if (c.document) {
      toolkit_test::PlayInput({kEnter});
      ASSERT_TRUE(NewDocument());
      g_modified = c.modified ? -1 : 0;
    }
    toolkit_test::PlayInput(c.answer);
    EXPECT_EQ(QuitProgram(), c.ends);
    EXPECT_EQ(g_running == 0, c.ends);
    EXPECT_EQ(g_document_open != 0, c.document) << "Quit leaves the document as it is";
    if (g_document_open) TearDownDocument();
  }
}

TEST_F(DocumentTest, CommandsCheckTheirOwnPreconditions) {
  // No document is open and no input is played: the three commands have to return by themselves,
  // without a dialog.
  EXPECT_EQ(SaveDocument(), 0);
  EXPECT_FALSE(SaveDocumentAs());
  EXPECT_FALSE(CloseDocument());
  toolkit_test::PlayInput({kEnter});
  ASSERT_TRUE(NewDocument());
  ImageBuffer* picture = DocumentPicture();
  EXPECT_FALSE(NewDocument()) << "a hot key while a document is open";
  EXPECT_FALSE(OpenDocument());
  // The same pointer shows that the refused New and Open did not replace the picture.
  EXPECT_EQ(DocumentPicture(), picture);
}

}  // namespace
