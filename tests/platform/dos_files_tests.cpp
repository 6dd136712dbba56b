/*
 * Runs the DOS file calls against real host folders. A fixture maps C: and E: to fresh folders
 * through environment variables; the tests prepare files with host calls and look at them through
 * DOS paths, or write through DOS handles and check the host's files. Drive mappings, current
 * directories, the last error and the host working directory belong to the whole process, so
 * dos::Reset follows a change of the variables or of the working directory, and the fixture puts
 * things back after each test. A recording critical error handler counts the calls that missing
 * drives cause.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/ems.h"

namespace {

namespace fs = std::filesystem;

// What the handler below saw last. These are globals because its parameters carry no context;
// SetUp zeroes only the count.
int critical_calls = 0;
uint8_t critical_drive = 0xFF;
uint16_t critical_error = 0;

// As with the critical error interrupt of DOS, the answer decides what becomes of the failing
// call. With this one the call returns its error after a single visit here, which is what the
// tests count.
int RecordCriticalError(uint8_t drive, uint16_t error) {
  ++critical_calls;
  critical_drive = drive;
  critical_error = error;
  return 3;  // fail
}

// Drive C: and E: on fresh host directories under /tmp; SECRET.TXT lies beside them, outside
// every drive.
class DosDrives : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tsye-dos-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    fs::create_directories(base_ / "c");
    fs::create_directories(base_ / "e");
    Touch(base_ / "SECRET.TXT", "outside");
    // A drive variable inherited from the caller's environment would map a drive that tests expect
    // to be missing, such as A:, so all 26 are cleared first.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      unsetenv((std::string("TSYE_DRIVE_") + letter).c_str());
    }
    setenv("TSYE_DRIVE_C", (base_ / "c").c_str(), 1);
    setenv("TSYE_DRIVE_E", (base_ / "e").c_str(), 1);
    // Has to come after the variables are set, so that the drives start from the new folders and
    // not from those of an earlier test.
    dos::Reset();
    critical_calls = 0;
    dos::SetCriticalErrorHandler(RecordCriticalError);
  }

  void TearDown() override {
    dos::SetCriticalErrorHandler(nullptr);
    unsetenv("TSYE_DRIVE_C");
    // SetUp does not map D:, but one test does.
    unsetenv("TSYE_DRIVE_D");
    unsetenv("TSYE_DRIVE_E");
    dos::Reset();
    // remove_all has to list and empty this folder, which needs the owner's full access to it.
    fs::permissions(base_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(base_);
  }

  // The relative path must not begin with a slash: the / of fs::path would then drop the base and
  // leave the test's folder. An empty one gives the folder of C: itself.
  fs::path OnC(const std::string& relative) const { return base_ / "c" / relative; }

  // Makes missing parent folders and replaces an existing file. The stream is a temporary, so the
  // file is closed, and its contents written, before the function returns.
  static void Touch(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
  }

  // A missing file reads as an empty string, just like an empty one; tests that care about the
  // difference ask fs::exists.
  static std::string ReadHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // A failed open comes back as text, so that a comparison fails with the error number in its
  // message. One read of at most 256 bytes is made, enough for the short files given to it.
  static std::string ReadAll(const char* dos_path) {
    int handle = dos::Open(dos_path, dos::kOpenRead);
    if (handle < 0) return "<error " + std::to_string(dos::LastError()) + ">";
    char buffer[256];
    uint16_t n = dos::Read(handle, buffer, sizeof buffer);
    dos::Close(handle);
    return std::string(buffer, n);
  }

  static std::string Cwd() {
    // The longest directory text is 64 characters; with the drive, colon, backslash and closing
    // zero that makes 68.
    char text[80];
    return dos::GetCwd(text, sizeof text) ? text : "<error>";
  }

  // The one FindData is both the result and the place reached in the search, so the same object
  // goes to FindFirst and to each FindNext. The loop runs the search to its end.
  static std::vector<dos::FindData> List(const char* pattern, uint8_t attributes) {
    std::vector<dos::FindData> found;
    dos::FindData data;
    for (bool more = dos::FindFirst(pattern, attributes, &data); more;
         more = dos::FindNext(&data)) {
      found.push_back(data);
    }
    return found;
  }

  // A set, because the host gives directory entries in no fixed order. It also hides a name listed
  // twice; tests that care use List and its size.
  static std::set<std::string> Names(const char* pattern, uint8_t attributes) {
    std::set<std::string> names;
    for (const dos::FindData& entry : List(pattern, attributes)) names.insert(entry.name);
    return names;
  }

  fs::path base_;
};

// The host has only Pics/Photo.pcx, so an exact lookup of PICS/PHOTO.PCX would fail: both the
// folder and the file have to be matched without regard to case.
TEST_F(DosDrives, OpensWhateverTheCaseOfTheHostName) {
  Touch(OnC("Pics/Photo.pcx"), "mixed");
  for (const char* path : {"C:\\PICS\\PHOTO.PCX", "c:\\pics\\photo.pcx", "C:/Pics/Photo.pcx",
                           "C:\\pIcS\\.\\pHoTo.PcX"}) {
    EXPECT_EQ(ReadAll(path), "mixed") << path;
  }
  // Two host names that differ only in case: the one spelled exactly as asked wins.
  Touch(OnC("Pics/Same.txt"), "mixed case");
  Touch(OnC("Pics/SAME.TXT"), "upper case");
  EXPECT_EQ(ReadAll("C:\\PICS\\Same.txt"), "mixed case");
  EXPECT_EQ(ReadAll("C:\\PICS\\SAME.TXT"), "upper case");
  // This sets the directory of C: alone. A name without a drive letter also depends on the current
  // drive, so both are set before the relative names are tried.
  ASSERT_TRUE(dos::ChangeDirectory("C:\\PICS"));
  // Drives count from 0 here, so 2 is C:. The call returns 26, the number of drive letters, as DOS
  // returns a drive count.
  ASSERT_TRUE(dos::SetCurrentDrive(2) == 26 && dos::CurrentDrive() == 2);
  EXPECT_EQ(ReadAll("photo.pcx"), "mixed");
  EXPECT_EQ(ReadAll("..\\PICS\\PHOTO.PCX"), "mixed");
}

// LongFileName has 12 letters before the dot, four.text has four after it and a.b.c has two dots,
// so none of them fits 8.3 and none is listed, not even cut. The name "trail." does fit, with an
// empty extension, and is listed without its dot.
TEST_F(DosDrives, ListsOnlyEightThreeNamesInUpperCase) {
  for (const char* name : {"short.txt", "Mixed.Pcx", "LongFileName.txt", "a.b.c", "four.text",
                           "with space.txt", ".hidden", "NOEXT", "trail."}) {
    Touch(OnC(name), "x");
  }
  fs::create_directories(OnC("Subdir"));
  fs::create_directories(OnC("LongDirectoryName"));
  EXPECT_EQ(Names("C:\\*.*", 0),
            (std::set<std::string>{"SHORT.TXT", "MIXED.PCX", "NOEXT", "TRAIL"}));
  EXPECT_EQ(Names("C:\\*.*", dos::kDirectory),
            (std::set<std::string>{"SHORT.TXT", "MIXED.PCX", "NOEXT", "TRAIL", "SUBDIR"}));
}

TEST_F(DosDrives, MatchesWildcardsAsDos) {
  for (const char* name : {"PIC.PCX", "A.PCX", "AB.PCX", "ABC.PCX", "NOEXT", "A.TXT"}) {
    Touch(OnC(std::string("SUB/") + name), "x");
  }
  fs::create_directories(OnC("SUB/OLD.DIR"));
  fs::create_directories(OnC("SUB/NEW"));
  struct Case {
    const char* pattern;
    // With 0 only plain files are found; kDirectory adds the directories to them and does not
    // replace them.
    uint8_t attributes;
    std::set<std::string> names;
  };
  // Name and extension are matched apart. A?.* takes A and AB, but not ABC, whose third letter
  // meets the end of the pattern's name. *.* takes NOEXT as well, although that name has no dot.
  const Case cases[] = {
      {"C:\\SUB\\*.PCX", 0, {"PIC.PCX", "A.PCX", "AB.PCX", "ABC.PCX"}},
      {"C:\\SUB\\A?.*", 0, {"A.PCX", "AB.PCX", "A.TXT"}},  // "?" also matches the blank
      {"C:\\SUB\\*", 0, {"NOEXT"}},                        // no dot: no extension
      {"C:\\SUB\\*.", dos::kDirectory, {"NOEXT", "NEW", ".", ".."}},
      {"C:\\SUB\\*.*",
       dos::kDirectory,
       {"PIC.PCX", "A.PCX", "AB.PCX", "ABC.PCX", "NOEXT", "A.TXT", "OLD.DIR", "NEW", ".", ".."}},
      {"C:\\SUB\\pic.pcx", 0, {"PIC.PCX"}},
      {"C:\\*.*", dos::kDirectory, {"SUB"}},  // no "." or ".." at the root
  };
  for (const Case& c : cases) EXPECT_EQ(Names(c.pattern, c.attributes), c.names) << c.pattern;
  // In a subdirectory "." and ".." come first, as directories.
  std::vector<dos::FindData> all = List("C:\\SUB\\*.*", dos::kDirectory);
  // An assertion that ends the test, since the next lines index the first two entries.
  ASSERT_GE(all.size(), 2u);
  EXPECT_STREQ(all[0].name, ".");
  EXPECT_STREQ(all[1].name, "..");
  EXPECT_EQ(all[0].attribute, dos::kDirectory);
  EXPECT_EQ(all[1].attribute, dos::kDirectory);
  dos::FindData data;
  // A search without a single match fails at once, with the same error as one that has run out.
  EXPECT_FALSE(dos::FindFirst("C:\\SUB\\*.BMP", 0, &data));
  EXPECT_EQ(dos::LastError(), dos::kNoMoreFiles);
}

TEST_F(DosDrives, ListingGivesAttributesSizeAndDate) {
  Touch(OnC("DATA.BIN"), std::string(1234, 'x'));
  Touch(OnC("LOCKED.TXT"), "abc");
  fs::create_directories(OnC("DIR"));
  // All three write bits go, as the read-only attribute has to be derived from the host's
  // permissions.
  fs::permissions(OnC("LOCKED.TXT"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  struct tm when = {};
  when.tm_year = 1994 - 1900;
  when.tm_mon = 6 - 1;
  when.tm_mday = 15;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 30;
  // Lets mktime find out whether summer time held on that day; a fixed value could shift the hour
  // by one.
  when.tm_isdst = -1;
  utimbuf times = {mktime(&when), mktime(&when)};
  ASSERT_EQ(utime(OnC("DATA.BIN").c_str(), &times), 0);

  std::vector<dos::FindData> found = List("C:\\*.*", dos::kDirectory);
  // The two files and DIR; the root has no "." or "..". Their order is not fixed, so the loop
  // tells them apart by name.
  ASSERT_EQ(found.size(), 3u);
  for (const dos::FindData& entry : found) {
    std::string name = entry.name;
    if (name == "DATA.BIN") {
      EXPECT_EQ(entry.size, 1234u);
      EXPECT_EQ(entry.attribute & (dos::kReadOnly | dos::kDirectory), 0);
      // A DOS date holds the years since 1980 from bit 9, the month from bit 5 and the day below:
      // 14 * 512 + 6 * 32 + 15 = 7375.
      EXPECT_EQ(entry.date, (1994 - 1980) << 9 | 6 << 5 | 15);
      // The hour stands from bit 11, the minute from bit 5 and the seconds below in steps of two:
      // 13 * 2048 + 45 * 32 + 15 = 28079. An odd second would be lost, hence the 30 above.
      EXPECT_EQ(entry.time, 13 << 11 | 45 << 5 | 30 / 2);
    } else if (name == "LOCKED.TXT") {
      EXPECT_EQ(entry.size, 3u);
      EXPECT_TRUE(entry.attribute & dos::kReadOnly);
    } else {
      EXPECT_EQ(name, "DIR");
      EXPECT_EQ(entry.attribute, dos::kDirectory);
    }
  }
}

TEST_F(DosDrives, SearchesRunOutAndCanBeClosedEarly) {
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) Touch(OnC(name), "x");
  dos::FindData data;
  ASSERT_TRUE(dos::FindFirst("C:\\*.TXT", 0, &data));
  // A plain copy can carry the search on, so the place reached travels with the structure and is
  // not tied to its address.
  dos::FindData second = data;
  ASSERT_TRUE(dos::FindNext(&second));
  EXPECT_STRNE(second.name, data.name);
  dos::FindClose(&second);
  // Only two of the three files have been delivered, so this failure comes from the close and not
  // from the end of the list.
  EXPECT_FALSE(dos::FindNext(&second));
  EXPECT_EQ(dos::LastError(), dos::kNoMoreFiles);
  EXPECT_EQ(List("C:\\*.TXT", 0).size(), 3u);
  dos::FindClose(&data);  // after the end: harmless
}

TEST_F(DosDrives, UnmappedDriveFailsThroughTheCriticalErrorPath) {
  fs::create_directories(OnC("SUB"));
  ASSERT_TRUE(dos::ChangeDirectory("C:\\SUB"));
  dos::SetCurrentDrive(2);
  ASSERT_EQ(Cwd(), "C:\\SUB");
  struct Case {
    const char* what;
    // Lambdas without captures convert to plain function pointers, so calls with different
    // signatures fit one table. Each returns true if its call succeeded, which none of them may.
    bool (*call)();
  };
  const Case cases[] = {
      {"open", [] { return dos::Open("A:\\TEMP.DAT", dos::kOpenRead) >= 0; }},
      {"create", [] { return dos::Create("a:\\TEMP.DAT", 0) >= 0; }},
      {"find",
       [] {
         dos::FindData data;
         return dos::FindFirst("A:*.*", dos::kDirectory, &data);
       }},
      {"chdir", [] { return dos::ChangeDirectory("A:\\"); }},
      {"attributes", [] { return dos::GetAttributes("A:\\TEMP.DAT", nullptr); }},
      {"delete", [] { return dos::Delete("A:\\TEMP.DAT"); }},
  };
  for (const Case& c : cases) {
    // Zeroed for each row, so that the 1 below means one visit to the handler per DOS call, with
    // no second report and no silent retry.
    critical_calls = 0;
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(dos::LastError(), dos::kDriveNotReady) << c.what;
    EXPECT_EQ(critical_calls, 1) << c.what;
    EXPECT_EQ(critical_drive, 0) << c.what;
    // A failed call, the ChangeDirectory among them, must leave the current drive and directory
    // alone.
    EXPECT_EQ(Cwd(), "C:\\SUB") << c.what;
  }
  EXPECT_FALSE(dos::DriveMapped(0));
  // Selecting an unmapped drive gives no error here; the current drive simply stays C:.
  dos::SetCurrentDrive(0);
  EXPECT_EQ(dos::CurrentDrive(), 2);
  // A mapped drive whose host directory has gone is a drive without a disk, too.
  fs::remove_all(base_ / "e");
  critical_calls = 0;
  EXPECT_LT(dos::Open("E:\\X.TXT", dos::kOpenRead), 0);
  EXPECT_EQ(dos::LastError(), dos::kDriveNotReady);
  EXPECT_EQ(critical_calls, 1);
}

// Two ways lead out of a drive: ".." above its root, and a host link whose target lies elsewhere.
// OUT and LEAK.TXT point outside, ALIAS.TXT stays on C:.
TEST_F(DosDrives, NothingOutsideADriveCanBeReached) {
  fs::create_directories(OnC("SUB"));
  Touch(OnC("SUB/INSIDE.TXT"), "inside");
  fs::create_directory_symlink(base_, OnC("OUT"));
  fs::create_symlink(base_ / "SECRET.TXT", OnC("LEAK.TXT"));
  fs::create_symlink(OnC("SUB/INSIDE.TXT"), OnC("ALIAS.TXT"));
  for (const char* path : {"C:\\..\\SECRET.TXT", "C:\\SUB\\..\\..\\SECRET.TXT",
                           "C:\\OUT\\SECRET.TXT", "C:\\LEAK.TXT", "E:\\..\\SECRET.TXT"}) {
    EXPECT_LT(dos::Open(path, dos::kOpenRead), 0) << path;
    EXPECT_EQ(dos::LastError(), dos::kPathNotFound) << path;
    // Create is tried on the same paths, since it would empty a file that it reached.
    EXPECT_LT(dos::Create(path, 0), 0) << path;
  }
  // Had a Create followed LEAK.TXT or one of the "..", this file would now be empty.
  EXPECT_EQ(ReadHost(base_ / "SECRET.TXT"), "outside");
  ASSERT_TRUE(dos::ChangeDirectory("C:\\"));
  // Relative to the root set just before, so this would climb above it.
  EXPECT_FALSE(dos::ChangeDirectory("C:.."));
  EXPECT_FALSE(dos::ChangeDirectory("C:\\OUT"));
  EXPECT_EQ(dos::LastError(), dos::kPathNotFound);
  // A link that stays inside the drive works; the ones leading out are not listed.
  EXPECT_EQ(ReadAll("C:\\ALIAS.TXT"), "inside");
  EXPECT_EQ(Names("C:\\*.*", dos::kDirectory), (std::set<std::string>{"SUB", "ALIAS.TXT"}));
}

TEST_F(DosDrives, RefusesTooLongNamesAndPathsInsteadOfShortening) {
  // Five levels of 12-character names: a directory text of exactly 64 characters.
  const std::string level = "DDDDDDDD.DDD";
  std::string host = "";
  std::string dos_dir = "C:";
  // Each round adds 13 characters. Without the first backslash the five make 64; with "C:" dos_dir
  // is 67 long, so adding \X.TXT gives 73 characters and adding \ABCDEFGH.TXT gives 80, one of
  // which opens and the other not.
  for (int i = 0; i < 5; ++i) {
    host += level + "/";
    dos_dir += "\\" + level;
  }
  // These four files do exist on the host, so where a path to one of them is refused, the DOS
  // limits are the reason and not a missing file.
  Touch(OnC(host + "X.TXT"), "short");
  Touch(OnC(host + "ABCDEFGH.TXT"), "full path of 80");
  Touch(OnC(host + "E/IN.TXT"), "too deep");
  Touch(OnC("ABCDEFGH.TXT"), "eight");

  struct Case {
    std::string path;
    bool opens;
  };
  const Case cases[] = {
      {dos_dir + "\\X.TXT", true},
      {dos_dir + "\\ABCDEFGH.TXT", false},  // 80 characters
      {dos_dir + "\\E\\IN.TXT", false},     // directory of 66 characters
      {"C:\\ABCDEFGHI.TXT", false},         // would be ABCDEFGH.TXT if cut
      {"C:\\ABCDEFGH.TXTX", false},
      {"C:\\ABCDEFGH.TXT", true},
      {"C:\\A.B.C", false},
      {"C:\\*.TXT", false},
      {"C:\\" + std::string(200, 'A'), false},
  };
  for (const Case& c : cases) {
    int handle = dos::Open(c.path.c_str(), dos::kOpenRead);
    EXPECT_EQ(handle >= 0, c.opens) << c.path;
    if (handle >= 0) {
      dos::Close(handle);
    } else {
      EXPECT_EQ(dos::LastError(), dos::kPathNotFound) << c.path;
    }
  }
  EXPECT_LT(dos::Create("C:\\NEWFILENAME.TXT", 0), 0);
  // The name that cutting to eight letters would have made.
  EXPECT_FALSE(fs::exists(OnC("NEWFILEN.TXT")));
  EXPECT_FALSE(fs::exists(OnC("NEWFILENAME.TXT")));

  ASSERT_TRUE(dos::ChangeDirectory(dos_dir.c_str()));
  dos::SetCurrentDrive(2);
  char current[80];
  // Drives count from 1 in this call, so 3 is C:, while SetCurrentDrive above takes 2 for it. The
  // call is given no size, so the buffer must hold 64 characters and the closing zero.
  ASSERT_TRUE(dos::GetCurrentDirectory(3, current));
  EXPECT_EQ(std::string(current).size(), 64u);
  // The folder E exists, but entering it would make the directory text 66 characters long.
  EXPECT_FALSE(dos::ChangeDirectory("E"));
  EXPECT_EQ(dos::LastError(), dos::kPathNotFound);
}

TEST_F(DosDrives, OpenModesCreateAndHandles) {
  Touch(OnC("LOCKED.TXT"), "locked");
  fs::permissions(OnC("LOCKED.TXT"), fs::perms::owner_read | fs::perms::group_read,
                  fs::perm_options::replace);
  struct Case {
    uint8_t mode;
    bool opens;
    dos::Error error;
  };
  // Access modes are read, write and both; 3 is none of them and is refused as a mode, before the
  // file's permissions matter.
  for (const Case& c :
       {Case{dos::kOpenRead, true, dos::kNoError}, Case{dos::kOpenWrite, false, dos::kAccessDenied},
        Case{dos::kOpenReadWrite, false, dos::kAccessDenied},
        Case{3, false, dos::kInvalidAccess}}) {
    int handle = dos::Open("C:\\LOCKED.TXT", c.mode);
    EXPECT_EQ(handle >= 0, c.opens) << int(c.mode);
    EXPECT_EQ(dos::LastError(), c.error) << int(c.mode);
    if (handle >= 0) dos::Close(handle);
  }
  EXPECT_LT(dos::Create("C:\\LOCKED.TXT", 0), 0);
  EXPECT_EQ(dos::LastError(), dos::kAccessDenied);
  // A POSIX host would allow this, since removing a file there depends on the folder's
  // permissions. DOS refuses to delete a read-only file, so the file's own attribute has to be
  // checked.
  EXPECT_FALSE(dos::Delete("C:\\LOCKED.TXT"));
  EXPECT_LT(dos::Open("C:\\MISSING.TXT", dos::kOpenRead), 0);
  EXPECT_EQ(dos::LastError(), dos::kFileNotFound);
  // A missing folder is told apart from a missing file in an existing folder, which gave
  // kFileNotFound above.
  EXPECT_LT(dos::Open("C:\\NODIR\\MISSING.TXT", dos::kOpenRead), 0);
  EXPECT_EQ(dos::LastError(), dos::kPathNotFound);

  // Create truncates an existing file and names a new one in upper case on the host.
  Touch(OnC("old.dat"), std::string(100, 'o'));
  int handle = dos::Create("C:\\OLD.DAT", 0);
  // DOS keeps handles 0 to 4 for the standard devices, so files start at 5.
  ASSERT_GE(handle, 5);
  EXPECT_EQ(dos::Seek(handle, 0, dos::kSeekEnd), 0);
  dos::Close(handle);
  // The file keeps its host spelling. A new OLD.DAT made beside it would leave the 100 bytes here.
  EXPECT_EQ(fs::file_size(OnC("old.dat")), 0u);
  handle = dos::Create("c:\\new.dat", 0);
  ASSERT_GE(handle, 5);
  EXPECT_EQ(dos::Write(handle, "0123456789", 10), 10);
  // Ten bytes are written, so four back is position 6. "xy" then replaces "67", and the empty
  // write at 8 cuts off "89", leaving 012345xy.
  EXPECT_EQ(dos::Seek(handle, -4, dos::kSeekCurrent), 6);
  EXPECT_EQ(dos::Write(handle, "xy", 2), 2);
  EXPECT_EQ(dos::Write(handle, "", 0), 0);  // writing nothing cuts the file here
  EXPECT_EQ(dos::Seek(handle, 2, dos::kSeekSet), 2);
  char buffer[16];
  // Sixteen bytes are asked for, but only those from 2 to the end at 8 are left; a short read is
  // no error.
  EXPECT_EQ(dos::Read(handle, buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), "2345xy");
  EXPECT_EQ(dos::Seek(handle, -1, dos::kSeekSet), -1);
  // Starts with all bits set, so that the clear bit 7, the mark of a device, must have been
  // written by the call.
  uint16_t info = 0xFFFF;
  ASSERT_TRUE(dos::DeviceInformation(handle, &info));
  EXPECT_EQ(info & 0x80, 0);
  dos::Close(handle);
  EXPECT_EQ(ReadHost(OnC("NEW.DAT")), "012345xy");

  handle = dos::Open("C:\\NEW.DAT", dos::kOpenWrite);
  // The count of 0 looks the same as the end of the file; only the last error tells the two apart.
  EXPECT_EQ(dos::Read(handle, buffer, 1), 0);
  EXPECT_EQ(dos::LastError(), dos::kAccessDenied);
  dos::Close(handle);
  EXPECT_FALSE(dos::Close(handle));
  EXPECT_EQ(dos::LastError(), dos::kInvalidHandle);

  // Handles 5..19: fifteen files at once.
  std::vector<int> handles;
  // Opening one file repeatedly still takes a new handle each time. The lowest must be 5 and the
  // highest 19, in whatever order they are given out; the sixteenth open finds none left.
  for (int i = 0; i < 15; ++i) handles.push_back(dos::Open("C:\\NEW.DAT", dos::kOpenRead));
  EXPECT_EQ(*std::min_element(handles.begin(), handles.end()), 5);
  EXPECT_EQ(*std::max_element(handles.begin(), handles.end()), 19);
  EXPECT_LT(dos::Open("C:\\NEW.DAT", dos::kOpenRead), 0);
  EXPECT_EQ(dos::LastError(), dos::kTooManyOpenFiles);
  for (int h : handles) dos::Close(h);
}

// Small reads come from a read-ahead block; what they return must always be what the file holds,
// whatever another handle, or the same one, wrote, cut or replaced in between.
TEST_F(DosDrives, SmallReadsSeeEveryChangeToTheFile) {
  std::string contents(20000, '.');
  // The letters repeat every 26 bytes. As 8192 leaves a remainder of 2 when divided by 26, a read
  // that is wrong by such a block shows other letters.
  for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>('a' + i % 26);
  Touch(OnC("BIG.DAT"), contents);
  int reader = dos::Open("C:\\BIG.DAT", dos::kOpenRead);
  int writer = dos::Open("C:\\BIG.DAT", dos::kOpenReadWrite);
  ASSERT_GE(reader, 5);
  ASSERT_GE(writer, 5);
  char buffer[16] = {};
  // Both the seek and the read go through the handle given. The count must not exceed the 16 bytes
  // of the shared buffer.
  auto read_at = [&](int handle, int32_t position, uint16_t count) {
    EXPECT_EQ(dos::Seek(handle, position, dos::kSeekSet), position);
    uint16_t n = dos::Read(handle, buffer, count);
    return std::string(buffer, n);
  };

  EXPECT_EQ(read_at(reader, 0, 10), contents.substr(0, 10));
  // The position is what the caller has consumed, not how far the block behind it was read ahead.
  EXPECT_EQ(dos::Seek(reader, 0, dos::kSeekCurrent), 10);
  // Across the end of a read-ahead block, backwards and from the end.
  for (int32_t position : {8186, 8190, 16380, 3, 19995}) {
    // 8186 to 8195 and 16380 to 16389 cross multiples of 8192. At 19995 only 5 bytes are left, and
    // substr stops there as well.
    EXPECT_EQ(read_at(reader, position, 10), contents.substr(position, 10)) << position;
  }
  EXPECT_EQ(dos::Seek(reader, -4, dos::kSeekEnd), 19996);
  EXPECT_EQ(dos::Read(reader, buffer, 10), 4);
  EXPECT_EQ(dos::Read(reader, buffer, 10), 0);

  // A write through another handle, then through the reading one itself.
  EXPECT_EQ(read_at(reader, 100, 8), contents.substr(100, 8));
  EXPECT_EQ(dos::Seek(writer, 102, dos::kSeekSet), 102);
  EXPECT_EQ(dos::Write(writer, "XYZ", 3), 3);
  // The reader had just fetched these bytes, so its block is out of date: it must now show 100 and
  // 101, the XYZ written at 102 to 104, then 105 to 107.
  EXPECT_EQ(read_at(reader, 100, 8), contents.substr(100, 2) + "XYZ" + contents.substr(105, 3));
  EXPECT_EQ(read_at(writer, 104, 2), std::string("Z") + contents.substr(105, 1));
  // The read before this ended at 106, so the "!" has to go there, not to the place where the
  // read-ahead stopped.
  EXPECT_EQ(dos::Write(writer, "!", 1), 1);
  EXPECT_EQ(read_at(writer, 104, 3), std::string("Z") + contents.substr(105, 1) + "!");

  // Cut short by another handle, then emptied by a create.
  EXPECT_EQ(dos::Seek(writer, 50, dos::kSeekSet), 50);
  EXPECT_EQ(dos::Write(writer, "", 0), 0);
  // The file now ends at 50, so only 5 of the 10 bytes remain, though the block read earlier held
  // more.
  EXPECT_EQ(read_at(reader, 45, 10), contents.substr(45, 5));
  int created = dos::Create("C:\\BIG.DAT", 0);
  ASSERT_GE(created, 5);
  EXPECT_EQ(read_at(reader, 0, 10), "");
  EXPECT_EQ(dos::Write(created, "new", 3), 3);
  // The reader was opened before the file was emptied, and still follows what the new handle
  // writes.
  EXPECT_EQ(read_at(reader, 0, 10), "new");
  for (int handle : {reader, writer, created}) dos::Close(handle);
}

TEST_F(DosDrives, ExpandedMemoryDeviceOpensByName) {
  fs::create_directories(OnC("SUB"));
  ems::SetSizeKb(256);
  // A device name counts in any existing folder, in either case and with any extension, as DOS
  // treats its device names. No such file is on the host.
  for (const char* path : {"EMMXXXX0", "c:\\sub\\emmxxxx0", "C:\\SUB\\EMMXXXX0.DAT"}) {
    int handle = dos::Open(path, dos::kOpenRead);
    ASSERT_GE(handle, 0) << path;
    uint16_t info = 0;
    EXPECT_TRUE(dos::DeviceInformation(handle, &info));
    EXPECT_TRUE(info & 0x80) << path;
    dos::Close(handle);
  }
  // As in DOS, the device is found only in a directory that exists.
  EXPECT_LT(dos::Open("C:\\NOSUCH\\EMMXXXX0", dos::kOpenRead), 0);
  EXPECT_EQ(dos::LastError(), dos::kPathNotFound);
  ems::SetSizeKb(0);
  // Without expanded memory there is no device, and the name is looked up as an ordinary file.
  EXPECT_LT(dos::Open("C:\\EMMXXXX0", dos::kOpenRead), 0);
  EXPECT_EQ(dos::LastError(), dos::kFileNotFound);
  // The size holds for the whole process, so it must not stay at 0 for the tests that follow.
  ems::SetSizeKb(32768);
}

TEST_F(DosDrives, RenameDeleteAndAttributes) {
  Touch(OnC("A.TXT"), "a");
  Touch(OnC("B.TXT"), "b");
  fs::create_directories(OnC("SUB"));
  // Also moves between folders of one drive; the new name is stored in upper case on the host.
  EXPECT_TRUE(dos::Rename("C:\\a.txt", "C:\\SUB\\moved.txt"));
  EXPECT_EQ(ReadHost(OnC("SUB/MOVED.TXT")), "a");
  // A POSIX rename would silently replace the target. DOS refuses, so an existing target has to be
  // noticed first.
  EXPECT_FALSE(dos::Rename("C:\\B.TXT", "C:\\SUB\\MOVED.TXT"));
  EXPECT_EQ(dos::LastError(), dos::kAccessDenied);
  // Both drives lie in one host folder, where a host rename could work; the DOS drive letters
  // decide.
  EXPECT_FALSE(dos::Rename("C:\\B.TXT", "E:\\B.TXT"));
  EXPECT_EQ(dos::LastError(), dos::kNotSameDevice);
  EXPECT_FALSE(dos::Rename("C:\\GONE.TXT", "C:\\X.TXT"));
  EXPECT_EQ(dos::LastError(), dos::kFileNotFound);

  uint8_t attributes = 0;
  EXPECT_TRUE(dos::GetAttributes("C:\\SUB", &attributes));
  EXPECT_EQ(attributes, dos::kDirectory);
  EXPECT_TRUE(dos::GetAttributes("C:\\b.txt", &attributes));
  EXPECT_EQ(attributes & dos::kDirectory, 0);
  EXPECT_TRUE(dos::Delete("C:\\b.txt"));
  EXPECT_FALSE(fs::exists(OnC("B.TXT")));
  EXPECT_FALSE(dos::GetAttributes("C:\\B.TXT", &attributes));
  EXPECT_EQ(dos::LastError(), dos::kFileNotFound);
  EXPECT_FALSE(dos::Delete("C:\\SUB"));
  EXPECT_EQ(dos::LastError(), dos::kAccessDenied);
}

TEST_F(DosDrives, CurrentDirectoryPerDrive) {
  fs::create_directories(OnC("ONE/TWO"));
  fs::create_directories(base_ / "e" / "Other");
  ASSERT_TRUE(dos::ChangeDirectory("C:\\one"));
  ASSERT_TRUE(dos::ChangeDirectory("C:two"));  // relative to C:'s own current directory
  // The trailing backslash is accepted and does not appear in the text read back below.
  ASSERT_TRUE(dos::ChangeDirectory("E:\\OTHER\\"));
  char text[80];
  ASSERT_TRUE(dos::GetCurrentDirectory(3, text));
  EXPECT_STREQ(text, "ONE\\TWO");
  ASSERT_TRUE(dos::GetCurrentDirectory(5, text));
  EXPECT_STREQ(text, "OTHER");
  dos::SetCurrentDrive(4);
  EXPECT_EQ(Cwd(), "E:\\OTHER");
  EXPECT_FALSE(dos::ChangeDirectory("C:\\ONE\\MISSING"));
  ASSERT_TRUE(dos::GetCurrentDirectory(3, text));
  EXPECT_STREQ(text, "ONE\\TWO");
  // "E:\OTHER" is 8 characters and needs a ninth byte for the closing zero, so it is refused and
  // not cut.
  char small[8];
  EXPECT_FALSE(dos::GetCwd(small, sizeof small));
  char host[PATH_MAX];
  // The file need not exist. The path follows the directory of C:, although E: is the current
  // drive.
  ASSERT_TRUE(dos::HostPath("C:new.pcx", host, sizeof host));
  // canonical resolves links in the temporary folder's own path but needs an existing path, so it
  // is given the folder and the new name is added afterwards.
  EXPECT_EQ(fs::path(host), fs::canonical(OnC("ONE/TWO")) / "NEW.PCX");
}

// The working directory for one test, put back afterwards.
struct RestoreCwd {
  // Taken when the object is made, so it has to be declared before the first chdir. Its destructor
  // runs before TearDown removes the folders, so the process is not left in a deleted one.
  fs::path saved = fs::current_path();
  ~RestoreCwd() { fs::current_path(saved); }
};

TEST_F(DosDrives, StartDirectoryComesFromTheHostWorkingDirectory) {
  fs::create_directories(OnC("Work/Pics"));
  fs::create_directories(OnC("Work/LongDirectoryName"));
  std::string deep = "DDDDDDDD.DDD/DDDDDDDD.DDD/DDDDDDDD.DDD/DDDDDDDD.DDD/DDDDDDDD.DDD/E";
  fs::create_directories(OnC(deep));
  // D: shares the folder of E:, as only the taken letter matters. The mapping takes effect with
  // the Reset in the loop.
  setenv("TSYE_DRIVE_D", (base_ / "e").c_str(), 1);
  struct Case {
    std::string host;
    std::string cwd;
  };
  // D: and E: are mapped, so a working directory without a DOS spelling becomes F:.
  const Case cases[] = {
      {"", "C:\\"},
      {"Work/Pics", "C:\\WORK\\PICS"},
      {"Work/LongDirectoryName", "F:\\"},
      {deep, "F:\\"},  // 66 characters
  };
  RestoreCwd restore;
  for (const Case& c : cases) {
    ASSERT_EQ(chdir(OnC(c.host).c_str()), 0);
    dos::Reset();
    EXPECT_EQ(Cwd(), c.cwd) << c.host;
  }
  // The last row left the process in the deep folder, now the root of F:, so a bare name must find
  // files there.
  Touch(OnC(deep + "/HERE.TXT"), "here");
  EXPECT_EQ(ReadAll("HERE.TXT"), "here");
}

TEST_F(DosDrives, HostPathsOnTheCommandLineBecomeTheDosPathsOfTheSameFiles) {
  Touch(OnC("work/pics/p4plane.pcx"), "p4");
  Touch(OnC("work/a.txt"), "a");
  Touch(OnC("top.txt"), "top");
  Touch(OnC("Long Folder/x.pcx"), "x");
  Touch(OnC("work/pics/long-name.pcx"), "long");
  RestoreCwd restore;
  ASSERT_EQ(chdir(OnC("work").c_str()), 0);
  dos::Reset();
  struct Case {
    std::string argument;
    std::string expected;
    std::string contents;  // read through the DOS path, when it names a file
  };
  // C: and E: are mapped, so a folder without a DOS spelling gets D:.
  const Case cases[] = {
      {"pics/p4plane.pcx", "C:\\WORK\\PICS\\P4PLANE.PCX", "p4"},
      {"pics/new.pcx", "C:\\WORK\\PICS\\NEW.PCX", ""},  // to be made: its folder exists
      {"./a.txt", "C:\\WORK\\A.TXT", "a"},
      {"../top.txt", "C:\\TOP.TXT", "top"},
      {"pics/../../work/./a.txt", "C:\\WORK\\A.TXT", "a"},
      {OnC("work/pics").string(), "C:\\WORK\\PICS", ""},
      {OnC("top.txt").string(), "C:\\TOP.TXT", "top"},
      {OnC("Long Folder/x.pcx").string(), "D:\\X.PCX", "x"},
      {"/EMS", "/EMS", ""},
      {"/g87", "/g87", ""},
      {"..\\TOP.TXT", "..\\TOP.TXT", ""},                // a DOS path: the program's own
      {"a.TXT", "a.TXT", ""},                            // no such host name: the DOS lookup's
      {"pics/long-name.pcx", "pics/long-name.pcx", ""},  // no DOS name can name it
  };
  for (const Case& c : cases) {
    char out[128] = "(unchanged)";
    // Besides translating the text, this may map a drive: "Long Folder" has no 8.3 name, so it
    // becomes the root of D:, the first letter free.
    const bool converted = dos::CommandLineArgument(c.argument.c_str(), out, sizeof out);
    EXPECT_EQ(converted ? std::string(out) : c.argument, c.expected) << c.argument;
    // True only if the text was rewritten. Arguments such as /EMS, which could also be read as
    // absolute host paths, have to reach the program as typed.
    EXPECT_EQ(converted, c.expected != c.argument) << c.argument;
    if (!c.contents.empty()) {
      EXPECT_EQ(ReadAll(out), c.contents) << c.argument;
    }
  }
}

TEST_F(DosDrives, FoldersThatDifferOnlyInCaseLeadBackToTheOneStartedInOrNamed) {
  Touch(OnC("cs/pics/SMALL.TXT"), "lower folder");
  Touch(OnC("cs/PICS/SMALL.TXT"), "upper folder");
  Touch(OnC("cs/PICS/ONLY.TXT"), "only upper");
  Touch(OnC("tw/pics/SMALL.TXT"), "lower folder");
  Touch(OnC("tw/PICS/SMALL.TXT"), "upper folder");
  Touch(OnC("tw/PICS/small.txt"), "upper folder, lower name");
  RestoreCwd restore;
  ASSERT_EQ(chdir(OnC("cs/pics").c_str()), 0);
  dos::Reset();
  EXPECT_EQ(Cwd(), "C:\\CS\\PICS");
  // By exact spelling cs/PICS would win. The folder started in has been given this DOS path, so
  // the path must lead back to it; otherwise the user would see the files of its twin.
  EXPECT_EQ(ReadAll("C:\\CS\\PICS\\SMALL.TXT"), "lower folder");
  EXPECT_EQ(ReadAll("SMALL.TXT"), "lower folder");
  EXPECT_EQ(Names("C:\\CS\\PICS\\*.*", 0), (std::set<std::string>{"SMALL.TXT"}));
  int handle = dos::Create("C:\\CS\\PICS\\NEW.TXT", 0);
  ASSERT_GE(handle, 0);
  dos::Close(handle);
  EXPECT_TRUE(fs::exists(OnC("cs/pics/NEW.TXT"))) << "made where the user is";

  // Named on the command line: the folder and the file named, each beside its twin.
  ASSERT_EQ(chdir(OnC("tw").c_str()), 0);
  // Starts afresh in tw, so the tie of C:\CS\PICS to the lower-case folder ends, as the last check
  // below expects.
  dos::Reset();
  char out[128];
  ASSERT_TRUE(dos::CommandLineArgument("PICS/small.txt", out, sizeof out));
  EXPECT_EQ(std::string(out), "C:\\TW\\PICS\\SMALL.TXT");
  // The DOS path is spelled exactly like the twin SMALL.TXT, yet it has to open small.txt, the
  // file that was named.
  EXPECT_EQ(ReadAll(out), "upper folder, lower name");
  // The twin named next cannot have that spelling too: it gets a drive of its own.
  ASSERT_TRUE(dos::CommandLineArgument("pics/SMALL.TXT", out, sizeof out));
  EXPECT_EQ(std::string(out), "D:\\SMALL.TXT");
  EXPECT_EQ(ReadAll(out), "lower folder");
  EXPECT_EQ(ReadAll("C:\\TW\\PICS\\SMALL.TXT"), "upper folder, lower name");
  // Elsewhere the spelling as written comes before a match in another case.
  EXPECT_EQ(ReadAll("C:\\CS\\PICS\\ONLY.TXT"), "only upper");
}

TEST_F(DosDrives, FullPathsAreNormalised) {
  fs::create_directories(OnC("work/pics"));
  dos::SetCurrentDrive(2);
  ASSERT_TRUE(dos::ChangeDirectory("C:\\WORK"));
  struct Case {
    const char* path;
    const char* expected;  // null: refused
  };
  const Case cases[] = {
      {"x.pcx", "C:\\WORK\\X.PCX"},
      {"..\\x.pcx", "C:\\X.PCX"},
      {"c:pics\\..\\a.txt", "C:\\WORK\\A.TXT"},
      {"\\A\\.\\B\\..\\C.TXT", "C:\\A\\C.TXT"},
      {"pics/new.pcx", "C:\\WORK\\PICS\\NEW.PCX"},
      {"E:x", "E:\\X"},
      {"C:\\..\\X", nullptr},
      {"toolongname.pcx", nullptr},
  };
  for (const Case& c : cases) {
    char out[128];
    const bool ok = dos::FullPath(c.path, out, sizeof out);
    EXPECT_EQ(ok, c.expected != nullptr) << c.path;
    // Both are needed: without a result out holds nothing to read, and a null expectation cannot
    // become a string.
    if (ok && c.expected) {
      EXPECT_EQ(std::string(out), c.expected) << c.path;
    }
  }
}

TEST_F(DosDrives, AFileOfAnotherOwnerKeepsItsOwnerWhenReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to make a file of another user";
  constexpr uid_t kNobody = 65534;
  // The other user has to pass through this folder to reach C:, and mkdtemp lets only the owner
  // in.
  fs::permissions(base_, fs::perms::owner_all | fs::perms::others_exec);
  // Making NEW.TXT and taking it away again needs write access to the folder itself.
  fs::permissions(OnC(""), fs::perms::all);
  Touch(OnC("SHARED.TXT"), "old");
  fs::permissions(OnC("SHARED.TXT"), fs::perms::all & ~fs::perms::owner_exec &
                                         ~fs::perms::group_exec & ~fs::perms::others_exec);
  // Giving up root cannot be undone, so a child does it and the test itself keeps its rights. The
  // child inherits the drive mappings.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The group has to change first: once the user is no longer root, setgid is not allowed.
  if (child == 0) {
    // Another user who may write the file: saves a new one over it.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    int handle = dos::Create("C:\\NEW.TXT", 0);
    if (handle < 0 || dos::Write(handle, "new", 3) != 3 || !dos::Close(handle)) _exit(3);
    // _exit ends the child without the test framework's own ending or TearDown, which belong to
    // the parent. The codes 2, 3 and 4 tell which step failed.
    _exit(dos::ReplaceFile("C:\\NEW.TXT", "C:\\SHARED.TXT") ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  struct stat info;
  ASSERT_EQ(stat(OnC("SHARED.TXT").c_str(), &info), 0);
  EXPECT_EQ(ReadHost(OnC("SHARED.TXT")), "new");
  // A plain rename would have put the child's file, owned by user 65534, in its place.
  EXPECT_EQ(info.st_uid, 0u) << "still the owner's file";
  EXPECT_EQ(info.st_mode & 07777, 0666u);
  EXPECT_FALSE(fs::exists(OnC("NEW.TXT")));
}

}  // namespace

// One rule for names everywhere: the extension is what follows the first '.' of the file name,
// whatever the directories are called; letters are upper-cased by the ASCII rule alone.
TEST(DosNames, ExtensionIsAfterTheFirstDotOfTheFileName) {
  // "NAME." has an empty extension, which differs from none at all: the result is an empty string,
  // not null. The dots in MY.DIR and b.c belong to folders and do not count.
  struct Case {
    const char* path;
    const char* extension;  // null: none
  } cases[] = {
      {"PIC.PCX", "PCX"}, {"C:\\MY.DIR\\PIC.GIF", "GIF"}, {"D:PIC.LBM", "LBM"},
      {"A.B.C", "B.C"},   {"C:\\DIR.X\\NAME", nullptr},   {"NAME", nullptr},
      {"NAME.", ""},      {"a/b.c/d.tif", "tif"},         {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(null)");
    const char* extension = dos::ExtensionOf(c.path);
    if (!c.extension) {
      EXPECT_EQ(extension, nullptr);
    } else {
      ASSERT_NE(extension, nullptr);
      EXPECT_STREQ(extension, c.extension);
    }
  }
  EXPECT_EQ(dos::Upper('a'), 'A');
  EXPECT_EQ(dos::Upper('z'), 'Z');
  EXPECT_EQ(dos::Upper('.'), '.');
  // In code page 437 this is a small letter whose capital is 0x8E, and still it stays as it is.
  // The casts are needed because 0x84 does not fit a signed char.
  EXPECT_EQ(dos::Upper(static_cast<char>(0x84)), static_cast<char>(0x84)) << "no locale rule";
}
