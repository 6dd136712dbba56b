// The host side of the drivers on the emulated PC: the checks of a load before anything is
// allocated, the colour map applied to every row, Esc during a load, and writes that never
// cost the user the file that was there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "documents/format_io.h"
#include "drivers/pcx/pcx_driver.h"
#include "imagestore/image_store.h"
#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "shell/config_block.h"
#include "tests/support/driver_harness.h"
#include "tests/support/played_input.h"
#include "tests/support/program_runner.h"

namespace {

// --- A driver the test describes ---------------------------------------------------------------

struct FakeFile {
  // The defaults describe a small file that passes the checks, 16 by 4 pixels in 4 planes, so a
  // test sets just the values it is about.
  uint16_t width = 16, height = 4, bits = 4;
  std::vector<uint8_t> palette;  // 3 bytes an entry
  // Returned after the record has been filled, so a failing driver can still leave plausible
  // values behind.
  uint16_t information_result = 0;
  int extra_rows = 0;  // rows sent beyond the height
  // FakeRead calls this without a null check, so a test whose load gets as far as the rows has to
  // set it first.
  int (*colour)(int x, int y) = nullptr;
  // Lets a test show that a load was refused before the driver was asked for rows.
  bool read_called = false;
  uint16_t read_flags = 0;
};

// The driver entries are plain function pointers with no context argument, so what they describe
// and record has to be global. SetUp resets it, and the table tests reset it again for each case.
FakeFile fake;

// Answers from `fake` and ignores the path, so the tests can name files that do not exist.
uint16_t FakeInformation(uint8_t* info, const char*) {
  SetInfoWord(info, kTsyeInfoWidth, fake.width);
  SetInfoWord(info, kTsyeInfoHeight, fake.height);
  SetInfoWord(info, kTsyeInfoBitsPerPixel, fake.bits);
  std::copy(fake.palette.begin(), fake.palette.end(), info + kTsyeInfoPalette);
  return fake.information_result;
}

// Sends rows in planar form: the planes of a row lie one after another, and bit k of a pixel's
// colour goes to plane k with the leftmost pixel in the top bit. With a width of 13 and 2 bits, a
// plane takes 2 bytes and a row 4, so pixel 9 of plane 1 is bit 0x40 of byte 3.
uint16_t FakeRead(uint8_t*, const char*, TsyeRowSink sink, uint16_t flags) {
  fake.read_called = true;
  fake.read_flags = flags;
  const int plane_bytes = (fake.width + 7) / 8;
  std::vector<uint8_t> row(static_cast<size_t>(plane_bytes) * fake.bits);
  for (int y = 0; y < fake.height + fake.extra_rows; ++y) {
    // Bits are only ORed in below, so anything left from the previous row would show through.
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < fake.width; ++x)
      for (int k = 0; k < fake.bits; ++k)
        if ((fake.colour(x, y) >> k) & 1) row[k * plane_bytes + x / 8] |= 0x80 >> (x % 8);
    // A false answer from the sink is the host asking to stop, and the driver passes that on as a
    // cancelled read.
    if (!sink(row.data(), static_cast<uint16_t>(y))) return kTsyeCancelled;
  }
  return kTsyeOk;
}

// Fills the write slot of the reader, which needs an entry there although the loading tests do not
// write.
uint16_t NoWrite(uint8_t*, const char*, TsyeRowSource, uint16_t) { return kTsyeErrorCreating; }
void NoBind(const TsyeHostServices*) {}

const TsyeFormatDriver kFakeReader = {FakeInformation, FakeRead, NoWrite, NoBind,
                                      "FAK",           "Fake",   0,       0};

// Gathers one pixel from the stored picture, bit k from plane k. It steps by the picture's own
// bytes_per_plane_row, so it holds for rows wider than the file's.
int PixelOf(ImageBuffer* picture, int x, int y) {
  const uint8_t* row = RowAddress(picture, y);
  int colour = 0;
  for (int k = 0; k < picture->planes; ++k)
    if (row[k * picture->bytes_per_plane_row + x / 8] & (0x80 >> (x % 8))) colour |= 1 << k;
  return colour;
}

// Each test gets an emulated PC with the screen on and drive D: standing for a fresh temporary
// directory, which is the current drive. The configuration is global, so it is saved before the
// test and put back after it.
class FormatIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_config_ = g_config;
    setenv("TSYE_DRIVE_D", dir_.path.c_str(), 1);
    toolkit_test::PowerOnScreen();
    // Drives count from A: as 0, so 3 is D:.
    dos::SetCurrentDrive(3);
    g_config.image_memory = 1;
    ChooseBackend(1, g_config.conventional_reserve_kb);
    fake = FakeFile();
  }
  void TearDown() override {
    // Some tests take the capacity down to 0 to make allocations fail. The next test needs the
    // memory back.
    farheap::SetCapacityKb(65536);
    unsetenv("TSYE_DRIVE_D");
    machine::PowerOff();
    g_config = saved_config_;
  }

  std::string Host(const std::string& name) const { return dir_.File(name); }
  // Walks the subdirectories too and gives names relative to the root, so a temporary file or
  // directory left at any depth shows up in a comparison.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path))
      names.insert(std::filesystem::relative(entry.path(), dir_.path).string());
    return names;
  }
  // A file that cannot be read gives "(none)", which lets a table of cases expect a missing file
  // in the same way as a text.
  static std::string Contents(const std::string& host_path) {
    std::vector<uint8_t> bytes;
    if (!e2e::ReadFile(host_path, &bytes)) return "(none)";
    return std::string(bytes.begin(), bytes.end());
  }

  e2e::TempDir dir_;

 private:
  ConfigBlock saved_config_;
};

// --- Loading -----------------------------------------------------------------------------------

TEST_F(FormatIoTest, RefusedFilesStopBeforeAnythingIsAllocated) {
  struct Case {
    const char* name;
    uint16_t width, height, bits, information_result;
    uint16_t expected;
  };
  // The true colour case is huge as well as deep, yet the depth is what must be reported. The
  // failing information entry returns kTsyeBadData but the load must answer kTsyeErrorOpening, so
  // the driver's own code is not passed on.
  const Case cases[] = {
      {"256 colours", 16, 16, 8, 0, kTsyeTooManyColours},
      {"true colour", 30000, 30000, 24, 0, kTsyeTooManyColours},
      {"too wide", 32761, 16, 4, 0, kTsyeImageTooLarge},
      {"too tall", 16, 32761, 1, 0, kTsyeImageTooLarge},
      {"no width", 0, 16, 4, 0, kTsyeBadData},
      {"no planes", 16, 16, 0, 0, kTsyeBadData},
      {"the information entry fails", 16, 16, 4, kTsyeBadData, kTsyeErrorOpening},
      // With no memory at all, a file that passes the checks fails on its first allocation.
      {"control: a good file", 16, 16, 4, 0, kTsyeNoMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake = FakeFile();
    fake.width = c.width;
    fake.height = c.height;
    fake.bits = c.bits;
    fake.information_result = c.information_result;
    const uint32_t in_use = farheap::BytesInUse();
    // With no capacity an allocation fails and the load answers kTsyeNoMemory, as the control case
    // shows. Any other refusal therefore came from a check made before the first allocation.
    farheap::SetCapacityKb(0);
    uint8_t info[kTsyeInfoRecordSize];
    LoadedPicture loaded;
    EXPECT_EQ(LoadWithDriver(&kFakeReader, info, "D:\\X.FAK", &loaded), c.expected);
    farheap::SetCapacityKb(65536);
    // This holds for the control case as well: its allocation fails before the driver is asked for
    // rows.
    EXPECT_FALSE(fake.read_called);
    EXPECT_EQ(loaded.picture, nullptr);
    EXPECT_EQ(farheap::BytesInUse(), in_use);
  }
}

TEST_F(FormatIoTest, RowsArriveThroughTheColourMapInAPictureOfRoundedWidth) {
  fake.width = 13;
  fake.height = 5;
  fake.bits = 2;
  fake.extra_rows = 3;  // rows 5..7 are not in the picture
  fake.palette = {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255};  // white, black, red, blue
  // Gives all four colours in each row and shifts them by two from one row to the next: row 0
  // starts 0, 1, 2, 3 and row 1 starts 2, 3, 0, 1. A row stored one line off, or a colour left
  // unmapped, is noticed.
  fake.colour = [](int x, int y) { return (x + 2 * y) % 4; };
  // The snapshot is taken before the load so that whatever the load draws must be gone afterwards.
  const std::vector<uint8_t> before = toolkit_test::Screen();
  const uint32_t in_use = farheap::BytesInUse();
  uint8_t info[kTsyeInfoRecordSize];
  LoadedPicture loaded;
  ASSERT_EQ(LoadWithDriver(&kFakeReader, info, "D:\\FOUR.FAK", &loaded), kTsyeOk);
  ASSERT_NE(loaded.picture, nullptr);
  EXPECT_EQ(fake.read_flags, 0x200);
  // The 13 pixels of the file are stored as 16, which is 2 bytes in each plane. The height stays 5
  // although the driver sends 8 rows.
  EXPECT_EQ(loaded.picture->width, 16);
  EXPECT_EQ(loaded.picture->height, 5);
  EXPECT_EQ(loaded.picture->planes, 2);
  EXPECT_EQ(loaded.picture->bytes_per_plane_row, 2);
  // The palette is sorted from dark to bright: black 0, blue 1, red 2, white 3. File colour 0 is
  // white and so becomes 3, black becomes 0, red 2 and blue 1.
  const uint8_t map[4] = {3, 0, 2, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(loaded.map[i], map[i]);
  // Entry 1 occupies bytes 3 to 5, so byte 3 is its red and byte 5 its blue.
  EXPECT_EQ(loaded.palette[3], 0);  // entry 1: blue
  EXPECT_EQ(loaded.palette[5], 255);
  // The comparison stops at pixel 12, since pixels 13 to 15 are padding that the file does not
  // define.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) EXPECT_EQ(PixelOf(loaded.picture, x, y), map[fake.colour(x, y)]);
  EXPECT_EQ(toolkit_test::Screen(), before) << "the progress window is closed again";
  loaded.picture = FreePicture(loaded.picture);
  EXPECT_EQ(farheap::BytesInUse(), in_use) << "the line buffer is freed";
}

TEST_F(FormatIoTest, EscStopsTheLoadAndOtherKeysAreSwallowed) {
  struct Case {
    const char* name;
    uint16_t key;
    uint16_t expected;
  };
  // Keys are BIOS key words, with the scan code in the high byte and the character in the low one:
  // 0x01 and 0x1B for Esc, 0x1E and 0x61 for the letter a.
  const Case cases[] = {
      {"Esc", 0x011B, kTsyeCancelled},
      {"a letter", 0x1E61, kTsyeOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake = FakeFile();
    // 48 bytes are the 16 entries of a 4-bit file. They are all black because this test does not
    // look at the colours.
    fake.palette.assign(48, 0);
    fake.colour = [](int x, int) { return x % 16; };
    // The key is queued before the load begins, so it is already waiting when the load first looks
    // at the keyboard.
    keyboard::HostPushKey(c.key);
    const uint32_t in_use = farheap::BytesInUse();
    uint8_t info[kTsyeInfoRecordSize];
    LoadedPicture loaded;
    EXPECT_EQ(LoadWithDriver(&kFakeReader, info, "D:\\X.FAK", &loaded), c.expected);
    // Both keys must be consumed, or the leftover would reach whatever reads the keyboard after
    // the load.
    EXPECT_FALSE(keyboard::KeyWaiting());
    // A cancelled load hands back no picture, and the memory count below shows that the rows
    // stored so far were released.
    EXPECT_EQ(loaded.picture != nullptr, c.expected == kTsyeOk);
    loaded.picture = FreePicture(loaded.picture);
    EXPECT_EQ(farheap::BytesInUse(), in_use);
  }
}

TEST_F(FormatIoTest, DeepPcxFilesAreRefusedWithTooManyColours) {
  if (!drivers_test::HaveTool("ppmtopcx")) GTEST_SKIP() << "netpbm's ppmtopcx is not installed";
  // 17 colours: more than the planar forms hold.
  std::string ppm = "P3\n17 3\n255\n";
  // Red runs from 0 to 240 in steps of 15 along a row and blue takes 0, 100 and 200 down the rows,
  // so a single row already has 17 different colours.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 17; ++x)
      ppm += std::to_string(x * 15) + " 0 " + std::to_string(y * 100) + "\n";
  ASSERT_TRUE(e2e::WriteFile(Host("deep.ppm"), std::vector<uint8_t>(ppm.begin(), ppm.end())));
  for (const char* option : {"-8bit", "-24bit"}) {
    SCOPED_TRACE(option);
    // ppmtopcx must succeed, because the load below is meant to fail on the depth of a valid file
    // and not on a broken one.
    ASSERT_EQ(drivers_test::Run("ppmtopcx " + std::string(option) + " " + Host("deep.ppm") + " > " +
                                Host("DEEP.PCX") + " 2>/dev/null"),
              0);
    drivers_test::Bind(kPcxDriver);
    toolkit_test::PowerOnScreen();
    g_config.image_memory = 1;
    ChooseBackend(1, g_config.conventional_reserve_kb);
    const std::string path = drivers_test::DosPath(Host("DEEP.PCX"));
    const uint32_t in_use = farheap::BytesInUse();
    // As with the described driver, no memory is available, so the refusal has to come from the
    // information entry's answer alone.
    farheap::SetCapacityKb(0);
    uint8_t info[kTsyeInfoRecordSize];
    LoadedPicture loaded;
    EXPECT_EQ(LoadWithDriver(&kPcxDriver, info, path.c_str(), &loaded), kTsyeTooManyColours);
    farheap::SetCapacityKb(65536);
    EXPECT_EQ(loaded.picture, nullptr);
    EXPECT_EQ(farheap::BytesInUse(), in_use);
  }
}

// --- Writing -----------------------------------------------------------------------------------

enum class WriteBehaviour { kWhole, kPartThenFail, kNothing };
// Set by each writing test before it calls WriteReplacing. SetUp does not reset it, so a new test
// must choose its own value.
WriteBehaviour behaviour = WriteBehaviour::kWhole;
std::string path_written;

// Stands in for the three ways a driver can end: a complete file, a file cut short with an error,
// or an error before any file exists. It ignores the record and the row source, which is why the
// tests can pass a null source.
uint16_t FakeWrite(uint8_t*, const char* path, TsyeRowSource, uint16_t) {
  // Recorded before the outcome is decided, so the name can be checked even when nothing is
  // created.
  path_written = path;
  if (behaviour == WriteBehaviour::kNothing) return kTsyeErrorCreating;
  const int handle = dos::Create(path, 0);
  if (handle < 0) return kTsyeErrorCreating;
  const bool whole = behaviour == WriteBehaviour::kWhole;
  const char* text = whole ? "NEW PICTURE" : "HALF";
  dos::Write(handle, text, static_cast<uint16_t>(std::strlen(text)));
  // The handle is closed on the failing path too, so what remains for WriteReplacing to clear away
  // is a closed file holding "HALF".
  dos::Close(handle);
  return whole ? kTsyeOk : kTsyeErrorWriting;
}

const TsyeFormatDriver kFakeWriter = {FakeInformation, FakeRead, FakeWrite, NoBind,
                                      "PCX",           "Fake",   0,         0};

TEST_F(FormatIoTest, AFailedWriteLeavesTheOldFileAsItWas) {
  struct Case {
    const char* name;
    bool old_file;
    bool read_only;
    WriteBehaviour behaviour;
    uint16_t expected;
    const char* contents;  // of PIC.PCX afterwards
  };
  // In the read-only case the driver itself would succeed, so the kTsyeErrorCreating there has to
  // come from WriteReplacing refusing to replace the file.
  const Case cases[] = {
      {"a whole write replaces the file", true, false, WriteBehaviour::kWhole, kTsyeOk,
       "NEW PICTURE"},
      {"a write that fails half way (a full disk)", true, false, WriteBehaviour::kPartThenFail,
       kTsyeErrorWriting, "OLD PICTURE"},
      {"a driver that creates nothing", true, false, WriteBehaviour::kNothing, kTsyeErrorCreating,
       "OLD PICTURE"},
      {"a read-only file stays", true, true, WriteBehaviour::kWhole, kTsyeErrorCreating,
       "OLD PICTURE"},
      {"a new file written whole", false, false, WriteBehaviour::kWhole, kTsyeOk, "NEW PICTURE"},
      {"a new file that fails is not left behind", false, false, WriteBehaviour::kPartThenFail,
       kTsyeErrorWriting, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left, so that a case without an old file really starts with
    // none.
    std::filesystem::remove(Host("PIC.PCX"));
    if (c.old_file) {
      ASSERT_TRUE(
          e2e::WriteFile(Host("PIC.PCX"), {'O', 'L', 'D', ' ', 'P', 'I', 'C', 'T', 'U', 'R', 'E'}));
      if (c.read_only) chmod(Host("PIC.PCX").c_str(), 0444);
    }
    behaviour = c.behaviour;
    path_written.clear();
    uint8_t info[kTsyeInfoRecordSize] = {};
    EXPECT_EQ(WriteReplacing(&kFakeWriter, "D:\\PIC.PCX", info, nullptr, 0x200), c.expected);
    EXPECT_EQ(Contents(Host("PIC.PCX")), c.contents);
    // PIC.PCX should exist afterwards if it was there before or if the write succeeded. A new file
    // whose write failed leaves the directory empty.
    const std::set<std::string> expected = c.old_file || c.expected == kTsyeOk
                                               ? std::set<std::string>{"PIC.PCX"}
                                               : std::set<std::string>{};
    EXPECT_EQ(Listing(), expected) << "nothing temporary is left";
    // The driver writes a file of the same name (drivers may record it), not the file itself.
    EXPECT_NE(path_written, "D:\\PIC.PCX");
    // The last 8 characters are the backslash and PIC.PCX. The driver must have been called in
    // each case, the read-only one included, because path_written was cleared and substr throws on
    // an empty string here.
    EXPECT_EQ(path_written.substr(path_written.size() - 8), "\\PIC.PCX") << path_written;
    // Undoes the read-only mode of its case. Where no file exists the call fails without effect.
    chmod(Host("PIC.PCX").c_str(), 0644);
  }
}

// The DOS name has to find the lower-case host file. On a host that tells the cases apart, writing
// to the upper-case name would leave two files, which the exact listing rules out.
TEST_F(FormatIoTest, AReplacedFileKeepsItsHostSpelling) {
  ASSERT_TRUE(e2e::WriteFile(Host("pic.pcx"), {'o', 'l', 'd'}));
  behaviour = WriteBehaviour::kWhole;
  uint8_t info[kTsyeInfoRecordSize] = {};
  EXPECT_EQ(WriteReplacing(&kFakeWriter, "D:\\PIC.PCX", info, nullptr, 0x200), kTsyeOk);
  EXPECT_EQ(Listing(), std::set<std::string>{"pic.pcx"});
  EXPECT_EQ(Contents(Host("pic.pcx")), "NEW PICTURE");
}

// A saved file stays the user's file: its mode, the link that leads to it, its other names.
TEST_F(FormatIoTest, ASavedFileKeepsItsModeItsLinksAndItsOtherNames) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    const char* target;  // the host file the old picture is in, beside PIC.PCX or under SUB/
    // The link text is relative to the directory that holds PIC.PCX, so the same string serves as
    // the target's name under the root.
    const char* link;    // a symbolic link PIC.PCX to `target`, or null: PIC.PCX is the file
    const char* twin;    // a second hard link to the file, or null
    mode_t mode;
  };
  // Modes such as 0600, 0750 and 0604 are unlike what a newly created file usually gets, so a
  // replacement that did not carry the mode over would be noticed.
  const Case cases[] = {
      {"a private picture stays private", "PIC.PCX", nullptr, nullptr, 0600},
      {"an executable bit stays", "PIC.PCX", nullptr, nullptr, 0750},
      {"through a symbolic link beside it", "REAL.PCX", "REAL.PCX", nullptr, 0644},
      {"through a symbolic link to another folder", "SUB/REAL.PCX", "SUB/REAL.PCX", nullptr, 0640},
      {"a hard-linked picture stays one file", "PIC.PCX", nullptr, "OTHER.PCX", 0604},
  };
  behaviour = WriteBehaviour::kWhole;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Host("SUB"));
    // Removing a symbolic link removes the link and not its target, so REAL.PCX has to be listed
    // separately.
    for (const char* name : {"PIC.PCX", "REAL.PCX", "OTHER.PCX"}) fs::remove(Host(name));
    fs::create_directory(Host("SUB"));
    ASSERT_TRUE(e2e::WriteFile(Host(c.target), {'O', 'L', 'D'}));
    // Set with chmod, which the umask does not affect, so the file has exactly the mode of the
    // case.
    ASSERT_EQ(chmod(Host(c.target).c_str(), c.mode), 0);
    if (c.link) fs::create_symlink(c.link, Host("PIC.PCX"));
    if (c.twin) fs::create_hard_link(Host(c.target), Host(c.twin));
    struct stat before;
    ASSERT_EQ(stat(Host(c.target).c_str(), &before), 0);

    uint8_t info[kTsyeInfoRecordSize] = {};
    EXPECT_EQ(WriteReplacing(&kFakeWriter, "D:\\PIC.PCX", info, nullptr, 0x200), kTsyeOk);

    struct stat after;
    ASSERT_EQ(stat(Host(c.target).c_str(), &after), 0);
    EXPECT_EQ(Contents(Host(c.target)), "NEW PICTURE");
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    // The new contents must have gone to the target. Renaming a new file over PIC.PCX would have
    // put a plain file in place of the link.
    if (c.link) {
      EXPECT_TRUE(fs::is_symlink(Host("PIC.PCX"))) << "the link stays a link";
      EXPECT_EQ(fs::read_symlink(Host("PIC.PCX")), c.link);
    }
    if (c.twin) {
      // Renaming a new file over PIC.PCX would give it a new inode and leave the old picture under
      // OTHER.PCX. The same inode with two links shows that the contents went into the existing
      // file.
      EXPECT_EQ(after.st_ino, before.st_ino) << "the same file under both names";
      EXPECT_EQ(after.st_nlink, 2u);
      EXPECT_EQ(Contents(Host(c.twin)), "NEW PICTURE");
    }
    // A dollar sign marks a temporary name, such as the PIC.$00 of the next test. The listing is
    // recursive, so SUB is covered as well.
    for (const std::string& name : Listing())
      EXPECT_EQ(name.find('$'), std::string::npos) << name << " is left behind";
  }
}

// In the tests above the driver gets PIC.PCX under another directory. Here the path has no room
// for one, so the temporary file lies in the same directory and has to differ in its extension.
TEST_F(FormatIoTest, ADirectoryTooDeepForOneMoreLevelUsesANameBesideTheFile) {
  // Seven levels of eight letters: 62 characters of directory, the most DOS takes is 64.
  std::string dos_directory = "D:";
  std::string host_directory = dir_.path;
  for (char c = 'A'; c < 'A' + 7; ++c) {
    const std::string level(8, c);
    dos_directory += "\\" + level;
    host_directory += "/" + level;
  }
  std::filesystem::create_directories(host_directory);
  ASSERT_TRUE(e2e::WriteFile(host_directory + "/PIC.PCX", {'o', 'l', 'd'}));
  const std::string path = dos_directory + "\\PIC.PCX";
  // The failing write comes first, while the old contents are still there to be kept. After a
  // whole write there would be no "old" left to check.
  for (WriteBehaviour b : {WriteBehaviour::kPartThenFail, WriteBehaviour::kWhole}) {
    behaviour = b;
    uint8_t info[kTsyeInfoRecordSize] = {};
    const uint16_t result = WriteReplacing(&kFakeWriter, path.c_str(), info, nullptr, 0x200);
    EXPECT_EQ(path_written, dos_directory + "\\PIC.$00");
    EXPECT_EQ(Contents(host_directory + "/PIC.PCX"),
              b == WriteBehaviour::kWhole ? "NEW PICTURE" : "old");
    EXPECT_EQ(result, b == WriteBehaviour::kWhole ? kTsyeOk : kTsyeErrorWriting);
    std::set<std::string> in_deepest;
    for (const auto& entry : std::filesystem::directory_iterator(host_directory))
      in_deepest.insert(entry.path().filename().string());
    // Checked after both writes, so the temporary file must be gone after a failure as well as
    // after a success.
    EXPECT_EQ(in_deepest, std::set<std::string>{"PIC.PCX"});
  }
}

}  // namespace
