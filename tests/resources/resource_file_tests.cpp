/*
 * Checks the resource file routines by running them on a file on an emulated drive and then
 * reading the same file's raw bytes on the host. The fixture creates an empty file and holds it
 * open in handle; tests add, find, load, delete or walk entries through it and compare sizes and
 * offsets in the bytes. The layout they rest on is a 75-byte header with the entry count at bytes
 * 73 and 74, then entries of a 10-byte header and their data. A test that closes the file itself
 * sets handle to 0, which keeps TearDown from closing it twice.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "resources/resource_file.h"
#include "tests/support/emulated_drive.h"

namespace {

using namespace resources;

constexpr const char* kFile = "D:\\TEST.RES";

class ResourceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateResourceFile(kFile, "test file"), 1);
    handle = OpenResourceFile(kFile);
    ASSERT_NE(handle, 0);
  }
  void TearDown() override {
    // Runs even when SetUp failed, with handle still 0 if the file did not open.
    if (handle) CloseResourceFile(handle);
  }
  void Add(const char* type, uint32_t id, const std::string& data) {
    // The length is cut to 16 bits, so data must stay below 65536 bytes. A failed ASSERT leaves
    // only this helper; the test goes on without the entry.
    ASSERT_EQ(AddResource(handle, type, id, static_cast<uint16_t>(data.size()), data.data()), 1);
  }
  std::string Load(const char* type, uint32_t id) {
    uint16_t length = 0;
    auto* data = static_cast<char*>(LoadResource(type, id, handle, &length));
    if (!data) return "<none>";
    std::string text(data, length);
    farheap::Free(data);
    return text;
  }
  // Reads the host file while handle may still be open, so the size checks count on writes having
  // reached the host by then.
  std::vector<uint8_t> HostBytes() {
    std::vector<uint8_t> bytes;
    e2e::ReadFile(drive.HostFile("TEST.RES"), &bytes);
    return bytes;
  }

  e2e::EmulatedDrive drive;
  ResourceHandle handle = 0;
};

TEST_F(ResourceFileTest, EmptyFileFindsNothingAndEnumeratesToTheEnd) {
  ResourceEntry entry;
  EXPECT_EQ(FindResource(handle, "ICON", 0, &entry), 0);
  EXPECT_EQ(FindNthResource(handle, "ICON", 0, &entry), 0);
  int visits = 0;
  EXPECT_EQ(EnumerateResources(
                handle,
                [](const ResourceEntry&, ResourceHandle, uint16_t, void* count) {
                  ++*static_cast<int*>(count);
                  return 1;
                },
                &visits),
            1);
  EXPECT_EQ(visits, 0);
  EXPECT_EQ(HostBytes().size(), 75u);
}

TEST_F(ResourceFileTest, FindsFirstMatchAndNthOfType) {
  Add("ICON", 1, "one");
  Add("TEXT", 1, "text");
  Add("ICON", 1, "duplicate");
  Add("ICON", 2, "two");
  EXPECT_EQ(Load("ICON", 1), "one");
  EXPECT_EQ(Load("ICON", 2), "two");
  EXPECT_EQ(Load("ICON", kFirstOfType), "one");
  EXPECT_EQ(Load("TEXT", kFirstOfType), "text");
  EXPECT_EQ(Load("ICON", 3), "<none>");
  ResourceEntry entry;
  // Indexes count from 0 within one type: the ICON entries are one, duplicate and two, so index 2
  // is id 2 and the TEXT between them is not counted.
  ASSERT_EQ(FindNthResource(handle, "ICON", 2, &entry), 1);
  EXPECT_EQ(entry.id, 2u);
  EXPECT_EQ(FindNthResource(handle, "ICON", 3, &entry), 0);
  // Find leaves the file at the entry's data.
  ASSERT_EQ(FindResource(handle, "TEXT", 1, &entry), 1);
  char data[4];
  ASSERT_EQ(ReadExact(data, handle, 4), 1);
  EXPECT_EQ(std::string(data, 4), "text");
}

TEST_F(ResourceFileTest, DeleteRemovesTheFirstOfTwinsAndNeverShortensTheFile) {
  Add("ICON", 1, "first");
  Add("ICON", 1, "second");
  Add("BRSH", 0, "tail");
  // 75 + 15 + 16 + 14 = 120 bytes. After the delete only 105 are in use but the length stays, so
  // the count alone tells where the entries end.
  size_t size = HostBytes().size();
  ResourceEntry key = {{'I', 'C', 'O', 'N'}, 1, 0};
  ASSERT_EQ(DeleteResource(handle, key), 1);
  EXPECT_EQ(Load("ICON", 1), "second");
  EXPECT_EQ(Load("BRSH", 0), "tail");
  EXPECT_EQ(HostBytes().size(), size);
  std::vector<uint8_t> bytes = HostBytes();
  EXPECT_EQ(bytes[73] | bytes[74] << 8, 2);
  ResourceEntry missing = {{'F', 'O', 'N', 'T'}, 0, 0};
  EXPECT_EQ(DeleteResource(handle, missing), 0);
}

TEST_F(ResourceFileTest, AddAfterDeletingTheLastEntryLandsWhereItWas) {
  Add("ICON", 0, "keep");
  Add("ICON", 1, "gone");
  ResourceEntry key = {{'I', 'C', 'O', 'N'}, 1, 0};
  ASSERT_EQ(DeleteResource(handle, key), 1);
  // 75 + 14 + 14 = 103 bytes, and MENU with its four bytes of data needs just the 14 that the
  // deleted entry left.
  size_t size = HostBytes().size();
  Add("MENU", 7, "news");
  std::vector<uint8_t> bytes = HostBytes();
  EXPECT_EQ(bytes.size(), size);
  size_t second_entry = 75 + 10 + 4;
  EXPECT_EQ(std::string(bytes.begin() + second_entry, bytes.begin() + second_entry + 4), "MENU");
  EXPECT_EQ(Load("MENU", 7), "news");
}

TEST_F(ResourceFileTest, ZeroLengthEntryIsFollowedDirectlyByTheNext) {
  Add("TEXT", 0, "");
  Add("TEXT", 1, "x");
  EXPECT_EQ(Load("TEXT", 0), "");
  EXPECT_EQ(Load("TEXT", 1), "x");
  EXPECT_EQ(HostBytes().size(), 75u + 10 + 10 + 1);
}

TEST_F(ResourceFileTest, IdFFFFFFFFIsNeverStored) {
  // kFirstOfType asks a lookup for the first entry of a type whatever its id, so an entry stored
  // under it could not be asked for by id.
  EXPECT_EQ(AddResource(handle, "ICON", kFirstOfType, 1, "x"), 0);
  EXPECT_EQ(HostBytes().size(), 75u);
}

TEST_F(ResourceFileTest, EnumerateSkipsWhatTheCallbackLeftAndStopsOnZero) {
  Add("ICON", 0, "abcdef");
  Add("TEXT", 5, "ghij");
  Add("BRSH", 9, "k");
  struct Seen {
    std::vector<std::string> types;
    // The index is widened to int for the comparison, so -1 matches no index and the walk runs to
    // its end.
    int stop_at = -1;
  } seen;
  auto visit = [](const ResourceEntry& entry, ResourceHandle h, uint16_t index, void* context) {
    auto* s = static_cast<Seen*>(context);
    s->types.emplace_back(entry.type, 4);
    char byte;
    ReadExact(&byte, h, 1);  // reads only part of the data
    return index == s->stop_at ? 0 : 1;
  };
  // Five bytes of abcdef are still unread when the callback returns; TEXT is found only if the
  // walk moves on by the length in the entry header.
  EXPECT_EQ(EnumerateResources(handle, visit, &seen), 1);
  EXPECT_EQ(seen.types, (std::vector<std::string>{"ICON", "TEXT", "BRSH"}));
  seen = Seen{};
  seen.stop_at = 1;
  EXPECT_EQ(EnumerateResources(handle, visit, &seen), 0);
  EXPECT_EQ(seen.types.size(), 2u);
}

TEST_F(ResourceFileTest, DescriptionFillsItsFieldUpToTheNul) {
  CloseResourceFile(handle);
  handle = 0;
  std::string sixty_four(64, 'd');
  // Of the 72 characters 64 fit, in bytes 8 to 71. Byte 72 holds the NUL and the count follows at
  // once, so a longer copy would run into it.
  ASSERT_EQ(CreateResourceFile(kFile, (sixty_four + "overflow").c_str()), 1);
  std::vector<uint8_t> bytes = HostBytes();
  ASSERT_EQ(bytes.size(), 75u);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 72), sixty_four);
  EXPECT_EQ(bytes[72], 0);
  handle = OpenResourceFile(kFile);
  char description[kDescriptionSize];
  ASSERT_EQ(ReadDescription(handle, description), 1);
  EXPECT_EQ(std::string(description), sixty_four);
}

// Files that lie about themselves: every operation gives 0 or null and stops.
TEST_F(ResourceFileTest, DamagedFilesFailCleanly) {
  Add("ICON", 0, "abcdef");
  CloseResourceFile(handle);
  handle = 0;
  std::vector<uint8_t> good = HostBytes();

  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>&);
    bool opens;
    bool walk_fails;  // a walk over the counted entries runs into the damage
  };
  const Case cases[] = {
      {"truncated header", [](std::vector<uint8_t>& b) { b.resize(40); }, false, true},
      {"wrong magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, false, true},
      {"count beyond the entries",
       [](std::vector<uint8_t>& b) {
         // The count becomes 65535 while a single entry exists.
         b[73] = 0xFF;
         b[74] = 0xFF;
       },
       true, true},
      // Walks go on after the entry as its header says, past the end of the file.
      {"length past the end", [](std::vector<uint8_t>& b) { b[75 + 8] = 0xFF; }, true, false},
      {"entry header cut short", [](std::vector<uint8_t>& b) { b.resize(80); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    ASSERT_TRUE(e2e::WriteFile(drive.HostFile("TEST.RES"), bytes));
    ResourceHandle h = OpenResourceFile(kFile);
    EXPECT_EQ(h != 0, c.opens);
    if (!h) continue;
    ResourceEntry entry;
    EXPECT_EQ(FindResource(h, "TEXT", 0, &entry), 0);
    EXPECT_EQ(
        EnumerateResources(
            h, [](const ResourceEntry&, ResourceHandle, uint16_t, void*) { return 1; }, nullptr),
        c.walk_fails ? 0 : 1);
    // The length 6 has become 255 with only 6 data bytes behind it. The walk needs no second
    // header and ends well, while loading has to read the data and fails.
    if (std::string(c.name) == "length past the end") {
      EXPECT_EQ(LoadResource("ICON", 0, h), nullptr);
    }
    if (c.walk_fails) {
      EXPECT_EQ(AddResource(h, "TEXT", 0, 1, "x"), 0);
    }
    CloseResourceFile(h);
  }
}

TEST_F(ResourceFileTest, MissingOrReadOnlyFileCannotBeOpened) {
  EXPECT_EQ(OpenResourceFile("D:\\NOFILE.RES"), 0);
  CloseResourceFile(handle);
  handle = 0;
  // A host file without write permission is a read-only DOS file, whoever runs the test.
  ASSERT_EQ(chmod(drive.HostFile("TEST.RES").c_str(), 0444), 0);
  EXPECT_EQ(OpenResourceFile(kFile), 0);
}

}  // namespace
