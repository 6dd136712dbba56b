// Palette files on the emulated PC's drive: what is written, checked by an independent reader,
// what is read back, and the files that must leave the working palette alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "tests/support/driver_harness.h"
#include "tests/support/emulated_drive.h"
#include "tests/support/program_runner.h"

namespace {

// A resource file as another program would write it: the header, then each entry.
struct Entry {
  // Four characters; they are written as they stand, with no padding.
  std::string type;
  uint16_t length;  // as the entry header says
  std::vector<uint8_t> data;
};
// The count is given apart from the entries, so a file can claim more or fewer than it holds.
std::vector<uint8_t> ResourceFileBytes(const std::vector<Entry>& entries, uint16_t count) {
  std::vector<uint8_t> bytes(75, 0);
  std::memcpy(bytes.data(), "VORNRSRC", 8);
  std::memcpy(bytes.data() + 8, "made for a test", 15);
  // The count is a little-endian word in bytes 73 and 74, the last two of the header.
  bytes[73] = static_cast<uint8_t>(count);
  bytes[74] = static_cast<uint8_t>(count >> 8);
  for (const Entry& e : entries) {
    bytes.insert(bytes.end(), e.type.begin(), e.type.end());
    // Four zero bytes of id, then the length in little-endian order: 768 becomes 0x00 0x03.
    bytes.insert(bytes.end(),
                 {0, 0, 0, 0, static_cast<uint8_t>(e.length), static_cast<uint8_t>(e.length >> 8)});
    bytes.insert(bytes.end(), e.data.begin(), e.data.end());
  }
  return bytes;
}

// Starts at 1 and wraps at 256; different steps give the tests data that can be told apart.
std::vector<uint8_t> Ramp(size_t size, int step) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * step + 1);
  return bytes;
}

// Built afresh on each call, so it can serve both as the starting palette and as the untouched
// copy to compare with.
std::vector<uint8_t> SomePalette() { return Ramp(kPaletteBytes, 5); }

TEST(PaletteFile, WrittenFileIsOneCmapOf768BytesThatAnIndependentReaderFinds) {
  if (!drivers_test::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  e2e::EmulatedDrive drive;
  const std::vector<uint8_t> palette = SomePalette();
  ASSERT_TRUE(WritePaletteFile("D:\\SOME.CMP", palette.data()));
  EXPECT_EQ(std::filesystem::file_size(drive.HostFile("SOME.CMP")), 75u + 10u + 768u);

  // The reader walks the entries as the file format lays them out and prints the first CMAP's
  // bytes in hex, with the description and the entry's id and length.
  const std::string out = drive.HostFile("cmap.txt");
  // The script goes to the shell inside double quotes, so it may use only single quotes itself.
  // The '<4sIH' format has no padding: 4 + 4 + 2 is the 10-byte entry header.
  const std::string reader =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "assert d[:8]==b'VORNRSRC'\n"
      "desc=d[8:73].split(b'\\0')[0].decode()\n"
      "n=struct.unpack('<H',d[73:75])[0]; p=75\n"
      "for i in range(n):\n"
      "  t,ident,length=struct.unpack('<4sIH',d[p:p+10]); p+=10\n"
      "  if t==b'CMAP':\n"
      "    print(desc, n, ident, length, d[p:p+length].hex()); break\n"
      "  p+=length\n";
  // The script's output goes to a file because Run gives back only a status.
  ASSERT_EQ(drivers_test::Run("python3 -c \"" + reader + "\" " + drive.HostFile("SOME.CMP") +
                              " > " + out),
            0);
  std::vector<uint8_t> text;
  ASSERT_TRUE(e2e::ReadFile(out, &text));
  std::string expected = "16/256 colour palette 1 0 768 ";
  static const char kHex[] = "0123456789abcdef";
  // The file holds a full 768-byte palette: the working colours first, then zeros to the end.
  for (int i = 0; i < 768; ++i) {
    const uint8_t byte = i < kPaletteBytes ? palette[i] : 0;
    expected += kHex[byte >> 4];
    expected += kHex[byte & 15];
  }
  // The newline is the one Python's print adds.
  EXPECT_EQ(std::string(text.begin(), text.end()), expected + "\n");

  // The program's own reader must agree with the independent one.
  uint8_t read[kPaletteBytes] = {};
  ASSERT_TRUE(ReadPaletteFile("D:\\SOME.CMP", read));
  EXPECT_EQ(std::vector<uint8_t>(read, read + kPaletteBytes), palette);
}

TEST(PaletteFile, AnotherProgramsFullPaletteGivesItsFirstSixteenEntries) {
  if (!drivers_test::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  e2e::EmulatedDrive drive;
  // 256 distinct entries, after another resource, written by a few lines of Python.
  const std::string writer =
      "import struct,sys\n"
      "cmap=bytes((7*i+3)%256 for i in range(768))\n"
      "head=b'VORNRSRC'+b'another program'.ljust(65,b'\\0')+struct.pack('<H',2)\n"
      "text=b'TEXT'+struct.pack('<IH',5,4)+b'abcd'\n"
      "open(sys.argv[1],'wb').write(head+text+b'CMAP'+struct.pack('<IH',0,768)+cmap)\n";
  // The TEXT entry comes first, so the reader has to step over its 10-byte header and 4 data bytes
  // to reach the CMAP.
  ASSERT_EQ(drivers_test::Run("python3 -c \"" + writer + "\" " + drive.HostFile("OTHER.CMP")), 0);
  uint8_t read[kPaletteBytes] = {};
  ASSERT_TRUE(ReadPaletteFile("D:\\OTHER.CMP", read));
  // Values wrap at 256: byte 36 is 255 and byte 37 is 262 - 256 = 6.
  for (int i = 0; i < kPaletteBytes; ++i) EXPECT_EQ(read[i], (7 * i + 3) % 256) << i;
}

TEST(PaletteFile, FilesThatDoNotHoldAPaletteLeaveItAsItWas) {
  e2e::EmulatedDrive drive;
  const std::vector<uint8_t> cmap = Ramp(768, 3);
  std::vector<uint8_t> truncated = ResourceFileBytes({{"CMAP", 768, cmap}}, 1);
  // Keeps 40 data bytes, too few for the working palette, while the entry still says 768.
  truncated.resize(75 + 10 + 40);
  std::vector<uint8_t> short_header = ResourceFileBytes({}, 0);
  // Ends before the entry count at byte 73, so there is no count to read.
  short_header.resize(60);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The last two cases hold the reader to the count: with 2 counted and 1 present it must fail at
  // the end of the file, and with 1 counted it must not go on to the valid CMAP behind it.
  const Case cases[] = {
      {"not a resource file", std::vector<uint8_t>(900, 'x')},
      {"shorter than its header", short_header},
      {"no entries", ResourceFileBytes({}, 0)},
      {"no CMAP resource", ResourceFileBytes({{"BRSH", 288, Ramp(288, 1)}}, 1)},
      {"a CMAP of 47 bytes", ResourceFileBytes({{"CMAP", 47, Ramp(47, 2)}}, 1)},
      {"cut off inside the CMAP's data", truncated},
      {"counting an entry that is not there", ResourceFileBytes({{"BRSH", 4, {1, 2, 3, 4}}}, 2)},
      {"a CMAP after the counted entries",
       ResourceFileBytes({{"BRSH", 4, {1, 2, 3, 4}}, {"CMAP", 768, cmap}}, 1)},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(e2e::WriteFile(drive.HostFile("BAD.CMP"), c.bytes));
    // A fresh palette for each file, so that bytes changed by one bad file can't affect the next
    // case.
    std::vector<uint8_t> palette = SomePalette();
    EXPECT_FALSE(ReadPaletteFile("D:\\BAD.CMP", palette.data())) << c.what;
    EXPECT_EQ(palette, SomePalette()) << c.what;
  }
  std::vector<uint8_t> palette = SomePalette();
  // A file that can't be opened is held to the same rule as a damaged one.
  EXPECT_FALSE(ReadPaletteFile("D:\\NONE.CMP", palette.data())) << "no such file";
  EXPECT_EQ(palette, SomePalette());
}

TEST(PaletteFile, ReplacingAFileWritesItWholeAndLeavesNothingElse) {
  e2e::EmulatedDrive drive;
  // The old file is itself a valid palette with other values, so if the write left it in place the
  // read would succeed and the comparison would fail.
  const std::vector<uint8_t> old_bytes = ResourceFileBytes({{"CMAP", 768, Ramp(768, 9)}}, 1);
  ASSERT_TRUE(e2e::WriteFile(drive.HostFile("OLD.CMP"), old_bytes));
  const std::vector<uint8_t> palette = SomePalette();
  ASSERT_TRUE(WritePaletteFile("D:\\OLD.CMP", palette.data()));
  uint8_t read[kPaletteBytes] = {};
  ASSERT_TRUE(ReadPaletteFile("D:\\OLD.CMP", read));
  EXPECT_EQ(std::vector<uint8_t>(read, read + kPaletteBytes), palette);
  // The drive's directory must hold the one file and nothing more, so a temporary or backup copy
  // left by the write fails the test.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(drive.dir.path))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"OLD.CMP"});
}

}  // namespace
