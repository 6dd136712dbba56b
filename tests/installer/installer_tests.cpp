// The configurator as a user meets it: the real program run headless in a folder holding
// copies of the installed files, driven by input scripts, its text shots and the files it
// leaves; and the paint program started from the program file it changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "generated/config_offset.h"
#include "platform/little_endian.h"
#include "resources/printer_modules.h"
#include "resources/resource_file.h"
#include "shell/config_block.h"
#include "tests/support/emulated_drive.h"
#include "tests/support/program_runner.h"
#include "ui/glyphs.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Whole files in one read: the program file is megabytes, and the tests read it often.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  EXPECT_TRUE(in) << path;
  if (!in) return {};
  Bytes bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The text screen a shot recorded: 25 rows of 80 characters and their attributes.
struct TextShot {
  std::vector<std::string> rows, attributes;
  std::string Row(int row) const {  // 1-based, as the screen counts
    return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[row - 1] : "";
  }
  int Attribute(int column, int row) const {
    const std::string& line = attributes.at(static_cast<size_t>(row - 1));
    return std::stoi(line.substr(static_cast<size_t>(2 * (column - 1)), 2), nullptr, 16);
  }
  // The text from `column` (1-based) with the blanks at its end removed.
  std::string TextFrom(int column, int row) const {
    std::string line = Row(row);
    if (static_cast<int>(line.size()) < column) return "";
    line = line.substr(static_cast<size_t>(column - 1));
    return line.substr(0, line.find_last_not_of(' ') + 1);
  }
};

TextShot ReadShot(const std::string& path) {
  TextShot shot;
  std::ifstream text(path, std::ios::binary), attributes(path + ".attr");
  for (std::string line; std::getline(text, line);) shot.rows.push_back(line);
  for (std::string line; std::getline(attributes, line);) shot.attributes.push_back(line);
  EXPECT_EQ(shot.rows.size(), 25u) << path;
  EXPECT_EQ(shot.attributes.size(), 25u) << path;
  for (const std::string& row : shot.rows) EXPECT_EQ(row.size(), 80u);
  return shot;
}

// --- Resource files built for the tests ---------------------------------------------------------

struct Entry {
  std::string type;
  uint32_t id;
  Bytes data;
};

// A resource file written with the resource library on an emulated drive.
Bytes BuildResourceFile(const std::vector<Entry>& entries) {
  e2e::EmulatedDrive drive;
  EXPECT_EQ(resources::CreateResourceFile("D:\\BUILT.RES", "Printer drivers for a test"), 1);
  resources::ResourceHandle handle = resources::OpenResourceFile("D:\\BUILT.RES");
  EXPECT_NE(handle, 0);
  for (const Entry& entry : entries)
    EXPECT_EQ(resources::AddResource(handle, entry.type.c_str(), entry.id,
                                     static_cast<uint16_t>(entry.data.size()), entry.data.data()),
              1);
  resources::CloseResourceFile(handle);
  return ReadBytes(drive.HostFile("BUILT.RES"));
}

// A printer-driver entry's data: the magic, the driver record (entry pointers, fields) with
// the name at image offset 45, and a little body after it.
Bytes PrinterDriver(const std::string& name, const std::string& magic = "VORNPRDR") {
  Bytes data(magic.begin(), magic.end());
  Bytes image(45, 0);
  Put16(image.data() + 32, 2400);  // dots per row
  Put16(image.data() + 36, 1);     // rows per band
  image.insert(image.end(), name.begin(), name.end());
  image.push_back(0);
  for (int i = 0; i < 16; ++i) image.push_back(static_cast<uint8_t>(0xA0 + i));
  data.insert(data.end(), image.begin(), image.end());
  return data;
}

// The entries of a resource file as they are counted, read without the library.
std::vector<Entry> EntriesOf(const Bytes& file) {
  std::vector<Entry> entries;
  if (file.size() < 75) return entries;
  size_t at = 75;
  for (uint16_t i = 0; i < Get16(file.data() + 73); ++i) {
    if (at + 10 > file.size()) break;
    Entry entry{
        std::string(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4),
        Get32(file.data() + at + 4),
        {}};
    uint16_t length = Get16(file.data() + at + 8);
    if (at + 10 + length > file.size()) break;
    entry.data.assign(file.begin() + static_cast<long>(at) + 10,
                      file.begin() + static_cast<long>(at + 10 + length));
    entries.push_back(entry);
    at += 10 + length;
  }
  return entries;
}

std::vector<Entry> OfType(const std::vector<Entry>& entries, const std::string& type) {
  std::vector<Entry> found;
  for (const Entry& entry : entries)
    if (entry.type == type) found.push_back(entry);
  return found;
}

// --- An installation: copies of the installed files in a folder of their own -------------------

class Installation {
 public:
  Installation() {
    for (const char* name : {"TSYE.EXE", "TSYE.RES", "TSYEPDR.RES"})
      fs::copy_file(e2e::DistDir() + "/" + name, dir_.File(name));
  }
  std::string File(const std::string& name) const { return dir_.File(name); }
  const std::string& Folder() const { return dir_.path; }

  // `file_size_limit` (bytes, 0 for none) stands in for a disk that fills up.
  e2e::RunResult Configure(const std::string& script,
                           std::vector<std::pair<std::string, std::string>> environment = {},
                           const std::string& working_dir = "", uint64_t file_size_limit = 0) {
    e2e::Run run;
    run.program = "installer";
    run.script = script;
    run.environment = std::move(environment);
    run.file_size_limit = file_size_limit;
    return e2e::RunProgram(run, working_dir.empty() ? dir_.path : working_dir);
  }
  // The paint program of this folder, started from the folder, finding TSYE.RES beside it.
  e2e::RunResult Paint(const std::string& script, std::vector<std::string> arguments = {}) {
    e2e::Run run;
    run.program = File("TSYE.EXE");
    run.script = script;
    run.arguments = std::move(arguments);
    return e2e::RunProgram(run, dir_.path);
  }
  TextShot Shot(const std::string& name) const { return ReadShot(File(name)); }

  Bytes Program() const { return ReadBytes(File("TSYE.EXE")); }
  Bytes Block() const {
    Bytes program = Program();
    if (program.size() < kConfigBlockOffset + kConfigBlockSize) return {};
    return Bytes(program.begin() + kConfigBlockOffset,
                 program.begin() + kConfigBlockOffset + kConfigBlockSize);
  }
  void SetBlockBytes(size_t offset, const Bytes& bytes) {
    Bytes program = Program();
    std::copy(bytes.begin(), bytes.end(),
              program.begin() + static_cast<long>(kConfigBlockOffset + offset));
    ASSERT_TRUE(e2e::WriteFile(File("TSYE.EXE"), program));
  }
  void Write(const std::string& name, const Bytes& bytes) {
    ASSERT_TRUE(e2e::WriteFile(File(name), bytes));
  }
  // Names in the folder other than the installed files and the run's own.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path)) {
      std::string name = entry.path().filename().string();
      if (name != "TSYE.EXE" && name != "TSYE.RES" && name != "TSYEPDR.RES" &&
          name != "input.script" && name != "output.txt" && name.rfind("shot", 0) != 0)
        names.push_back(name);
    }
    return names;
  }

 private:
  e2e::TempDir dir_;
};

uint16_t Word(const Bytes& block, size_t offset) { return Get16(block.data() + offset); }
std::string Text(const Bytes& block, size_t offset) {
  return std::string(reinterpret_cast<const char*>(block.data() + offset));
}

// The script that opens the settings page and moves `downs` fields down.
std::string ToField(int downs) {
  std::string script = "key F1\n";
  for (int i = 0; i < downs; ++i) script += "key Down\n";
  return script;
}
const std::string kSaveFromSettings = "key Esc\nkey F10\n";

// --- The screens -----------------------------------------------------------------------------

TEST(Installer, PageSelectorAndSettingsPageShowTheirTextsWhereTheyBelong) {
  Installation installation;
  e2e::RunResult result =
      installation.Configure("shot shot-selector.txt\nkey F1\nshot shot-settings.txt\nkey F9\n");
  EXPECT_EQ(result.status, 0) << result.output;

  TextShot selector = installation.Shot("shot-selector.txt");
  EXPECT_EQ(selector.TextFrom(1, 1), "   TSY 16 installer version 1.0");
  EXPECT_EQ(selector.TextFrom(4, 10), " F1: RUN TIME DEFAULTS");
  EXPECT_EQ(selector.TextFrom(4, 11), " F2: EDIT PRINTERS");
  EXPECT_EQ(selector.TextFrom(4, 13), " F9: ABORT");
  EXPECT_EQ(selector.TextFrom(4, 14), "F10: SAVE CONFIGURATION");
  EXPECT_EQ(selector.TextFrom(1, 25), "   Select an installation page");
  // The title and status bars span the screen; key labels are white, page names grey.
  for (int column : {1, 40, 80}) {
    EXPECT_EQ(selector.Attribute(column, 1), 0x70) << column;
    EXPECT_EQ(selector.Attribute(column, 25), 0x70) << column;
  }
  EXPECT_EQ(selector.Attribute(6, 10), 0x0F);
  EXPECT_EQ(selector.Attribute(10, 10), 0x07);
  EXPECT_EQ(selector.Attribute(4, 14), 0x0F);

  TextShot settings = installation.Shot("shot-settings.txt");
  EXPECT_EQ(settings.Row(1).substr(0, 59),
            "   Tessary 16 installer version 1.0" + std::string(24, ' '));
  EXPECT_EQ(settings.TextFrom(60, 1), "RUN TIME DEFAULTS");
  for (int column : {1, 40, 60, 80}) EXPECT_EQ(settings.Attribute(column, 1), 0x70) << column;
  EXPECT_EQ(settings.TextFrom(1, 25),
            "   \x17 moves, \x11\xC4\xD9 toggles or edits, Esc aborts, F10 saves changes");
  const char* const kRows[] = {
      "           Default printer: PostScript 100 DPI",
      "              Printer port:LPT1",
      "         Default new width: 640",
      "         Default new depth: 480",
      "          Macbinary header: YES",
      "    Compress IFF/LBM files: YES",
      "       Compress TIFF files: YES",
      "      Create GIF 87a files: NO",
      "    Default to full screen: NO",
      "          Startup function: NONE",
      "         Default file type: PCX",
      " File type for save screen: PCX",
      "    Palette file extension: CMP",
      "      Brush file extension: BRS",
      "       Small airbrush size: 6",
      "       Large airbrush size: 12",
      "                 Menu type: DROP DOWN",
      "              Image memory: DOS",
      "                 Drive map: ABCDEFGHIJ",
      "           Path to TSY.RES: Z:\\",
  };
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(settings.TextFrom(4, 3 + i), kRows[i]) << "row " << 3 + i;
    // The first field's label is highlighted, every other label and every value is not.
    EXPECT_EQ(settings.Attribute(4, 3 + i), i == 0 ? 0x70 : 0x07) << "row " << 3 + i;
    EXPECT_EQ(settings.Attribute(32, 3 + i), 0x07) << "row " << 3 + i;
  }
  EXPECT_EQ(settings.Attribute(30, 3), 0x70);
  EXPECT_EQ(settings.Attribute(31, 3), 0x07);
}

// --- Every field's Enter action ---------------------------------------------------------------

struct FieldCase {
  const char* what;
  int downs;            // from the first field
  std::string actions;  // on the field
  std::string shown;    // the field's row from column 4 afterwards
  size_t offset;        // the block field that changes
  int width;            // its bytes: 2 for a word, else the text field's size
  uint16_t word;        // the stored word, or
  const char* text;     // the stored text
};

std::string Enters(int count) {
  std::string keys;
  for (int i = 0; i < count; ++i) keys += "key Enter\n";
  return keys;
}
// The editor opened, emptied and given `typed`.
std::string Typed(const std::string& typed) {
  return "key Enter\nkey Esc\n" + (typed.empty() ? "" : "type " + typed + "\n") + "key Enter\n";
}

const FieldCase kFieldCases[] = {
    {"one Enter on the printer", 0, Enters(1), "           Default printer: PostScript 150 DPI",
     offsetof(ConfigBlock, default_printer), 2, 6, nullptr},
    {"four Enters wrap past Dot matrix", 0, Enters(4),
     "           Default printer: LaserJet 75 DPI", offsetof(ConfigBlock, default_printer), 2, 0,
     nullptr},
    {"nine Enters come back", 0, Enters(9), "           Default printer: PostScript 100 DPI",
     offsetof(ConfigBlock, default_printer), 2, 5, nullptr},
    {"port", 1, Enters(2), "              Printer port:LPT3", offsetof(ConfigBlock, printer_port),
     2, 2, nullptr},
    {"port wraps", 1, Enters(3), "              Printer port:LPT1",
     offsetof(ConfigBlock, printer_port), 2, 0, nullptr},
    {"width 32759 is stored", 2, Typed("32759"), "         Default new width: 32759",
     offsetof(ConfigBlock, new_width), 2, 32759, nullptr},
    {"width 32760 is refused", 2, Typed("32760"), "         Default new width: 640",
     offsetof(ConfigBlock, new_width), 2, 640, nullptr},
    {"width 31 is refused", 2, Typed("31"), "         Default new width: 640",
     offsetof(ConfigBlock, new_width), 2, 640, nullptr},
    {"width 65568 is refused, not wrapped to 32", 2, Typed("65568"),
     "         Default new width: 640", offsetof(ConfigBlock, new_width), 2, 640, nullptr},
    {"width that is no number", 2, Typed("3a2"), "         Default new width: 640",
     offsetof(ConfigBlock, new_width), 2, 640, nullptr},
    {"width left empty", 2, Typed(""), "         Default new width: 640",
     offsetof(ConfigBlock, new_width), 2, 640, nullptr},
    {"the editor starts with the number", 2,
     "key Enter\nkey Backspace\nkey Backspace\ntype 7\n"
     "key Enter\n",
     "         Default new width: 67", offsetof(ConfigBlock, new_width), 2, 67, nullptr},
    {"depth 32", 3, Typed("32"), "         Default new depth: 32", offsetof(ConfigBlock, new_depth),
     2, 32, nullptr},
    {"MacBinary", 4, Enters(1), "          Macbinary header: NO",
     offsetof(ConfigBlock, macbinary_option), 2, 2, nullptr},
    {"IFF", 5, Enters(1), "    Compress IFF/LBM files: NO", offsetof(ConfigBlock, iff_option), 2, 1,
     nullptr},
    {"TIFF", 6, Enters(1), "       Compress TIFF files: NO", offsetof(ConfigBlock, tiff_option), 2,
     0x10, nullptr},
    {"GIF", 7, Enters(1), "      Create GIF 87a files: YES", offsetof(ConfigBlock, gif_option), 2,
     0x1000, nullptr},
    {"GIF twice", 7, Enters(2), "      Create GIF 87a files: NO", offsetof(ConfigBlock, gif_option),
     2, 0, nullptr},
    {"full screen", 8, Enters(1), "    Default to full screen: YES",
     offsetof(ConfigBlock, full_screen), 2, 0xFFFF, nullptr},
    {"startup function", 9, Enters(3), "          Startup function: ABOUT",
     offsetof(ConfigBlock, startup_function), 2, 3, nullptr},
    {"startup function wraps", 9, Enters(4), "          Startup function: NONE",
     offsetof(ConfigBlock, startup_function), 2, 0, nullptr},
    {"gif is stored as GIF", 10, Typed("gif"), "         Default file type: GIF",
     offsetof(ConfigBlock, file_type), 4, 0, "GIF"},
    {"an empty file type keeps the old", 10, Typed(""), "         Default file type: PCX",
     offsetof(ConfigBlock, file_type), 4, 0, "PCX"},
    {"screen-save type", 11, Typed("bmp"), " File type for save screen: BMP",
     offsetof(ConfigBlock, screen_save_type), 4, 0, "BMP"},
    {"palette extension, at most 3", 12, Typed("palx"), "    Palette file extension: PAL",
     offsetof(ConfigBlock, palette_extension), 4, 0, "PAL"},
    {"pcx is stored as PCX", 13, Typed("pcx"), "      Brush file extension: PCX",
     offsetof(ConfigBlock, brush_extension), 4, 0, "PCX"},
    {"small airbrush 2 is refused", 14, Typed("2"), "       Small airbrush size: 6",
     offsetof(ConfigBlock, airbrush_small), 2, 6, nullptr},
    {"small airbrush 3 is stored", 14, Typed("3"), "       Small airbrush size: 3",
     offsetof(ConfigBlock, airbrush_small), 2, 3, nullptr},
    {"large airbrush 47 is stored", 15, Typed("47"), "       Large airbrush size: 47",
     offsetof(ConfigBlock, airbrush_large), 2, 47, nullptr},
    {"large airbrush 48 is refused", 15, Typed("48"), "       Large airbrush size: 12",
     offsetof(ConfigBlock, airbrush_large), 2, 12, nullptr},
    {"menu type", 16, Enters(1), "                 Menu type: PULL DOWN",
     offsetof(ConfigBlock, menu_type), 2, 1, nullptr},
    {"image memory", 17, Enters(2), "              Image memory: EMS",
     offsetof(ConfigBlock, image_memory), 2, 3, nullptr},
    {"image memory wraps", 17, Enters(3), "              Image memory: DOS",
     offsetof(ConfigBlock, image_memory), 2, 1, nullptr},
    {"drive map", 18, Typed("acdz"), "                 Drive map: ACDZ",
     offsetof(ConfigBlock, drive_map), 27, 0, "ACDZ"},
    {"drive map of 26 letters at most", 18, Typed("abcdefghijklmnopqrstuvwxyzab"),
     "                 Drive map: ABCDEFGHIJKLMNOPQRSTUVWXYZ", offsetof(ConfigBlock, drive_map), 27,
     0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"resource path gets its backslash", 19, Typed("c:\\tsye"),
     "           Path to TSY.RES: C:\\TSYE\\", offsetof(ConfigBlock, resource_path), 81, 0,
     "C:\\TSYE\\"},
    {"an empty resource path is one backslash", 19, Typed(""), "           Path to TSY.RES: \\",
     offsetof(ConfigBlock, resource_path), 81, 0, "\\"},
};

TEST(Installer, EveryFieldTogglesStepsOrEditsAndTheSaveWritesOnlyThatField) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(c.what);
    Installation installation;
    Bytes program_before = installation.Program();
    Bytes before = installation.Block();
    e2e::RunResult result = installation.Configure(ToField(c.downs) + c.actions +
                                                   "shot shot.txt\n" + kSaveFromSettings);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("TSYE.EXE updated."), std::string::npos) << result.output;
    EXPECT_EQ(installation.Shot("shot.txt").TextFrom(4, 3 + c.downs), c.shown);

    Bytes after = installation.Block();
    ASSERT_EQ(after.size(), before.size());
    if (c.text) {
      EXPECT_EQ(Text(after, c.offset), c.text);
      // The rest of a text field is cleared.
      for (size_t i = c.offset + std::strlen(c.text); i < c.offset + c.width; ++i)
        EXPECT_EQ(after[i], 0) << i;
    } else {
      EXPECT_EQ(Word(after, c.offset), c.word);
    }
    // Nothing else of the block, and nothing outside it, changes.
    Bytes program_after = installation.Program();
    ASSERT_EQ(program_after.size(), program_before.size());
    const size_t field = kConfigBlockOffset + c.offset;
    EXPECT_EQ(std::memcmp(program_after.data(), program_before.data(), field), 0);
    const size_t rest = field + static_cast<size_t>(c.width);
    EXPECT_EQ(std::memcmp(program_after.data() + rest, program_before.data() + rest,
                          program_before.size() - rest),
              0);
    EXPECT_TRUE(installation.Leftovers().empty());
  }
}

// Up from the first field goes to the last, Down from the last to the first, Home and End.
TEST(Installer, FieldMovesWrapAndJump) {
  struct Move {
    std::string keys;
    int row;
  };
  const Move kMoves[] = {{"key Up\n", 22},
                         {"key End\nkey Down\n", 3},
                         {"key End\n", 22},
                         {"key End\nkey Home\n", 3},
                         {"key Down\nkey Down\nkey Up\n", 4}};
  for (const Move& move : kMoves) {
    SCOPED_TRACE(move.keys);
    Installation installation;
    installation.Configure("key F1\n" + move.keys + "shot shot.txt\nkey F9\n");
    TextShot shot = installation.Shot("shot.txt");
    for (int row = 3; row <= 22; ++row)
      EXPECT_EQ(shot.Attribute(4, row), row == move.row ? 0x70 : 0x07) << row;
  }
}

// The line editor: what is shown while editing and what it gives.
TEST(Installer, LineEditorOverwritesInsertsDeletesAndMoves) {
  struct EditCase {
    std::string keys;     // after Enter on the drive map
    std::string editing;  // the row from column 32 while editing
    std::string stored;
  };
  const std::string underscores(22, '_');
  const EditCase kCases[] = {
      {"key Esc\ntype abcd\n", "abcd" + underscores, "ABCD"},
      {"key Esc\ntype abcd\nkey Home\ntype X\n", "Xbcd" + underscores, "XBCD"},
      {"key Esc\ntype abcd\nkey Home\nkey Ins\ntype X\n", "Xabcd" + std::string(21, '_'), "XABCD"},
      {"key Esc\ntype abcd\nkey Left\nkey Left\nkey Backspace\n", "acd_" + underscores, "ACD"},
      {"key Esc\ntype abcd\nkey Home\nkey Right\nkey Del\n", "acd_" + underscores, "ACD"},
      {"key Esc\ntype abcd\nkey Backspace\n", "abc_" + underscores, "ABC"},
      {"key Esc\ntype abcd\nkey Home\nkey End\ntype e\n", "abcde" + std::string(21, '_'), "ABCDE"},
      {"key Esc\ntype abcd\nkey Home\nkey Del\nkey Del\nkey Del\nkey Del\nkey Del\n",
       std::string(26, '_'), "ABCDEFGHIJ"},  // emptied: the old text stays
  };
  for (const EditCase& c : kCases) {
    SCOPED_TRACE(c.keys);
    Installation installation;
    installation.Configure(ToField(18) + "key Enter\n" + c.keys + "shot shot.txt\nkey Enter\n" +
                           kSaveFromSettings);
    EXPECT_EQ(installation.Shot("shot.txt").Row(21).substr(31, 26), c.editing);
    EXPECT_EQ(Text(installation.Block(), offsetof(ConfigBlock, drive_map)), c.stored);
  }
}

// An empty resource path becomes the current directory on entering the page; Esc, then F10 at
// the selector, saves it.
TEST(Installer, EnteringTheSettingsPageFillsAnEmptyResourcePath) {
  Installation installation;
  installation.SetBlockBytes(offsetof(ConfigBlock, resource_path), Bytes(81, 0));
  fs::create_directory(installation.File("WORK"));
  for (const char* name : {"TSYE.EXE", "TSYE.RES", "TSYEPDR.RES"})
    fs::rename(installation.File(name), installation.File(std::string("WORK/") + name));
  e2e::RunResult result =
      installation.Configure("key F1\nshot ../shot.txt\nkey Esc\nkey F10\n",
                             {{"TSYE_DRIVE_C", installation.Folder()}}, installation.File("WORK"));
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(installation.Shot("shot.txt").TextFrom(4, 22),
            "           Path to TSY.RES: C:\\WORK\\");
  Bytes program = ReadBytes(installation.File("WORK/TSYE.EXE"));
  ASSERT_GE(program.size(), kConfigBlockOffset + kConfigBlockSize);
  EXPECT_EQ(Text(Bytes(program.begin() + kConfigBlockOffset, program.end()),
                 offsetof(ConfigBlock, resource_path)),
            "C:\\WORK\\");
}

TEST(Installer, AbortLeavesTheProgramByteForByteAndSaveKeepsItExecutable) {
  Installation installation;
  Bytes before = installation.Program();
  e2e::RunResult result =
      installation.Configure(ToField(0) + "key Enter\nkey Down\nkey Enter\nkey Esc\nkey F9\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("Aborted"), std::string::npos) << result.output;
  EXPECT_EQ(installation.Program(), before);

  // F10 on the settings page goes back to the selector too, where F10 saves.
  result = installation.Configure(ToField(0) + "key Enter\nkey F10\nkey F10\n");
  EXPECT_NE(result.output.find("TSYE.EXE updated."), std::string::npos) << result.output;
  EXPECT_EQ(Word(installation.Block(), offsetof(ConfigBlock, default_printer)), 6);
  struct stat info;
  ASSERT_EQ(stat(installation.File("TSYE.EXE").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
}

// Values the configurator never writes: shown blank (texts cut to their field and to the
// screen), left alone by Enter, and saved as they were.
TEST(Installer, ValuesOutsideTheirSetsAreShownBlankAndKept) {
  Installation installation;
  installation.SetBlockBytes(offsetof(ConfigBlock, default_printer), {12, 0});
  installation.SetBlockBytes(offsetof(ConfigBlock, printer_port), {7, 0});
  installation.SetBlockBytes(offsetof(ConfigBlock, startup_function), {9, 0});
  installation.SetBlockBytes(offsetof(ConfigBlock, menu_type), {0, 0});
  installation.SetBlockBytes(offsetof(ConfigBlock, image_memory), {4, 0});
  installation.SetBlockBytes(offsetof(ConfigBlock, file_type), {'A', 'B', 'C', 'D'});
  installation.SetBlockBytes(offsetof(ConfigBlock, drive_map), Bytes(27, 'Q'));
  installation.SetBlockBytes(offsetof(ConfigBlock, resource_path), Bytes(81, 'X'));
  Bytes before = installation.Block();
  std::string script = "key F1\n";
  for (int downs : {0, 1, 9, 16, 17})
    script += "key Home\n" + ToField(downs).substr(7) + "key Enter\n";
  e2e::RunResult result = installation.Configure(script + "shot shot.txt\n" + kSaveFromSettings);
  EXPECT_EQ(result.status, 0) << result.output;
  TextShot shot = installation.Shot("shot.txt");
  for (int row : {3, 4, 12, 19, 20}) EXPECT_EQ(shot.TextFrom(31, row), "") << row;
  EXPECT_EQ(shot.TextFrom(31, 13), " ABCD");
  EXPECT_EQ(shot.TextFrom(31, 21), " " + std::string(27, 'Q'));
  EXPECT_EQ(shot.TextFrom(31, 22), " " + std::string(48, 'X'));
  EXPECT_EQ(shot.TextFrom(1, 23), "");
  EXPECT_EQ(installation.Block(), before);
}

// --- The start checks ---------------------------------------------------------------------------

TEST(Installer, AProgramFileItCannotUseIsReportedAndLeftAlone) {
  struct StartCase {
    const char* what;
    void (*damage)(Installation*);
    const char* message;
  };
  const StartCase kCases[] = {
      {"missing", [](Installation* i) { fs::remove(i->File("TSYE.EXE")); },
       "Error locating TSYE.EXE."},
      {"read-only", [](Installation* i) { fs::permissions(i->File("TSYE.EXE"), fs::perms(0555)); },
       "Error locating TSYE.EXE."},
      {"shorter than the block",
       [](Installation* i) {
         fs::resize_file(i->File("TSYE.EXE"), kConfigBlockOffset + kConfigBlockSize - 1);
       },
       "Error locating configuration block."},
      {"ending before the block",
       [](Installation* i) { fs::resize_file(i->File("TSYE.EXE"), 1000); },
       "Error locating configuration block."},
      {"a damaged magic", [](Installation* i) { i->SetBlockBytes(3, {'E'}); },
       "Error locating configuration block."},
      {"major version 2",
       [](Installation* i) {
         i->SetBlockBytes(4, {2, 0});
       },
       "Incorrect installer version."},
      {"minor version 1",
       [](Installation* i) {
         i->SetBlockBytes(6, {1, 0});
       },
       "Incorrect installer version."},
      {"revision 102",
       [](Installation* i) {
         i->SetBlockBytes(8, {102, 0});
       },
       "Incorrect installer version."},
  };
  for (const StartCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Installation installation;
    c.damage(&installation);
    Bytes before;
    if (fs::exists(installation.File("TSYE.EXE"))) before = installation.Program();
    e2e::RunResult result = installation.Configure("key F1\nkey Enter\nkey F10\nkey F10\n");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(result.output, std::string(c.message) + "\n");
    if (!before.empty()) {
      EXPECT_EQ(installation.Program(), before);
    }
  }
}

// --- A save that fails ---------------------------------------------------------------------------

TEST(Installer, ASaveThatCannotBeWrittenLeavesTheOldProgramByteForByte) {
  Installation installation;
  Bytes before = installation.Program();
  // Room for the run's own files, not for a second copy of the program.
  e2e::RunResult result = installation.Configure(ToField(0) + "key Enter\n" + kSaveFromSettings, {},
                                                 "", before.size() / 2);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("Update error - TSYE.EXE is corrupted."), std::string::npos)
      << result.output;
  EXPECT_EQ(installation.Program(), before);
  EXPECT_TRUE(installation.Leftovers().empty());
}

// --- The printers page -------------------------------------------------------------------------

// Adds entries to a resource file of the installation with the resource library.
void AddEntries(const std::string& host_path, const std::vector<Entry>& entries) {
  e2e::EmulatedDrive drive;
  fs::copy_file(host_path, drive.HostFile("CHANGED.RES"));
  resources::ResourceHandle handle = resources::OpenResourceFile("D:\\CHANGED.RES");
  ASSERT_NE(handle, 0);
  for (const Entry& entry : entries)
    EXPECT_EQ(resources::AddResource(handle, entry.type.c_str(), entry.id,
                                     static_cast<uint16_t>(entry.data.size()), entry.data.data()),
              1);
  resources::CloseResourceFile(handle);
  fs::copy_file(drive.HostFile("CHANGED.RES"), host_path, fs::copy_options::overwrite_existing);
}

const std::string kLongName = "Wide carriage colour printer, 360 DPI";  // 37 characters

// A library of four drivers in file order, with an icon and a driver without its magic among
// them, neither of which is listed.
Bytes Library() {
  return BuildResourceFile({{"PDRV", 7, PrinterDriver("Dot matrix 9-pin")},
                            {"ICON", 1, Bytes(40, 0x55)},
                            {"PDRV", 3, PrinterDriver("Colour inkjet")},
                            {"PDRV", 9, PrinterDriver("Broken", "VORNIFMT")},
                            {"PDRV", 12, PrinterDriver(kLongName)}});
}

std::string Listed(const std::string& name, bool selected) {
  std::string row = std::string(1, selected ? '\xF0' : ' ') + " " + name.substr(0, 30);
  return row + std::string(32 - row.size(), ' ');
}

TEST(Installer, PrintersPageInstallsTheChosenDriverAndNoneRemovesIt) {
  Installation installation;
  Bytes library = Library();
  installation.Write("TSYEPDR.RES", library);
  Bytes resources_before = ReadBytes(installation.File("TSYE.RES"));
  ASSERT_TRUE(OfType(EntriesOf(resources_before), "PDRV").empty());

  // Nothing installed yet: "None" is selected and under the cursor. The inkjet is chosen.
  e2e::RunResult result = installation.Configure(
      "key F2\nshot shot-list.txt\nkey Down\nkey Down\nkey Enter\nshot shot-chosen.txt\n"
      "key F10\nshot shot-back.txt\nkey F9\n");
  EXPECT_NE(result.output.find("Aborted"), std::string::npos) << result.output;
  TextShot list = installation.Shot("shot-list.txt");
  EXPECT_EQ(list.TextFrom(1, 1), "   TSY 16 installer version 1.0");
  EXPECT_EQ(list.TextFrom(1, 25),
            "   \x17 to move, \x11\xC4\xD9 to select, F9 to abort, F10 to use this selection");
  const std::string kNames[] = {"None", "Dot matrix 9-pin", "Colour inkjet", kLongName};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.Row(3 + i).substr(3, 32), Listed(kNames[i], i == 0)) << i;
    EXPECT_EQ(list.Attribute(4, 3 + i), i == 0 ? 0x70 : 0x07) << i;
    EXPECT_EQ(list.Attribute(35, 3 + i), i == 0 ? 0x70 : 0x07) << i;
  }
  EXPECT_EQ(list.TextFrom(1, 7), "");
  TextShot chosen = installation.Shot("shot-chosen.txt");
  EXPECT_EQ(chosen.Row(3).substr(3, 32), Listed("None", false));
  EXPECT_EQ(chosen.Row(5).substr(3, 32), Listed("Colour inkjet", true));
  EXPECT_EQ(chosen.Attribute(4, 5), 0x70);
  EXPECT_EQ(installation.Shot("shot-back.txt").TextFrom(4, 10), " F1: RUN TIME DEFAULTS");

  // F9 at the selector does not undo the driver: TSYE.RES holds it as id 0, the library's
  // data unchanged, and everything else as it was.
  std::vector<Entry> after = EntriesOf(ReadBytes(installation.File("TSYE.RES")));
  std::vector<Entry> installed = OfType(after, "PDRV");
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_EQ(installed[0].id, 0u);
  EXPECT_EQ(installed[0].data, PrinterDriver("Colour inkjet"));
  std::vector<Entry> others;
  for (const Entry& entry : after)
    if (entry.type != "PDRV") others.push_back(entry);
  std::vector<Entry> original = EntriesOf(resources_before);
  ASSERT_EQ(others.size(), original.size());
  for (size_t i = 0; i < others.size(); ++i) {
    EXPECT_EQ(others[i].type, original[i].type);
    EXPECT_EQ(others[i].id, original[i].id);
    EXPECT_EQ(others[i].data, original[i].data);
  }
  EXPECT_TRUE(installation.Leftovers().empty());

  // The next run finds it installed (by its name); F9 on the page changes nothing; then the
  // long-named one replaces it, and then "None" removes it.
  Bytes with_inkjet = ReadBytes(installation.File("TSYE.RES"));
  installation.Configure("key F2\nshot shot-installed.txt\nkey Down\nkey Enter\nkey F9\nkey F9\n");
  TextShot marked = installation.Shot("shot-installed.txt");
  EXPECT_EQ(marked.Row(5).substr(3, 32), Listed("Colour inkjet", true));
  EXPECT_EQ(marked.Attribute(4, 5), 0x70);
  EXPECT_EQ(ReadBytes(installation.File("TSYE.RES")), with_inkjet);

  installation.Configure("key F2\nkey Down\nkey Enter\nkey F10\nkey F9\n");
  installed = OfType(EntriesOf(ReadBytes(installation.File("TSYE.RES"))), "PDRV");
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_EQ(installed[0].data, PrinterDriver(kLongName));

  installation.Configure("key F2\nkey Down\nkey Enter\nkey F10\nkey F9\n");  // wraps to None
  EXPECT_TRUE(OfType(EntriesOf(ReadBytes(installation.File("TSYE.RES"))), "PDRV").empty());
}

// Libraries and resource files that lie: the list shows what can be read, and a change that
// cannot be made leaves TSYE.RES as it was.
TEST(Installer, DamagedResourceFilesGiveShortListsOrMessagesAndStayWhole) {
  struct DamageCase {
    const char* what;
    void (*prepare)(Installation*);
    std::vector<std::string> listed;  // empty: no printers page offered
    const char* error;                // on the status line after F10 on the last record
    bool resources_unchanged;
  };
  const DamageCase kCases[] = {
      {"a library without entries removes the installed driver",
       [](Installation* i) {
         AddEntries(i->File("TSYE.RES"), {{"PDRV", 0, PrinterDriver("Colour inkjet")}});
         i->Write("TSYEPDR.RES", BuildResourceFile({}));
       },
       {""},
       nullptr,
       false},
      {"a library that counts more entries than it has",
       [](Installation* i) {
         Bytes library = Library();
         Put16(library.data() + 73, 60);
         i->Write("TSYEPDR.RES", library);
       },
       {"None", "Dot matrix 9-pin", "Colour inkjet", kLongName},
       nullptr,
       false},
      {"a library whose last entry runs past its end",
       [](Installation* i) {
         Bytes library = BuildResourceFile({{"PDRV", 7, PrinterDriver("Dot matrix 9-pin")},
                                            {"PDRV", 3, PrinterDriver("Colour inkjet")}});
         library.resize(library.size() - 20);
         i->Write("TSYEPDR.RES", library);
       },
       {"None", "Dot matrix 9-pin"},
       nullptr,
       false},
      {"a driver entry shorter than its magic",
       [](Installation* i) {
         i->Write("TSYEPDR.RES", BuildResourceFile({{"PDRV", 7, Bytes{'V', 'O', 'R', 'N'}},
                                                    {"PDRV", 3, PrinterDriver("Colour inkjet")}}));
       },
       {"None", "Colour inkjet"},
       nullptr,
       false},
      {"an installed driver too short to have a name",
       [](Installation* i) {
         AddEntries(i->File("TSYE.RES"), {{"PDRV", 0, Bytes{'V', 'O', 'R', 'N', 'P', 'R'}}});
         i->Write("TSYEPDR.RES", Library());
       },
       {"None", "Dot matrix 9-pin", "Colour inkjet", kLongName},
       nullptr,
       false},
      {"a resource file that counts more entries than it has",
       [](Installation* i) {
         Bytes file = ReadBytes(i->File("TSYE.RES"));
         Put16(file.data() + 73, static_cast<uint16_t>(Get16(file.data() + 73) + 5));
         i->Write("TSYE.RES", file);
         i->Write("TSYEPDR.RES", Library());
       },
       {"None", "Dot matrix 9-pin", "Colour inkjet", kLongName},
       " Error writing new resource to TSYE.RES",
       true},
      {"no library",
       [](Installation* i) { fs::remove(i->File("TSYEPDR.RES")); },
       {},
       nullptr,
       true},
      {"a library that is no resource file",
       [](Installation* i) { i->Write("TSYEPDR.RES", Bytes(200, 'x')); },
       {},
       nullptr,
       true},
      {"no resource file",
       [](Installation* i) {
         fs::remove(i->File("TSYE.RES"));
         i->Write("TSYEPDR.RES", Library());
       },
       {},
       nullptr,
       true},
  };
  for (const DamageCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Installation installation;
    c.prepare(&installation);
    Bytes before;
    bool had_resources = fs::exists(installation.File("TSYE.RES"));
    if (had_resources) before = ReadBytes(installation.File("TSYE.RES"));
    e2e::RunResult result = installation.Configure(
        "key F2\nshot shot-list.txt\nkey Up\nkey Enter\nkey F10\nshot shot-applied.txt\n"
        "key Enter\nkey F9\n");
    EXPECT_EQ(result.status, 0) << result.output;
    TextShot list = installation.Shot("shot-list.txt");
    if (c.listed.empty()) {
      // Still the selector, which does not offer the page.
      EXPECT_EQ(list.TextFrom(4, 10), " F1: RUN TIME DEFAULTS");
      EXPECT_EQ(list.TextFrom(1, 11), "");
    } else {
      for (int row = 3; row < 24; ++row) {
        size_t i = static_cast<size_t>(row - 3);
        bool named = i < c.listed.size() && !c.listed[i].empty();
        std::string name = named ? c.listed[i].substr(0, 30) : "";
        EXPECT_EQ(list.TextFrom(6, row), name.substr(0, name.find_last_not_of(' ') + 1)) << row;
      }
    }
    if (c.error) {
      TextShot applied = installation.Shot("shot-applied.txt");
      EXPECT_EQ(applied.TextFrom(1, 25), c.error);
      EXPECT_EQ(applied.Attribute(1, 25), 0x70);
    }
    if (had_resources && c.resources_unchanged) {
      EXPECT_EQ(ReadBytes(installation.File("TSYE.RES")), before);
    }
    if (!c.resources_unchanged) {
      // The last record was chosen: the long name, or nothing when the list was empty.
      std::vector<Entry> installed =
          OfType(EntriesOf(ReadBytes(installation.File("TSYE.RES"))), "PDRV");
      if (c.listed.size() <= 1) {
        EXPECT_TRUE(installed.empty());
      } else {
        ASSERT_EQ(installed.size(), 1u);
        EXPECT_EQ(installed[0].data.size() > 53
                      ? std::string(reinterpret_cast<const char*>(installed[0].data.data() + 53))
                      : "",
                  c.listed.back());
      }
    }
    EXPECT_TRUE(installation.Leftovers().empty());
  }
}

// More drivers than the screen has rows: the list scrolls to the cursor and keeps clear of
// the status line.
TEST(Installer, ALongPrinterListScrollsWithTheCursor) {
  Installation installation;
  std::vector<Entry> drivers;
  for (uint32_t id = 1; id <= 30; ++id)
    drivers.push_back({"PDRV", id, PrinterDriver("Printer " + std::to_string(id))});
  installation.Write("TSYEPDR.RES", BuildResourceFile(drivers));
  installation.Configure(
      "key F2\nshot shot-top.txt\nkey Up\nshot shot-end.txt\nkey Enter\n"
      "key F10\nkey F9\n");
  TextShot top = installation.Shot("shot-top.txt");
  EXPECT_EQ(top.TextFrom(4, 3), "\xF0 None");
  EXPECT_EQ(top.TextFrom(4, 23), "  Printer 20");
  EXPECT_EQ(top.TextFrom(1, 24), "");
  TextShot end = installation.Shot("shot-end.txt");
  EXPECT_EQ(end.TextFrom(4, 3), "  Printer 10");
  EXPECT_EQ(end.TextFrom(4, 23), "  Printer 30");
  EXPECT_EQ(end.Attribute(4, 23), 0x70);
  EXPECT_EQ(end.TextFrom(1, 25).substr(0, 14), "   \x17 to move, ");
  std::vector<Entry> installed =
      OfType(EntriesOf(ReadBytes(installation.File("TSYE.RES"))), "PDRV");
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_EQ(installed[0].data, PrinterDriver("Printer 30"));
}

TEST(Installer, AResourceFileThatCannotBeRewrittenKeepsItsDriver) {
  Installation installation;
  AddEntries(installation.File("TSYE.RES"), {{"PDRV", 0, PrinterDriver("Colour inkjet")}});
  installation.Write("TSYEPDR.RES", Library());
  Bytes before = ReadBytes(installation.File("TSYE.RES"));
  installation.Configure("key F2\nkey Down\nkey Enter\nkey F10\nshot shot.txt\nkey Enter\nkey F9\n",
                         {}, "", before.size() / 2);
  EXPECT_EQ(installation.Shot("shot.txt").TextFrom(1, 25),
            " Error writing new resource to TSYE.RES");
  EXPECT_EQ(ReadBytes(installation.File("TSYE.RES")), before);
  EXPECT_TRUE(installation.Leftovers().empty());
}

// --- The paint program with the changed settings -----------------------------------------------

constexpr uint32_t kWhite = 0xFFFFFF;

// Whether `text` stands in 8 x 8 characters of one colour at some point of the area (the
// last column of the last character is left out: an edit field's cursor may stand there).
bool ShowsTextIn(const e2e::Screen& screen, int left, int top, int right, int bottom,
                 const std::string& text) {
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      if (x + 8 * static_cast<int>(text.size()) > screen.width || y + 8 > screen.height) continue;
      bool match = true;
      bool have_ink = false;
      uint32_t ink = 0;
      for (size_t i = 0; i < text.size() && match; ++i) {
        const uint8_t* glyph = kCp437Glyphs[static_cast<uint8_t>(text[i])];
        for (int row = 0; row < 8 && match; ++row)
          for (int column = 0; column < 8 && match; ++column) {
            if (i + 1 == text.size() && column == 7) continue;
            uint32_t pixel = screen.At(x + 8 * static_cast<int>(i) + column, y + row);
            bool on = (glyph[row] & (0x80 >> column)) != 0;
            if (on && !have_ink) {
              ink = pixel;
              have_ink = true;
            }
            match = on ? pixel == ink : !have_ink || pixel != ink;
          }
      }
      if (match && have_ink) return true;
    }
  return false;
}

bool AllWhite(const e2e::Screen& screen, int left, int top, int right, int bottom) {
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (screen.At(x, y) != kWhite) return false;
  return true;
}

TEST(Installer, ThePaintProgramStartsWithTheSavedSettings) {
  Installation installation;
  // Width 320, depth 200, full screen, startup function New, pull-down menus.
  e2e::RunResult result = installation.Configure(
      ToField(2) + Typed("320") + "key Down\n" + Typed("200") +
      "key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\nkey Down\nkey Enter\n"
      "key End\nkey Up\nkey Up\nkey Up\nkey Enter\n" +
      kSaveFromSettings);
  ASSERT_NE(result.output.find("TSYE.EXE updated."), std::string::npos) << result.output;

  // Started, the program asks for a new picture with the new size preset, shows it full
  // screen, and its File menu closes again when the button comes up. With the option for
  // drop-down menus the same click leaves the menu open.
  const std::string script =
      "wait 300\nshot shot-new.png\nkey Enter\nwait 300\nclick 85 4\nwait 100\n"
      "shot shot-menu.png\n";
  for (bool drop_down : {false, true}) {
    SCOPED_TRACE(drop_down ? "drop-down menus by option" : "as configured");
    result = installation.Paint(
        script, drop_down ? std::vector<std::string>{"/DDM"} : std::vector<std::string>{});
    EXPECT_EQ(result.status, 0) << result.output;
    e2e::Screen asked, picture;
    ASSERT_TRUE(e2e::ReadPng(installation.File("shot-new.png"), &asked));
    ASSERT_TRUE(e2e::ReadPng(installation.File("shot-menu.png"), &picture));
    EXPECT_TRUE(ShowsTextIn(asked, 120, 60, 220, 110, "320"));
    EXPECT_TRUE(ShowsTextIn(asked, 120, 60, 220, 110, "200"));
    EXPECT_FALSE(ShowsTextIn(asked, 120, 60, 220, 110, "640"));

    // The 320 x 200 picture in the screen's corner below the menu bar, where the windowed
    // canvas has its tool palette; grey beyond its edges.
    for (int x : {0, 319}) EXPECT_EQ(picture.At(x, 211), kWhite) << x;
    EXPECT_NE(picture.At(321, 100), kWhite);
    EXPECT_NE(picture.At(100, 213), kWhite);
    EXPECT_EQ(AllWhite(picture, 0, 12, 319, 211), !drop_down);
  }
}

// The drivers of the real library, installed one after the other with the default printer set
// to the first driver mode: the paint program's Print dialog lists the installed driver's modes
// after the eight built-in printers, the first of them checked.
TEST(Installer, ThePrintDialogListsTheModesOfTheInstalledDriver) {
  std::vector<Entry> drivers =
      OfType(EntriesOf(ReadBytes(e2e::DistDir() + "/TSYEPDR.RES")), "PDRV");
  ASSERT_FALSE(drivers.empty());
  Installation installation;
  e2e::RunResult result = installation.Configure(ToField(0) + Enters(3) + kSaveFromSettings);
  ASSERT_NE(result.output.find("TSYE.EXE updated."), std::string::npos) << result.output;
  for (size_t d = 0; d < drivers.size(); ++d) {
    const Bytes& data = drivers[d].data;
    char modes[8][kPrinterNameBytes];
    int count = PrinterModeNames(data.data() + 8, static_cast<uint32_t>(data.size() - 8), modes, 8);
    ASSERT_GT(count, 0) << d;
    SCOPED_TRACE(modes[0]);
    // The page opens on the driver installed last, so the next one is one row down.
    installation.Configure("key F2\nkey Down\nkey Enter\nkey F10\nkey F9\n");
    std::vector<Entry> installed =
        OfType(EntriesOf(ReadBytes(installation.File("TSYE.RES"))), "PDRV");
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0].data, data);

    installation.Paint(
        "key alt+n\nwait 50\nkey Enter\nwait 100\nkey alt+p\nwait 200\n"
        "shot shot-print.png\n");
    e2e::Screen dialog;
    ASSERT_TRUE(e2e::ReadPng(installation.File("shot-print.png"), &dialog));
    // Entry i's check box at (72, 70 + 20 i), its name to the right of it.
    for (int i = 0; i < count; ++i) {
      int y = 70 + 20 * (8 + i);
      EXPECT_TRUE(ShowsTextIn(dialog, 80, y - 4, 120, y + 12, modes[i])) << modes[i];
    }
    auto box_differs = [&](int a, int b) {
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
          if (dialog.At(70 + x, 68 + 20 * a + y) != dialog.At(70 + x, 68 + 20 * b + y)) return true;
      return false;
    };
    EXPECT_FALSE(box_differs(5, 7));  // both off
    EXPECT_TRUE(box_differs(8, 7));   // the first mode on
  }
}

}  // namespace
