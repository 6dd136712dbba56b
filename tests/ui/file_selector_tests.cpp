// The file selector on the emulated screen, over a temporary folder mapped as drive D:, with a
// host that plays the user's clicks and keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/host_link.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/vga.h"
#include "resources/format_modules.h"
#include "resources/resource_file.h"
#include "tests/support/emulated_drive.h"
#include "tests/support/played_input.h"
#include "ui/file_selector.h"
#include "ui/input.h"
#include "ui/interface_colours.h"
#include "ui/window.h"

namespace {

// The user: input at given times (tests/support/played_input.h).
toolkit_test::TimedHost& host = toolkit_test::Timed();

// A key word holds the scan code in its high byte and the character in its low byte, so Enter is
// 1Ch with 13 and Esc is 01h with 27.
constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B;

// The selector at (48, 48): list rows from y = 80 + 10 row, the name field at (229, 80), the
// scroll bar's track at x = 186..201 below y = 95, Ok at (216, 203).
Point Row(int row) { return {80, static_cast<int16_t>(85 + 10 * row)}; }
constexpr Point kNameField = {240, 86};
constexpr Point kTrack = {193, 150};
// The drive error box's drop shadow, right of its inner rectangle (64, 56)-(288, 120).
constexpr Point kErrorBoxShadow = {291, 100};
constexpr Point kErrorBoxOk = {240, 100};

// Each test queues its input in `host.inputs` first and then calls the selector, which runs until
// the played input closes it. Input must therefore end in something that closes the selector, such
// as Esc, Enter on Ok or a second click on a file.
class FileSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `host` is a reference, so this assignment overwrites the shared object that Timed() returns.
    // It drops the inputs and the `on_poll` callback of the test before, whose captured locals no
    // longer exist.
    host = toolkit_test::TimedHost{};
    InstallHost(toolkit_test::TimedHostOps());
    drive = std::make_unique<e2e::EmulatedDrive>();
    ResetMouse();
    SetKeyFilter(nullptr);
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    // The order is paper, ink, mid, light and dark shade. The pixel checks below rely on these
    // numbers: 15 for paper, 0 for ink and 7 for the mid grey.
    SetInterfaceColours(15, 0, 7, 12, 3);
  }
  void TearDown() override {
    closegraph();
    drive.reset();
    InstallHost(nullptr);
    // The format list outlives a test. Left filled, it would break the check that
    // PictureFileFilter refuses PIC.PCX while no format is installed.
    ClearFormats();
  }

 public:
  void Touch(const std::string& file) { std::ofstream(drive->HostFile(file)) << "x"; }
  // Missing parents are created too, so "SUB/INNER" also makes SUB, and an existing folder is no
  // error. Touch creates no folders, so Folder has to come first for a file in a subfolder.
  void Folder(const std::string& folder) {
    std::filesystem::create_directories(drive->HostFile(folder));
  }

  // Copies the fixed-width items into strings and frees the block, so tests can compare whole
  // lists. Item i starts at byte kSelectorItemBytes * i and ends at its NUL.
  std::vector<std::string> Listing(const char* listed_path, const char* drives,
                                   FileFilter filter = nullptr) {
    // Starting at -1 shows whether ListDirectory stores a count: a null result that left -1 here
    // would fail the check that null and zero items go together.
    int16_t count = -1;
    char* items = ListDirectory(listed_path, &count, drives, filter);
    std::vector<std::string> listed;
    for (int i = 0; i < count; ++i) listed.push_back(items + kSelectorItemBytes * i);
    farheap::Free(items);
    EXPECT_EQ(items == nullptr, count == 0);
    return listed;
  }

  // A press at `at` and its release 10 ticks later. The input helpers are public because a test
  // body is a derived class, and the lambdas that play the name cases reach them through a
  // FileSelectorTest pointer, which protected access would not allow.
  void Click(uint64_t at, Point p) {
    host.inputs.push_back({at, p.x, p.y, 1, 0});
    host.inputs.push_back({at + 10, p.x, p.y, 0, 0});
  }
  void Key(uint64_t at, uint16_t key) { host.inputs.push_back({at, 0, 0, 0, key}); }

  // Runs the selector at (48, 48), the position that Row and the pixel constants above are worked
  // out for. It uses the fixture's `path` and `name`, which the selector changes in place.
  uint8_t Select(const char* drives = "") {
    return SelectFile(path, name, 48, 48, drives, nullptr);
  }

  std::unique_ptr<e2e::EmulatedDrive> drive;
  char path[kSelectorPathBytes] = "D:\\*.*";
  // The old text makes it visible that the selector empties the name when nothing is chosen.
  char name[kSelectorNameBytes] = "stale";
};

TEST_F(FileSelectorTest, ListsFilesThenDrivesThenDirectoriesInByteOrder) {
  // The files are created out of order, so the expected order has to come from sorting. Plain byte
  // order also groups the kinds: "[" (5Bh) follows the capital letters and "\" (5Ch) follows "[",
  // which puts drives after files and directories last.
  for (const char* file : {"B.PCX", "A1.PCX", "1.PCX", "X.TXT", "NOEXT"}) Touch(file);
  for (const char* folder : {"SUB", "OLD.DIR", "SUB/INNER"}) Folder(folder);
  EXPECT_EQ(Listing("D:\\*.PCX", "CA"),
            (std::vector<std::string>{"1.PCX", "A1.PCX", "B.PCX", "[ A ]", "[ C ]", "\\SUB"}))
      << "OLD.DIR has an extension and is not found with *.";
  EXPECT_EQ(Listing("D:\\SUB\\*.*", ""), (std::vector<std::string>{"\\..", "\\INNER"}));
  EXPECT_EQ(Listing("D:\\*.PCX", "", [](const char* n) { return n[0] != 'B'; }),
            (std::vector<std::string>{"1.PCX", "A1.PCX", "\\SUB"}));
  EXPECT_EQ(Listing("D:\\SUB\\INNER\\*.*", ""), (std::vector<std::string>{"\\.."}));
  // No file matches *.GIF, yet \SUB is listed: directories do not depend on the pattern's
  // extension.
  EXPECT_EQ(Listing("D:\\*.GIF", ""), (std::vector<std::string>{"\\SUB"}));
  EXPECT_TRUE(Listing("D:\\NONE\\*.*", "").empty()) << "nothing at all: no items";
}

TEST_F(FileSelectorTest, ListingStaysWithinItsItemsForLongNamesAndMissingPaths) {
  // Eight characters, a dot and three more make 12, the longest name in the 8.3 form.
  Touch("ABCDEFGH.PCX");
  EXPECT_EQ(Listing("D:\\*.*", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123")[0], "ABCDEFGH.PCX");
  EXPECT_EQ(Listing("D:\\*.*", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123").size(), 1u + 26u)
      << "at most 26 drive letters";
  // 3 + 120 + 4 = 127 characters, more than the 80 bytes of a selector path. The drive item must
  // still be listed although the directory cannot be searched.
  std::string deep = "D:\\" + std::string(120, 'A') + "\\*.*";
  EXPECT_EQ(Listing(deep.c_str(), "C"), (std::vector<std::string>{"[ C ]"}));
}

TEST_F(FileSelectorTest, PictureFilterAcceptsTheExtensionsOfInstalledFormats) {
  EXPECT_FALSE(PictureFileFilter("PIC.PCX")) << "no format installed";
  // A format module's entry: magic, then the header with the extension at offset 46.
  ASSERT_EQ(resources::CreateResourceFile("D:\\F.RES", "formats"), 1);
  resources::ResourceHandle handle = resources::OpenResourceFile("D:\\F.RES");
  // Zero-filled, so header fields the test does not set are 0. The extension lands at byte 8 + 46
  // = 54 of the resource.
  std::vector<uint8_t> module(8 + kModuleHeaderSize, 0);
  std::memcpy(module.data(), "VORNIFMT", 8);
  std::memcpy(module.data() + 8 + 46, "PCX", 3);
  ASSERT_EQ(resources::AddResource(handle, "IFMT", 0, static_cast<uint16_t>(module.size()),
                                   module.data()),
            1);
  resources::ResourceEntry entry;
  ASSERT_EQ(resources::FindResource(handle, "IFMT", 0, &entry), 1);
  // The format is registered while the resource file is still open, since the call takes its
  // handle.
  RegisterFormat(entry, handle);
  resources::CloseResourceFile(handle);
  ASSERT_EQ(FormatCount(), 1);

  struct Case {
    const char* name;
    bool accepted;
  };
  // PIC.PC shows that part of an extension is not enough, and PCX that a dot is required. A.B.PCX
  // is refused although it ends in .PCX, while .PCX passes with nothing before the dot.
  for (Case c : {Case{"PIC.PCX", true}, Case{"PIC.GIF", false}, Case{"PIC.PC", false},
                 Case{"PCX", false}, Case{"A.B.PCX", false}, Case{".PCX", true}}) {
    EXPECT_EQ(PictureFileFilter(c.name), c.accepted) << c.name;
  }
  Touch("A.PCX");
  Touch("B.GIF");
  EXPECT_EQ(Listing("D:\\*.*", "", PictureFileFilter), (std::vector<std::string>{"A.PCX"}));
}

TEST_F(FileSelectorTest, NameFilterUpperCasesLettersAndRefusesPathCharacters) {
  struct Case {
    uint16_t key, expected;
  };
  // A result of 0 means the key is refused. 4B00h is a key without a character, its low byte being
  // 0, and E9h lies above the ASCII range.
  for (Case c :
       {Case{'a', 'A'}, Case{'Z', 'Z'}, Case{'7', '7'}, Case{'.', '.'}, Case{'*', 0}, Case{'?', 0},
        Case{'\\', 0}, Case{':', 0}, Case{' ', 0}, Case{0x4B00, 0}, Case{0xE9, 0}})
    EXPECT_EQ(FileNameFilter(c.key), c.expected) << c.key;
}

TEST_F(FileSelectorTest, UnmappedDriveFailsWithoutChangingTheDirectory) {
  Folder("WORK");
  ASSERT_TRUE(dos::ChangeDirectory("D:\\WORK"));
  char before[80], after[80];
  ASSERT_TRUE(dos::GetCwd(before, sizeof before));
  // Drives count from 0 for A:, so 0 is the unmapped A: and 3 is the mapped D:. The values -1 and
  // 26 further down are the nearest ones outside A: to Z:.
  EXPECT_TRUE(DriveFails(0));
  ASSERT_TRUE(dos::GetCwd(after, sizeof after));
  EXPECT_STREQ(after, before);
  EXPECT_FALSE(DriveFails(3)) << "D: is ready; whether TEMP.DAT exists does not matter";
  // Asking whether the drive is ready must not leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(drive->HostFile("TEMP.DAT")));
  EXPECT_TRUE(DriveFails(-1));
  EXPECT_TRUE(DriveFails(26));
}

TEST_F(FileSelectorTest, ScrollBarIsEnabledFromFifteenItems) {
  struct Case {
    int files;
    bool enabled;
  };
  // The list shows 14 rows. 12 files with \.. and [ A ] make 14 items, which fit; 13 files make
  // 15, one too many.
  for (Case c : {Case{12, false}, Case{13, true}}) {
    SCOPED_TRACE(c.files);
    std::filesystem::remove_all(drive->dir.path + "/F");
    Folder("F");
    for (int i = 0; i < c.files; ++i) Touch("F/" + std::to_string(10 + i) + ".PCX");
    // Twelve or thirteen files, the parent and the drive letter: 14 or 15 items.
    std::strcpy(path, "D:\\F\\*.*");
    // The previous pass has moved the clock on, and input times count from the start of the clock,
    // so each pass needs a new host.
    host = toolkit_test::TimedHost{};
    int track = -1;
    // Overwritten at each poll, so the value left is the one from the last poll before the
    // selector closed. If there was no poll, -1 remains and matches neither colour.
    host.on_poll = [&] { track = vga::PixelAt(kTrack.x, kTrack.y); };
    Key(200, kEsc);
    EXPECT_EQ(Select("A"), 0);
    EXPECT_EQ(track, c.enabled ? 7 : 15) << "mid grey when enabled, paper when disabled";
  }
}

TEST_F(FileSelectorTest, DirectoryItemsNeedTwoClicksAndTheParentCutsTheLastComponent) {
  Folder("A/B");
  std::strcpy(path, "D:\\A\\B\\*.PCX");
  // In D:\A\B the only item is \..; the first click selects it, the second moves up. In D:\A
  // the items are \.. and \B.
  Click(100, Row(0));
  std::string after_one_click;
  // Looks between the clicks: the first is released at 110 and the second begins at 200. By 180
  // the name shows the selected item while the path is unchanged.
  host.on_poll = [&] {
    if (host.clock == 180) after_one_click = std::string(path) + "|" + name;
  };
  Click(200, Row(0));
  Key(400, kEsc);
  EXPECT_EQ(Select(), 0);
  EXPECT_EQ(after_one_click, "D:\\A\\B\\*.PCX|\\..");
  EXPECT_STREQ(path, "D:\\A\\*.PCX");
  EXPECT_STREQ(name, "") << "Cancel empties the name";

  // From D:\A: \B twice goes down again; \.. twice goes to the root, where \.. is not listed.
  host = toolkit_test::TimedHost{};
  // In D:\A the parent sorts first, because "." comes before "B", so \B is in row 1.
  Click(100, Row(1));
  Click(200, Row(1));
  Key(400, kEsc);
  Select();
  EXPECT_STREQ(path, "D:\\A\\B\\*.PCX");
  host = toolkit_test::TimedHost{};
  std::strcpy(path, "D:\\A\\*.PCX");
  Click(100, Row(0));
  Click(200, Row(0));
  Key(400, kEsc);
  Select();
  EXPECT_STREQ(path, "D:\\*.PCX");
}

TEST_F(FileSelectorTest, AMoveWhosePathWouldNotFitIsRefused) {
  // A 63-character directory with a subdirectory: moving down would make an 80-character path.
  std::string directory, host_directory;
  // Seven components of 9 characters make 63. With "D:" and "\*.PCX" the start is 2 + 63 + 6 = 71
  // characters; one more component makes 80, which leaves no room for the NUL in the 80-byte path.
  for (int i = 0; i < 7; ++i) {
    directory += "\\ABCDEFGH";
    host_directory += "ABCDEFGH/";
  }
  Folder(host_directory + "ABCDEFGH");
  std::string start = "D:" + directory + "\\*.PCX";
  ASSERT_EQ(start.size(), 71u);
  std::strcpy(path, start.c_str());
  Click(100, Row(1));  // \.. then \ABCDEFGH
  Click(200, Row(1));
  Key(400, kEsc);
  Select();
  EXPECT_EQ(std::string(path), start);
}

TEST_F(FileSelectorTest, ThousandsOfEntriesScrollToTheirEnd) {
  Folder("MANY");
  for (int i = 0; i < 3000; ++i) {
    char file[16];
    // The leading zeros make byte order equal to number order, so item 2999 is F2999.PCX. Item
    // 3000 is [ A ] and item 3001 is the parent.
    std::snprintf(file, sizeof file, "MANY/F%04d.PCX", i);
    Touch(file);
  }
  std::vector<std::string> listed = Listing("D:\\MANY\\*.*", "A");
  ASSERT_EQ(listed.size(), 3002u);
  EXPECT_EQ(listed[0], "F0000.PCX");
  EXPECT_EQ(listed[2999], "F2999.PCX");
  EXPECT_EQ(listed[3001], "\\..");

  // Dragging the thumb to the track's end shows the last 14 items; the bottom row is \..
  std::strcpy(path, "D:\\MANY\\*.*");
  host.inputs.push_back({100, kTrack.x, 104, 1, 0});
  // `y` serves as both time and position: the held pointer moves down one pixel per tick, from 105
  // at tick 105 to 208 at tick 208.
  for (int16_t y = 105; y < 209; ++y)
    host.inputs.push_back({static_cast<uint64_t>(y), kTrack.x, y, 1, 0});
  host.inputs.push_back({300, kTrack.x, 208, 0, 0});
  Click(400, Row(13));
  std::string clicked;
  // The name is read at 500, after the click at 400 and before Esc at 600, because Cancel empties
  // it.
  host.on_poll = [&] {
    if (host.clock == 500) clicked = name;
  };
  Key(600, kEsc);
  EXPECT_EQ(SelectFile(path, name, 48, 48, "A", nullptr), 0);
  EXPECT_EQ(clicked, "\\..");
}

TEST_F(FileSelectorTest, PathWithoutANulInItsEightyBytesIsNeitherListedNorOverrun) {
  // Two char arrays in one struct lie next to each other, so a write past the 80 bytes of `path`
  // would change `guard`.
  struct {
    char path[kSelectorPathBytes];
    char guard[4];
  } caller;
  std::memset(caller.path, 'A', sizeof caller.path);
  std::memcpy(caller.guard, "GRD", 4);
  EXPECT_EQ(Listing(caller.path, "D"), (std::vector<std::string>{"[ D ]"}));
  // Choosing D: would make "D:\" and the 80 characters: refused, the text stays as it was.
  Click(100, Row(0));
  Click(200, Row(0));
  Key(400, kEsc);
  EXPECT_EQ(SelectFile(caller.path, name, 48, 48, "D", nullptr), 0);
  // The length is given because the array has no NUL to stop at.
  EXPECT_EQ(std::string(caller.path, sizeof caller.path), std::string(80, 'A'));
  EXPECT_STREQ(caller.guard, "GRD");
}

TEST_F(FileSelectorTest, UnreadyDriveShowsTheErrorBoxAndKeepsThePath) {
  Touch("PIC.PCX");
  std::strcpy(path, "D:\\*.PCX");
  // Items: PIC.PCX, [ A ]. Drive A: has no mapping, so it is not ready.
  bool box_shown = false;
  // The result is kept once true, since the box is closed again before the selector returns.
  host.on_poll = [&] { box_shown |= vga::PixelAt(kErrorBoxShadow.x, kErrorBoxShadow.y) == 0; };
  Click(100, Row(1));
  Click(200, Row(1));
  // While the error box is open it takes this click on its Ok, so that Esc at 600 reaches the
  // selector underneath.
  Click(400, kErrorBoxOk);
  Key(600, kEsc);
  EXPECT_EQ(Select("A"), 0);
  EXPECT_TRUE(box_shown);
  EXPECT_STREQ(path, "D:\\*.PCX");
  EXPECT_EQ(dos::CurrentDrive(), 3);
}

TEST_F(FileSelectorTest, NamesComeFromTwoClicksOrTypingAndAreUpperCase) {
  Touch("PIC.PCX");
  struct Case {
    const char* name;
    std::function<void(FileSelectorTest*)> play;
    const char* expected;
  };
  const Case cases[] = {
      {"typed after clicking the field",
       [](FileSelectorTest* t) {
         t->Click(100, kNameField);
         uint64_t at = 200;
         for (char c : std::string("pic*\\:.pcx")) t->Key(at += 10, static_cast<uint16_t>(c));
         t->Key(at + 50, kEnter);
       },
       "PIC.PCX"},
      {"typed before clicking the field: ignored, Enter still presses Ok",
       [](FileSelectorTest* t) {
         for (char c : std::string("pic")) t->Key(100, static_cast<uint16_t>(c));
         t->Key(150, kEnter);
       },
       ""},
      {"a file clicked twice",
       [](FileSelectorTest* t) {
         t->Click(100, Row(0));
         t->Click(200, Row(0));
       },
       "PIC.PCX"},
      {"a name kept and an empty row clicked",
       [](FileSelectorTest* t) {
         t->Click(100, Row(0));
         // The list holds one file, so row 5 is empty. Clicking there closes the selector with the
         // name chosen before.
         t->Click(200, Row(5));
       },
       "PIC.PCX"},
      {"Cancel",
       [](FileSelectorTest* t) {
         t->Click(100, Row(0));
         t->Click(200, {280, 210});
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = toolkit_test::TimedHost{};
    // Keys left over from one case would otherwise be typed into the next.
    keyboard::Flush();
    std::strcpy(path, "D:\\*.PCX");
    // Plays after the host is replaced, as the new host starts without inputs.
    c.play(this);
    // The selector returns the first character of the name: 'P' for PIC.PCX and 0 when the name is
    // empty.
    EXPECT_EQ(Select(), static_cast<uint8_t>(c.expected[0]));
    EXPECT_STREQ(name, c.expected);
    EXPECT_STREQ(path, "D:\\*.PCX");
  }
}

TEST_F(FileSelectorTest, LongPathShowsItsLastThirtyFiveCharacters) {
  std::string long_path = "D:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDE\\X.PCX";
  ASSERT_EQ(long_path.size(), 50u);
  std::strcpy(path, long_path.c_str());
  // The text box's text row (56, 56) .. (335, 63) while the selector is open, against the
  // expected text drawn at the same place afterwards.
  std::vector<uint8_t> shown, expected;
  // Reads 8 rows of 35 characters, each 8 pixels wide: 280 x 8 = 2240 pixels.
  auto read = [](std::vector<uint8_t>* pixels) {
    pixels->clear();
    for (int y = 56; y < 64; ++y)
      for (int x = 56; x < 56 + 8 * 35; ++x) pixels->push_back(vga::PixelAt(x, y));
  };
  host.on_poll = [&] {
    if (host.clock == 50) read(&shown);
  };
  Key(100, kEsc);
  Select();
  // 50 characters less the 35 that fit leaves 15 to skip. Ink 0 on paper 15 matches the colours
  // from SetUp.
  DrawText(56, 56, long_path.c_str() + 15, 0, 15);
  read(&expected);
  EXPECT_EQ(shown, expected);
}

}  // namespace
