// Monochrome pictures, the bevel decoder and the icon control, on the emulated screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "canvas/tool_palette.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/host_link.h"
#include "resources/resource_file.h"
#include "shell/resource_scan.h"
#include "tests/support/emulated_drive.h"
#include "tests/support/played_input.h"
#include "ui/icons.h"
#include "ui/interface_colours.h"

namespace {

using toolkit_test::PlayInput;
using toolkit_test::Snaps;

// Looks the colour up at the time of the call, so it follows SetInterfaceColours. The result is
// unsigned to compare directly with getpixel.
unsigned Role(InterfaceRole role) { return static_cast<unsigned>(g_interface_colours[role]); }

class IconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    toolkit_test::PowerOnScreen();
    // Icons are added to this window's control list, but their positions are screen coordinates:
    // an icon at (100, 100) has its first pixel there, not at an offset from (40, 40).
    ASSERT_EQ(OpenWindow(&window, {40, 40, 500, 300}, kDialogStyle), 1);
  }
  void TearDown() override {
    CloseWindow(&window);
    InstallHost(nullptr);
  }
  // Holds the left button down at (x, y) and waits until the mouse reports it.
  static void HoldAt(int x, int y) {
    // The button is still down on return. A test that needs a release has to play "up" itself.
    PlayInput({"move " + std::to_string(x) + " " + std::to_string(y), "down"});
    Point point;
    while (!PollMouse(&point)) {
    }
  }
  Window window;
};

TEST_F(IconTest, ArrowWithAnInkBorderGetsABevelInsideTheBorder) {
  struct Case {
    IconLook look;
    InterfaceRole highlight, shadow;
  };
  // Pressing swaps the two bevel colours: light falls on the top and left of a raised icon and on
  // the bottom and right of a pressed one.
  const Case cases[] = {{kRaisedLook, kPaper, kDarkShade}, {kPressedLook, kDarkShade, kPaper}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.look);
    IconControl icon;
    AddIcon(&window, &icon, 100, 100, kUpArrowPicture, c.look == kPressedLook, nullptr, kEnabled,
            0);
    auto at = [](int x, int y) { return getpixel(100 + x, 100 + y); };
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(at(i, 0), 0u) << "top border " << i;
      EXPECT_EQ(at(i, 15), 0u) << "bottom border " << i;
      EXPECT_EQ(at(0, i), 0u) << "left border " << i;
      EXPECT_EQ(at(15, i), 0u) << "right border " << i;
    }
    // The rows run over columns 1 to 14 and own all four corners of the bevel, so the top right
    // corner is highlight and the bottom left one shadow. The column checks below therefore cover
    // 2 to 13.
    for (int i = 1; i <= 14; ++i) {
      EXPECT_EQ(at(i, 1), Role(c.highlight)) << "inner top row " << i;
      EXPECT_EQ(at(i, 14), Role(c.shadow)) << "inner bottom row " << i;
    }
    for (int i = 2; i <= 13; ++i) {
      EXPECT_EQ(at(1, i), Role(c.highlight)) << "inner left column " << i;
      EXPECT_EQ(at(14, i), Role(c.shadow)) << "inner right column " << i;
    }
    EXPECT_EQ(at(3, 3), Role(kLightShade)) << "the face";
    EXPECT_EQ(at(7, 4), 0u) << "the triangle's tip";
    EXPECT_EQ(at(4, 10), 0u) << "the triangle's base";
    EXPECT_EQ(at(3, 10), Role(kLightShade));
    // The icon lives for one pass of the loop while the window lives on, so it is taken off the
    // control list before the next pass adds another.
    window.header.next = nullptr;
  }
}

TEST_F(IconTest, BorderlessIconShowsTheDiagonalCorners) {
  IconControl icon;
  // Without an ink border the bevel starts at the picture's edge and is two pixels thick.
  // Highlight and shadow meet on a diagonal: row 0 is highlight up to column 31 and row 1 up to
  // column 30.
  AddIcon(&window, &icon, 200, 100, kAlertPicture, 0, nullptr, kDisabled, 0);
  EXPECT_EQ(icon.rect.right, 232);
  EXPECT_EQ(icon.rect.bottom, 132);
  auto at = [](int x, int y) { return getpixel(200 + x, 100 + y); };
  EXPECT_EQ(at(0, 0), Role(kPaper));
  EXPECT_EQ(at(31, 0), Role(kPaper));
  EXPECT_EQ(at(31, 1), Role(kDarkShade)) << "top right, second row";
  EXPECT_EQ(at(30, 1), Role(kPaper));
  EXPECT_EQ(at(0, 30), Role(kPaper)) << "bottom left, second row from the bottom";
  EXPECT_EQ(at(1, 30), Role(kDarkShade));
  EXPECT_EQ(at(0, 31), Role(kDarkShade));
  EXPECT_EQ(at(1, 2), Role(kPaper));
  EXPECT_EQ(at(30, 2), Role(kDarkShade));
  // The leftmost pixel is the highest of the 32 bits. 18h sets bits 4 and 3, which are columns 31
  // - 4 = 27 and 28.
  EXPECT_EQ(at(27, 7), 0u) << "an ink pixel of the symbol (row 7 is 00000018h)";
}

TEST_F(IconTest, NewInterfaceColoursChangeTheBevelButNotThePicture) {
  // A 4-byte header and 16 rows of 2 bytes. The copy is compared at the end to show that drawing
  // leaves the source picture unchanged.
  std::vector<uint8_t> stored(kUpArrowPicture, kUpArrowPicture + 4 + 32);
  SetInterfaceColours(1, 2, 5, 6, 9);
  IconControl icon;
  AddIcon(&window, &icon, 100, 100, kUpArrowPicture, 0, nullptr, kEnabled, 0);
  // With paper 1, light shade 6 and dark shade 9, these points are the highlight, the face and the
  // shadow. The ink role is 2, yet the border below stays 0.
  EXPECT_EQ(getpixel(101, 101), 1u);
  EXPECT_EQ(getpixel(103, 103), 6u);
  EXPECT_EQ(getpixel(114, 114), 9u);
  EXPECT_EQ(getpixel(100, 100), 0u) << "ink is colour 0, not the ink role";
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), kUpArrowPicture));
}

TEST_F(IconTest, IconFromAnIconResourceLooksLikeTheBuiltInPicture) {
  CloseWindow(&window);  // the machine starts again with the drive
  e2e::EmulatedDrive drive;
  toolkit_test::PowerOnScreen();
  ASSERT_EQ(OpenWindow(&window, {40, 40, 500, 300}, kDialogStyle), 1);
  // Stored as the resource file keeps it: the header, then the rows with 1 = face.
  std::vector<uint8_t> stored(kRightArrowPicture, kRightArrowPicture + 4 + 32);
  // The loop starts at 4 to leave the header as it is. Stored rows are the complement of the
  // built-in ones, so the two icons match only if loading turns the bits back.
  for (size_t i = 4; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(~stored[i]);
  ASSERT_NE(resources::CreateResourceFile("D:\\ICONS.RES", "icons"), 0);
  resources::ResourceHandle file = resources::OpenResourceFile("D:\\ICONS.RES");
  ASSERT_NE(file, 0);
  ASSERT_NE(
      resources::AddResource(file, "ICON", 0, static_cast<uint16_t>(stored.size()), stored.data()),
      0);
  ScanResources(file);
  resources::CloseResourceFile(file);
  // The resource was added with number 0 and is expected in slot 0.
  ASSERT_NE(g_tool_icons[0], nullptr);

  IconControl loaded, built_in;
  AddIcon(&window, &loaded, 100, 100, g_tool_icons[0], 0, nullptr, kEnabled, 0);
  AddIcon(&window, &built_in, 200, 100, kRightArrowPicture, 0, nullptr, kEnabled, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(getpixel(100 + x, 100 + y), getpixel(200 + x, 100 + y)) << x << "," << y;
  // The slot is global and outlasts the test, so the picture is freed and the pointer cleared,
  // leaving no pointer to freed memory for later tests.
  farheap::Free(g_tool_icons[0]);
  g_tool_icons[0] = nullptr;
}

TEST_F(IconTest, PlainPictureIsInvertedUnlessSelectedAndEnabled) {
  struct Case {
    uint8_t selected;
    int16_t state;
    bool inverted;
  };
  // Only a selected and enabled icon shows its 1 bits in 15 and its 0 bits in 0. The other three
  // combinations exchange the two colours.
  const Case cases[] = {
      {0xFF, kEnabled, false}, {0, kEnabled, true}, {0xFF, kDisabled, true}, {0, kDisabled, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.selected} << " " << c.state);
    IconControl icon;
    // The last argument chooses the kind of icon: 1 draws the picture plain, 0 gives it a bevel.
    AddIcon(&window, &icon, 100, 100, kCheckMarkPicture, c.selected, nullptr, c.state, 1);
    // (0, 0) is a 1 bit, (9, 2) a 0 bit of the check mark.
    EXPECT_EQ(getpixel(100, 100), c.inverted ? 0u : 15u);
    EXPECT_EQ(getpixel(109, 102), c.inverted ? 15u : 0u);
    window.header.next = nullptr;
  }
}

TEST_F(IconTest, ShadedPictureAndTheImageLimit) {
  SetInterfaceColours(15, 0, 7, 10, 3);
  uint8_t* image = MonoToShadedImage(kCheckMarkPicture);
  ASSERT_NE(image, nullptr);
  putimage(100, 100, image, COPY_PUT);
  // putimage has copied the pixels to the screen, so the image can go before they are checked.
  farheap::Free(image);
  EXPECT_EQ(getpixel(100, 100), 10u) << "1 bits in the light shade";
  EXPECT_EQ(getpixel(109, 102), 0u) << "0 bits in colour 0";

  // 2000 x 100 pixels need more than a 64 KB image.
  const uint8_t huge[4] = {0xCF, 0x07, 0x63, 0x00};
  // The header holds width and height less one, low byte first: 07CFh = 1999 and 0063h = 99. At 4
  // bits a pixel that is 1000 bytes a row and 100,000 in all, over 65,536. The array has no rows
  // after the header, so the size must be refused before any are read.
  EXPECT_EQ(MonoToImage(huge), nullptr);
  EXPECT_EQ(IconToImage(huge, kRaisedLook), nullptr);

  // With no capacity left the image cannot be allocated. AddIcon must then beep and draw nothing.
  farheap::SetCapacityKb(0);
  std::vector<uint8_t> before = toolkit_test::Screen();
  IconControl icon;
  AddIcon(&window, &icon, 100, 100, kUpArrowPicture, 0, nullptr, kEnabled, 0);
  EXPECT_EQ(toolkit_test::Beeps(), 1) << "no memory for the image";
  EXPECT_TRUE(toolkit_test::Screen() == before);
}

// A callback without arguments has nowhere else to count, so the test sets this to 0 before it
// starts.
int clicks = 0;
void CountClick() { ++clicks; }

TEST_F(IconTest, ClickIconShowsFeedbackWhileHeldThenCallsBack) {
  clicks = 0;
  IconControl plain, bevelled, disabled;
  AddIcon(&window, &plain, 100, 100, kCheckMarkPicture, 0, CountClick, kEnabled, 1);
  AddIcon(&window, &bevelled, 200, 100, kUpArrowPicture, 0, CountClick, kEnabled, 0);
  AddIcon(&window, &disabled, 300, 100, kUpArrowPicture, 0, CountClick, kDisabled, 0);
  std::vector<uint8_t> before = toolkit_test::Screen();

  HoldAt(104, 104);
  // Queued before ClickIcon, which keeps control while the button is held. The snapshot is taken
  // during the hold, and "up" then lets the call finish.
  PlayInput({"nop", "snap", "up"});
  ClickIcon(FindIcon(&window, {104, 104}));
  HoldAt(204, 104);
  PlayInput({"nop", "snap", "up"});
  ClickIcon(FindIcon(&window, {204, 104}));
  ASSERT_EQ(Snaps().size(), 2u);
  // Snapshots hold 640 pixels a row, so (x, y) is at y * 640 + x. The unselected picture shows
  // this 1 bit as 0, and inverting gives 15.
  EXPECT_EQ(Snaps()[0][100 * 640 + 100], 15u) << "the plain icon's rectangle inverted";
  // Inverting a colour c gives 15 - c. Here the light shade is inverted, so the right and bottom
  // edges of the rectangle take part.
  EXPECT_EQ(Snaps()[0][110 * 640 + 110], 15u - Role(kLightShade)) << "inclusive of its corner";
  EXPECT_EQ(Snaps()[1][101 * 640 + 201], Role(kDarkShade)) << "the bevelled icon pressed";
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(toolkit_test::Screen() == before) << "both back in the unselected look";

  HoldAt(304, 104);
  EXPECT_EQ(FindIcon(&window, {304, 104}), nullptr);
  // FindIcon does not return a disabled icon, so it is passed in directly to show that ClickIcon
  // refuses it too.
  ClickIcon(&disabled.header);
  HoldAt(150, 150);
  ClickIcon(&plain.header);  // the pointer is elsewhere
  ClickIcon(nullptr);
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(toolkit_test::Screen() == before);
}

}  // namespace
