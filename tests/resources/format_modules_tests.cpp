/*
 * Follows image-format modules from the packer to a decoded picture: "IFMT" entries are put in a
 * resource file, registered from their headers, found by a file name's extension, unscrambled,
 * checked against their digest, loaded and called. FormatModule makes an entry that can only be
 * registered, while PcxModuleAs relabels the module the build packed, so that it loads as well. An
 * entry has to be added and then enumerated through Register before a file name can find its
 * driver. The format table and the far heap are shared by the whole process, so tests clear the
 * table before and after use.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/farheap.h"
#include "resources/format_modules.h"
#include "resources/module_digest.h"
#include "tests/support/corpus.h"
#include "tests/support/emulated_drive.h"
#include "tests/support/program_runner.h"

namespace {

using namespace resources;

// An "IFMT" entry's data: magic, the 114-byte header with extension and name, a small body.
std::vector<uint8_t> FormatModule(const char* magic, const char* extension, const char* name) {
  std::vector<uint8_t> data(8 + kModuleHeaderSize + 16, 0);
  std::memcpy(data.data(), magic, 8);
  uint8_t* header = data.data() + 8;
  header[38] = 0x34;
  header[39] = 0x12;
  // The extension has the four bytes from 46 to 49, three letters and a zero; the name has the
  // other 64 up to the header's end.
  std::memcpy(header + 46, extension, std::strlen(extension) + 1);
  std::memcpy(header + 50, name, std::strlen(name) + 1);
  return data;
}

// Leaves the check of the magic to RegisterFormat but keeps to the table's limit itself. It
// returns 1 for entries it passes over too, so that the enumeration runs on to the end of the
// file.
int Register(const ResourceEntry& entry, ResourceHandle handle, uint16_t, void*) {
  if (std::memcmp(entry.type, "IFMT", 4) == 0 && FormatCount() < kMaxFormats)
    RegisterFormat(entry, handle);
  return 1;
}

TEST(FormatModules, RegistersTheFirstTwentyWithAGoodMagic) {
  e2e::EmulatedDrive drive;
  ClearFormats();
  ASSERT_EQ(CreateResourceFile("D:\\FMT.RES", "formats"), 1);
  ResourceHandle handle = OpenResourceFile("D:\\FMT.RES");
  ASSERT_NE(handle, 0);
  // Added first, so if its magic were accepted it would take index 0, where the checks below
  // expect "F10".
  std::vector<uint8_t> bad = FormatModule("VORNXXXX", "BAD", "Wrong magic");
  ASSERT_EQ(AddResource(handle, "IFMT", 100, static_cast<uint16_t>(bad.size()), bad.data()), 1);
  // One more than the table holds: i = 19 is "F29", the last to fit, and i = 20 is turned away.
  for (int i = 0; i < 21; ++i) {
    char extension[4], name[24];
    std::snprintf(extension, sizeof extension, "F%d", 10 + i);
    std::snprintf(name, sizeof name, "Format number %d", i);
    std::vector<uint8_t> data = FormatModule("VORNIFMT", extension, name);
    ASSERT_EQ(AddResource(handle, "IFMT", static_cast<uint32_t>(i),
                          static_cast<uint16_t>(data.size()), data.data()),
              1);
  }
  std::vector<uint8_t> short_entry(20, 'V');
  ASSERT_EQ(AddResource(handle, "IFMT", 200, 20, short_entry.data()), 1);
  ASSERT_EQ(EnumerateResources(handle, Register, nullptr), 1);
  CloseResourceFile(handle);

  ASSERT_EQ(FormatCount(), 20);
  EXPECT_STREQ(g_formats[0].extension, "F10");
  EXPECT_STREQ(g_formats[0].name, "Format number 0");
  EXPECT_EQ(g_formats[0].header_word, 0x1234);
  EXPECT_EQ(g_formats[0].module, nullptr);
  EXPECT_EQ(g_formats[19].resource_id, 19);
  EXPECT_STREQ(g_formats[19].extension, "F29");
  ClearFormats();
}

// --- The module key and the packer ------------------------------------------------------------

TEST(ModuleKey, SixteenHexDigitsOnly) {
  struct Case {
    const char* text;
    bool valid;
    uint8_t first, last;
  };
  // The last case has sixteen characters, but a leading space is not a digit; the number parsers
  // of the C library would skip it.
  const Case cases[] = {
      {"5A3C96E1B7D2480F", true, 0x5A, 0x0F}, {"0123456789abcdef", true, 0x01, 0xEF},
      {"0123456789ABCDE", false, 0, 0},       {"0123456789ABCDEF0", false, 0, 0},
      {"0123456789ABCDEG", false, 0, 0},      {"", false, 0, 0},
      {" 123456789ABCDEF", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t key[kModuleKeySize] = {};
    ASSERT_EQ(ParseModuleKey(c.text, key), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(key[0], c.first);
    EXPECT_EQ(key[7], c.last);
  }
}

TEST(ModuleKey, ScramblingTwiceGivesTheBodyBack) {
  const uint8_t key[kModuleKeySize] = {1, 2, 4, 8, 16, 32, 64, 128};
  std::vector<uint8_t> body(1000);
  std::mt19937 random(3);
  for (uint8_t& byte : body) byte = static_cast<uint8_t>(random());
  std::vector<uint8_t> scrambled = body;
  ScrambleModuleBody(scrambled.data(), static_cast<uint32_t>(scrambled.size()), key);
  EXPECT_NE(scrambled, body);
  ScrambleModuleBody(scrambled.data(), static_cast<uint32_t>(scrambled.size()), key);
  EXPECT_EQ(scrambled, body);
  // Body index 0 takes key byte 0, whatever the length.
  std::vector<uint8_t> zeros(11, 0);
  ScrambleModuleBody(zeros.data(), 11, key);
  // Zero bytes come out as the key itself. The body is longer than the key, so index 8 starts
  // again with key byte 0 and the last three bytes are 1, 2, 4.
  EXPECT_EQ(zeros, (std::vector<uint8_t>{1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4}));
}

// A file that cannot be read marks the test as failed but gives an empty vector and lets the test
// run on, so callers that index into the result check its size first.
std::vector<uint8_t> HostBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(e2e::ReadFile(path, &bytes)) << path;
  return bytes;
}

std::string PackedPcxPath() { return std::string(TSYE_BINARY_DIR) + "/modules/PCX.IFM"; }

// What the build packed: the header in plain form, then the digest of the shared object and the
// object itself, scrambled with the key the program holds.
TEST(ModulePacker, PackedPcxModuleHasItsHeaderAndScrambledBody) {
  std::vector<uint8_t> packed = HostBytes(PackedPcxPath());
  std::vector<uint8_t> module = HostBytes(TSYE_PCX_MODULE);
  ASSERT_EQ(packed.size(), 8 + kModuleHeaderSize + kModuleDigestSize + module.size());
  EXPECT_EQ(std::string(packed.begin(), packed.begin() + 8), "VORNIFMT");
  const uint8_t* header = packed.data() + 8;
  EXPECT_EQ(header[0] | header[1] << 8, 3);
  for (int i = 0; i < 3; ++i) {
    // Entry point i has its offset at 2 + 4i and its segment at 4 + 4i, so the third uses bytes 10
    // to 13. The segments are 0 in the file because the block's place is known only once it is
    // loaded.
    EXPECT_EQ(header[2 + 4 * i] | header[3 + 4 * i] << 8, i);
    EXPECT_EQ(header[4 + 4 * i] | header[5 + 4 * i] << 8, 0);
  }
  EXPECT_EQ(header[40] | header[41] << 8, 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(header + 46), "PCX");
  EXPECT_STREQ(reinterpret_cast<const char*>(header + 50), "PCX");
  std::vector<uint8_t> body(packed.begin() + 8 + kModuleHeaderSize, packed.end());
  // Scrambling is its own inverse, so the same call restores the plain body. The body starts with
  // the digest, which is scrambled along with the object.
  ScrambleModuleBody(body.data(), static_cast<uint32_t>(body.size()), ModuleKey());
  uint8_t digest[kModuleDigestSize];
  PutModuleDigest(digest, module.data(), module.size());
  EXPECT_TRUE(std::equal(digest, digest + kModuleDigestSize, body.begin()));
  EXPECT_TRUE(std::equal(module.begin(), module.end(), body.begin() + kModuleDigestSize));
}

// The packer's exit status for `module` -> `out` with the key given as hex digits.
int RunModpack(const std::string& module, const std::string& out, const char* key) {
  std::string command = MODPACK;
  for (const std::string& argument : {module, out, std::string(key)})
    command.append(" '").append(argument).append("'");
  command += " >/dev/null 2>&1";
  return std::system(command.c_str());
}

// Has to be the key the build packs with: the last check of the next test wants output identical
// to the build's PCX.IFM.
constexpr const char* kBuildKey = "5A3C96E1B7D2480F";

TEST(ModulePacker, RefusesWhatCannotBecomeAnEntry) {
  e2e::TempDir dir;
  // That is 65,414 bytes: with the magic and the 114-byte header the entry reaches 65,536 even
  // before its digest, one more than a 16-bit length can hold.
  std::vector<uint8_t> big(65536 - 8 - kModuleHeaderSize, 0x7F);
  ASSERT_TRUE(e2e::WriteFile(dir.File("big.so"), big));
  std::string out = dir.File("OUT.IFM");
  EXPECT_NE(RunModpack(dir.File("big.so"), out, kBuildKey), 0);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_NE(RunModpack(TSYE_PCX_MODULE, out, "5A3C96E1B7D248"), 0);  // a short key
  EXPECT_NE(RunModpack(dir.File("none.so"), out, kBuildKey), 0);
  ASSERT_TRUE(e2e::WriteFile(dir.File("junk.so"), std::vector<uint8_t>(100, 1)));
  EXPECT_NE(RunModpack(dir.File("junk.so"), out, kBuildKey), 0);
  // A failed run must not leave a partial file that could be taken for a module.
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(RunModpack(TSYE_PCX_MODULE, out, kBuildKey), 0);
  EXPECT_EQ(HostBytes(out), HostBytes(PackedPcxPath()));
}

// --- Loading ----------------------------------------------------------------------------------

// The packed PCX module with another extension and name in its header.
std::vector<uint8_t> PcxModuleAs(const char* extension, const char* name = "Test format") {
  std::vector<uint8_t> data = HostBytes(PackedPcxPath());
  if (data.size() < 8 + kModuleHeaderSize) return data;
  uint8_t* header = data.data() + 8;
  // Clears what the build wrote, so that no tail of a longer old text remains. The digest covers
  // the object alone, so the changed header does not keep the module from loading.
  std::memset(header + 46, 0, kModuleHeaderSize - 46);
  std::memcpy(header + 46, extension, std::strlen(extension) + 1);
  std::memcpy(header + 50, name, std::strlen(name) + 1);
  return data;
}

// A resource file on drive D: holding format modules, registered as the start-up scan does.
class FormatLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFormats();
    ASSERT_EQ(CreateResourceFile("D:\\FMT.RES", "formats"), 1);
    file = OpenResourceFile("D:\\FMT.RES");
    ASSERT_NE(file, 0);
  }
  void TearDown() override {
    ClearFormats();
    if (file) CloseResourceFile(file);
  }
  void Add(uint32_t id, const std::vector<uint8_t>& data) {
    ASSERT_EQ(AddResource(file, "IFMT", id, static_cast<uint16_t>(data.size()), data.data()), 1);
  }
  void RegisterAll() { ASSERT_EQ(EnumerateResources(file, Register, nullptr), 1); }
  // Indices of the formats whose modules are loaded.
  std::set<int> Loaded() const {
    std::set<int> indices;
    for (int i = 0; i < FormatCount(); ++i)
      if (g_formats[i].module) indices.insert(i);
    return indices;
  }

  e2e::EmulatedDrive drive;
  ResourceHandle file = 0;
};

TEST_F(FormatLoading, FileNamesFindTheFormatOfTheirExtension) {
  Add(0, PcxModuleAs("PCX"));
  Add(1, PcxModuleAs("AAA"));
  Add(2, PcxModuleAs("PC"));
  RegisterAll();
  struct Case {
    const char* path;
    int format;  // -1: none
  };
  // Only the first three letters of an extension count, so "PCXX" finds PCX, but a shorter one has
  // to match as a whole: "PC" finds index 2 and "AA" nothing. A dot in a folder's name starts no
  // extension.
  const Case cases[] = {
      {"D:\\PICS\\ONE.PCX", 0},
      {"one.pcx", 0},
      {"C:ONE.AAA", 1},
      {"ONE.AAA", 1},
      {"D:\\X.AAA\\ONE.PCX", 0},
      {"ONE.PC", 2},
      {"ONE.PCXX", 0},
      {"ONE.AA", -1},
      {"ONE.P", -1},
      {"ONE", -1},
      {"ONE.", -1},
      {"D:\\DIR.PCX\\ONE", -1},
      {"", -1},
      {"PCX", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    UnloadAllFormats();
    const TsyeFormatDriver* driver = DriverForFileName(file, c.path);
    if (c.format < 0) {
      EXPECT_EQ(driver, nullptr);
      EXPECT_TRUE(Loaded().empty());
      continue;
    }
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(Loaded(), std::set<int>{c.format});
    EXPECT_EQ(DriverForFileName(file, c.path), driver);  // stays loaded
  }
}

TEST_F(FormatLoading, TheFirstOfTwoFormatsWithOneExtensionWins) {
  Add(5, PcxModuleAs("PCX", "First"));
  Add(6, PcxModuleAs("PCX", "Second"));
  RegisterAll();
  ASSERT_EQ(FormatCount(), 2);
  // The second round asks with the first module already loaded, which must not move the search on
  // to the second.
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(DriverForFileName(file, "A.PCX"), nullptr);
    EXPECT_EQ(Loaded(), std::set<int>{0});
  }
}

// The table keeps 16 bits of the id; the file is searched for the id sign-extended.
TEST_F(FormatLoading, IdsAreLookedUpSignExtended) {
  // Kept as 0x8001 and widened back to 0xFFFF8001, which is in the file. 0x00008002 becomes
  // 0xFFFF8002, which is not, so that format registers but cannot be loaded. 0x7FFF has its top
  // bit clear and stays as it is.
  Add(0xFFFF8001u, PcxModuleAs("AAA"));
  Add(0x00008002u, PcxModuleAs("BBB"));
  Add(0x00007FFFu, PcxModuleAs("CCC"));
  RegisterAll();
  ASSERT_EQ(FormatCount(), 3);
  EXPECT_NE(LoadFormatModule(file, 0x8001), nullptr);
  EXPECT_EQ(LoadFormatModule(file, 0x8002), nullptr);
  EXPECT_NE(LoadFormatModule(file, 0x7FFF), nullptr);
  EXPECT_EQ(LoadFormatModule(file, 0x1234), nullptr);  // not registered
  EXPECT_EQ(Loaded(), (std::set<int>{0, 2}));
}

// Entries that register but cannot be loaded: each gives null, frees what it took, and leaves
// the format unloaded.
TEST_F(FormatLoading, BrokenEntriesLoadAsNull) {
  std::vector<uint8_t> good = PcxModuleAs("PCX");
  ASSERT_GT(good.size(), 1000u);
  struct Case {
    const char* what;
    std::vector<uint8_t> entry;  // empty: the entry is deleted
  };
  // Overwrites bytes in place, so the entry keeps its length and nothing but the patched part is
  // wrong.
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> data = good;
    std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<long>(at));
    return data;
  };
  std::vector<uint8_t> plain_body = good;  // the body left unscrambled
  ScrambleModuleBody(plain_body.data() + 8 + kModuleHeaderSize,
                     static_cast<uint32_t>(plain_body.size() - 8 - kModuleHeaderSize), ModuleKey());
  const Case cases[] = {
      {"replaced with a wrong magic", patched(0, {'V', 'O', 'R', 'N', 'P', 'R', 'D', 'R'})},
      {"deleted", {}},
      {"cut to its header", std::vector<uint8_t>(good.begin(), good.begin() + 8 + 114)},
      {"cut in its body", std::vector<uint8_t>(good.begin(), good.begin() + 2000)},
      {"two entry points", patched(8, {2, 0})},
      {"ten entry points", patched(8, {10, 0})},
      {"body stored unscrambled", plain_body},
      {"body not a module", patched(8 + 114, std::vector<uint8_t>(64, 0x55))},
      {"64 bytes changed in the middle of the body",
       patched(good.size() / 2, std::vector<uint8_t>(64, 0x55))},
      {"digest changed", patched(8 + 114 + 3, {0x00, 0x11})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFormats();
    ResourceEntry key = {{'I', 'F', 'M', 'T'}, 3, 0};
    DeleteResource(file, key);
    // The good entry is registered and then swapped for the broken one, because an entry with a
    // wrong magic would not get into the table. The load thus meets a file that has changed since
    // the scan.
    Add(3, good);
    RegisterAll();
    ASSERT_EQ(FormatCount(), 1);
    ASSERT_EQ(DeleteResource(file, key), 1);
    if (!c.entry.empty()) Add(3, c.entry);
    // Taken after the swap, so a difference later can only be memory that a failed load kept.
    uint32_t in_use = farheap::BytesInUse();
    EXPECT_EQ(DriverForFileName(file, "X.PCX"), nullptr);
    EXPECT_EQ(LoadFormatModule(file, 3), nullptr);
    EXPECT_EQ(g_formats[0].module, nullptr);
    EXPECT_EQ(farheap::BytesInUse(), in_use);
  }
}

TEST_F(FormatLoading, KeepFormatsForFreesTheOthers) {
  Add(0, PcxModuleAs("PCX"));
  Add(1, PcxModuleAs("AAA"));
  Add(2, PcxModuleAs("BBB"));
  RegisterAll();
  struct Case {
    const char* name1;
    const char* name2;
    std::set<int> kept;
  };
  // Lower case matches too, while "X.PC" keeps nothing, since "PC" is not the whole of "PCX".
  const Case cases[] = {
      {"X.AAA", "", {1}},      {"", "X.AAA", {1}}, {"X.AAA", "D:\\Y.BBB", {1, 2}},
      {"X.PCX", "X.PCX", {0}}, {"", "", {}},       {"NOEXT", "Z.ZZZ", {}},
      {"x.bbb", "X.PC", {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.name1 << "\" \"" << c.name2 << '"');
    for (const char* name : {"A.PCX", "A.AAA", "A.BBB"})
      ASSERT_NE(DriverForFileName(file, name), nullptr);
    ASSERT_EQ(Loaded(), (std::set<int>{0, 1, 2}));
    uint32_t in_use = farheap::BytesInUse();
    KeepFormatsFor(c.name1, c.name2);
    EXPECT_EQ(Loaded(), c.kept);
    // Memory in use must go down, which shows that the modules are freed and not merely forgotten
    // by the table.
    if (c.kept.size() < 3) {
      EXPECT_LT(farheap::BytesInUse(), in_use);
    }
  }
  UnloadAllFormats();
  EXPECT_TRUE(Loaded().empty());
}

// Each load is a module of its own, even when one was loaded and freed in between (the loader
// must not hand back an earlier module), and each is bound to the host.
TEST_F(FormatLoading, ModulesLoadedOneAfterAnotherAreSeparate) {
  // All three hold the same object, so a loader that recognised a module it had seen before would
  // return one driver for two formats.
  Add(0, PcxModuleAs("AAA"));
  Add(1, PcxModuleAs("BBB"));
  Add(2, PcxModuleAs("CCC"));
  RegisterAll();
  const TsyeFormatDriver* a = DriverForFileName(file, "X.AAA");
  const TsyeFormatDriver* b = DriverForFileName(file, "X.BBB");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  KeepFormatsFor("X.BBB", "");
  const TsyeFormatDriver* c = DriverForFileName(file, "X.CCC");
  ASSERT_NE(c, nullptr);
  // There is no comparison with `a`: its module was freed above, and the address may be used
  // again.
  EXPECT_NE(c, b);
  EXPECT_EQ(Loaded(), (std::set<int>{1, 2}));
  // Both still work on their own.
  std::vector<uint8_t> info(kTsyeInfoRecordSize, 0);
  // The file does not exist, so an error is the right answer; getting one also shows that the code
  // can still be called after another module was freed.
  EXPECT_NE(b->information(info.data(), "D:\\NONE.PCX"), 0);
  EXPECT_NE(c->information(info.data(), "D:\\NONE.PCX"), 0);
}

// Memory short for the block: every format is unloaded and the load tried once more.
TEST_F(FormatLoading, ShortMemoryUnloadsTheOthersAndRetries) {
  std::vector<uint8_t> module = PcxModuleAs("AAA");
  Add(0, module);
  Add(1, PcxModuleAs("BBB"));
  RegisterAll();
  ASSERT_NE(DriverForFileName(file, "X.AAA"), nullptr);
  // Room for half a module more: the next block fits only once the first is gone.
  farheap::SetCapacityKb((farheap::BytesInUse() + module.size() / 2) / 1024);
  // With 40,000 bytes in use and a module of 40,000, the capacity is 60,000 / 1024 = 58 KB, or
  // 59,392 bytes. That leaves 19,392, so a second module needs the space of the first.
  ASSERT_LT(farheap::CoreLeft(), module.size());
  EXPECT_NE(DriverForFileName(file, "X.BBB"), nullptr);
  EXPECT_EQ(Loaded(), std::set<int>{1});
  // With no room even then, the load fails.
  UnloadAllFormats();
  farheap::SetCapacityKb((farheap::BytesInUse() + module.size() / 2) / 1024);
  EXPECT_EQ(DriverForFileName(file, "X.AAA"), nullptr);
  EXPECT_TRUE(Loaded().empty());
}

// --- The real module from TSYE.RES ------------------------------------------------------------

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Descriptors of this process that name a memory file.
int OpenMemoryFiles() {
  int count = 0;
  for (const std::string& fd : Listing("/proc/self/fd")) {
    std::error_code error;
    // A link may be gone by now, such as the descriptor that listed the folder; its target is then
    // empty and is not counted.
    std::string target = std::filesystem::read_symlink(fd, error).string();
    count += target.rfind("/memfd:", 0) == 0;
  }
  return count;
}

// A mapping stays in this list after its descriptor is closed, so it shows loaded code that
// OpenMemoryFiles no longer sees.
bool MapsNameAModule() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("memfd:tsye-module") != std::string::npos) return true;
  return false;
}

// The driver takes a plain function for its rows, with no argument for the caller's data, so
// StoreRow finds its target, width and palette in these globals. They must be set before `read` is
// called.
std::vector<uint32_t>* decoded = nullptr;
int decoded_width = 0;
uint8_t decoded_palette[48];

int StoreRow(const uint8_t* row, uint16_t y) {
  int plane_bytes = (decoded_width + 7) / 8;
  for (int x = 0; x < decoded_width; ++x) {
    int index = 0;
    // The planes of a row lie one after another, and plane p gives bit p of the colour index. With
    // a width of 16 a plane takes 2 bytes, and pixel 10 is bit 0x20 of byte 1 in each.
    for (int p = 0; p < 4; ++p)
      if (row[p * plane_bytes + x / 8] & (0x80 >> (x % 8))) index |= 1 << p;
    const uint8_t* rgb = decoded_palette + 3 * index;
    (*decoded)[static_cast<size_t>(y) * decoded_width + x] =
        static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2];
  }
  return 1;
}

// The program's own resource file: the PCX module registered from it, loaded when a .PCX file
// is named, running from memory with no file left behind, decoding a sample file.
TEST_F(FormatLoading, PcxModuleFromTheProgramResourcesDecodesASample) {
  std::string sample = std::string(TSYE_CORPUS_DIR) + "/pcx/P4PLANE.PCX";
  if (!std::filesystem::exists(sample)) TSYE_CORPUS_MISSING() << "no sample corpus";
  std::filesystem::copy_file(std::string(TSYE_BINARY_DIR) + "/dist/TSYE.RES",
                             drive.HostFile("TSYE.RES"));
  std::filesystem::copy_file(sample, drive.HostFile("P4PLANE.PCX"));
  ResourceHandle resources = OpenResourceFile("D:\\TSYE.RES");
  ASSERT_NE(resources, 0);
  ASSERT_EQ(EnumerateResources(resources, Register, nullptr), 1);
  int pcx = 0;
  while (pcx < FormatCount() && std::strcmp(g_formats[pcx].extension, "PCX") != 0) ++pcx;
  ASSERT_LT(pcx, FormatCount());
  EXPECT_STREQ(g_formats[pcx].name, "PCX");

  int memory_files_before = OpenMemoryFiles();
  const TsyeFormatDriver* driver = DriverForFileName(resources, "D:\\P4PLANE.PCX");
  ASSERT_NE(driver, nullptr);
  ASSERT_NE(g_formats[pcx].module, nullptr);
  EXPECT_STREQ(driver->extension, "PCX");
  // Its code is mapped from a memory file, whose descriptor is closed, and no temporary folder
  // holds a copy of it.
  EXPECT_TRUE(MapsNameAModule());
  EXPECT_EQ(OpenMemoryFiles(), memory_files_before);
  std::vector<uint8_t> module = HostBytes(TSYE_PCX_MODULE);
  std::vector<std::string> temporary_folders = {"/tmp", "/var/tmp", "/dev/shm"};
  if (const char* tmpdir = std::getenv("TMPDIR")) temporary_folders.push_back(tmpdir);
  for (const std::string& folder : temporary_folders)
    for (const std::string& path : Listing(folder)) {
      // Comparing sizes first spares reading every file; only one of the module's exact length can
      // be a copy.
      std::error_code error;
      if (!std::filesystem::is_regular_file(path, error) ||
          std::filesystem::file_size(path, error) != module.size())
        continue;
      std::vector<uint8_t> bytes;
      EXPECT_FALSE(e2e::ReadFile(path, &bytes) && bytes == module) << path;
    }
  // The entry table's segment words hold the block's paragraph, as a far address would.
  const uint8_t* image = g_formats[pcx].module;
  // The address divided by 16 and cut to 16 bits: a block at 0x12345670 gives 0x4567.
  auto segment = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(image) >> 4);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(image[2 + 4 * i] | image[3 + 4 * i] << 8, i);
    EXPECT_EQ(image[4 + 4 * i] | image[5 + 4 * i] << 8, segment);
  }

  std::vector<uint8_t> info(kTsyeInfoRecordSize, 0);
  ASSERT_EQ(driver->information(info.data(), "D:\\P4PLANE.PCX"), 0);
  decoded_width = info[0] | info[1] << 8;
  int height = info[2] | info[3] << 8;
  // StoreRow reads four planes, so a file with another number would be decoded wrongly.
  EXPECT_EQ(info[6] | info[7] << 8, 4);
  // Has to come before `read`, because StoreRow turns indices into colours as the rows arrive.
  std::memcpy(decoded_palette, info.data() + kTsyeInfoPalette, 48);
  std::vector<uint32_t> pixels(static_cast<size_t>(decoded_width) * height, 0);
  decoded = &pixels;
  EXPECT_EQ(driver->read(info.data(), "D:\\P4PLANE.PCX", StoreRow, 0x200), kTsyeOk);
  decoded = nullptr;
  e2e::Screen reference;
  ASSERT_TRUE(e2e::ReadPng(sample + ".ref.png", &reference));
  EXPECT_EQ(reference.width, decoded_width);
  EXPECT_EQ(reference.height, height);
  EXPECT_EQ(reference.pixels, pixels);

  // Ends the life of `driver` as well; the check of the mappings shows that the code itself is
  // gone, not just the table's pointer to it.
  UnloadAllFormats();
  EXPECT_EQ(g_formats[pcx].module, nullptr);
  EXPECT_FALSE(MapsNameAModule());
  CloseResourceFile(resources);
}

}  // namespace
