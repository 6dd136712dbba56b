// The resource compiler: builds a resource file from a manifest of entries.
//
//   rescomp OUTPUT "DESCRIPTION" MANIFEST...
//
// Each manifest line is "TYPE ID SOURCE CONVERTER" ('#' starts a comment); SOURCE is relative to
// its manifest's folder. The entries are added in manifest order, the manifests one after the
// other, so the same sources always give the same bytes. Converters:
//   raw      the file's bytes
//   icon     text art -> monochrome picture with the pixel bytes inverted (ICON entries)
//   mono     text art -> monochrome picture (BTMP, UNI_)
//   brush    eight 16 x 16 text-art blocks -> a 288-byte brush set
//   palette  16 "R G B" lines -> a 768-byte colour map (entries 16..255 black)
//   text     one line of text -> a 43-byte NUL-padded message (TEXT entries)
//   bytes    numbers 0..255 separated by white space, ';' lines skipped -> those bytes (RMAP)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "resources/resource_file.h"
#include "tools/art.h"

namespace {

// Binary mode keeps the bytes as they are on disk. An empty file succeeds with no bytes, and the
// length is not limited here: main refuses an entry over 65535 bytes.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Packs each shape into a 36-byte record: the last used column at byte 0, the last used row at
// byte 2, then sixteen rows of two bytes from byte 4. Eight records make the 288 bytes.
bool ConvertBrushes(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  std::vector<art::Bitmap> shapes;
  if (!art::ReadBlocks(path, &shapes, error)) return false;
  // The exact count matters because the loop below always reads eight shapes and the buffer has
  // room for just eight records.
  if (shapes.size() != 8) {
    *error = path + ": a brush set has 8 shapes, not " + std::to_string(shapes.size());
    return false;
  }
  out->assign(288, 0);
  for (size_t i = 0; i < 8; ++i) {
    const art::Bitmap& shape = shapes[i];
    if (shape.width != 16 || shape.height != 16) {
      *error = path + ": brush " + std::to_string(i) + " is not 16 x 16";
      return false;
    }
    uint8_t* record = out->data() + 36 * i;
    // Both stay 0 for a shape without any '#', which gives the same extents as a single dot in the
    // top left corner.
    int last_column = 0, last_row = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        if (shape.rows[y][x] != '#') continue;
        // The leftmost pixel is the high bit. For x = 10, y = 3 the byte is 4 + 6 + 1 = 11 and the
        // mask is 0x80 >> 2 = 0x20.
        record[4 + 2 * y + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        if (x > last_column) last_column = x;
        if (y > last_row) last_row = y;
      }
    }
    // The extents are at most 15, so one byte holds each; bytes 1 and 3 keep the zeros from
    // assign.
    record[0] = static_cast<uint8_t>(last_column);
    record[2] = static_cast<uint8_t>(last_row);
  }
  return true;
}

// Reads exactly 16 colours, three bytes each in the order R, G, B, so entry 5 lands at bytes 15 to
// 17.
bool ConvertPalette(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  out->assign(768, 0);
  std::string line;
  int entries = 0, line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    // Skipped lines still count in line_number, so messages name the true line, but they take no
    // palette entry. A ';' counts as a comment mark only in the first column.
    if (line.empty() || line[0] == ';') continue;
    std::istringstream fields(line);
    int r, g, b;
    std::string rest;
    // Reading `rest` succeeds only when a fourth field follows, which makes the line an error. The
    // test for entries == 16 refuses a seventeenth colour before it is stored.
    if (!(fields >> r >> g >> b) || (fields >> rest) || r < 0 || g < 0 || b < 0 || r > 255 ||
        g > 255 || b > 255 || entries == 16) {
      *error = path + ":" + std::to_string(line_number) + ": expected \"R G B\" (0..255), 16 lines";
      return false;
    }
    (*out)[3 * entries] = static_cast<uint8_t>(r);
    (*out)[3 * entries + 1] = static_cast<uint8_t>(g);
    (*out)[3 * entries + 2] = static_cast<uint8_t>(b);
    ++entries;
  }
  if (entries != 16) {
    *error = path + ": a palette has 16 entries, not " + std::to_string(entries);
    return false;
  }
  return true;
}

// Takes the first line and ignores whatever follows it.
bool ConvertText(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  std::ifstream in(path);
  std::string line;
  // A file with nothing in it fails here too, since getline finds no line; a file that starts with
  // a blank line gives a message of 43 zeros.
  if (!in || !std::getline(in, line)) {
    *error = path + ": cannot be read";
    return false;
  }
  // With 41 characters at most, at least two of the 43 bytes remain NUL.
  if (line.size() > 41) {
    *error = path + ": a message holds at most 41 characters";
    return false;
  }
  out->assign(43, 0);
  std::memcpy(out->data(), line.data(), line.size());
  return true;
}

// Lines may hold different amounts of numbers, and the total is not checked: a file of comments
// alone gives an empty entry.
bool ConvertBytes(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  out->clear();
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (line.empty() || line[0] == ';') continue;
    std::istringstream numbers(line);
    std::string word;
    while (numbers >> word) {
      char* end = nullptr;
      long value = std::strtol(word.c_str(), &end, 10);
      // strtol stops at the first character it cannot use, so "12a" leaves `end` on the 'a' and is
      // refused. A number too large for a long comes back as the largest or smallest long and
      // fails the range test.
      if (*end != '\0' || value < 0 || value > 255) {
        *error = path + ":" + std::to_string(line_number) + ": \"" + word + "\" is not a byte";
        return false;
      }
      out->push_back(static_cast<uint8_t>(value));
    }
  }
  return true;
}

// Picks the converter by its exact name. On failure `error` describes the source file, and main
// puts the manifest's path and line in front of it.
bool Convert(const std::string& converter, const std::string& path, std::vector<uint8_t>* out,
             std::string* error) {
  if (converter == "raw") return ReadFileBytes(path, out, error);
  if (converter == "icon" || converter == "mono") {
    art::Bitmap bitmap;
    if (!art::ReadBitmap(path, &bitmap, error)) return false;
    *out = art::MonochromePicture(bitmap, converter == "icon");
    return true;
  }
  if (converter == "brush") return ConvertBrushes(path, out, error);
  if (converter == "palette") return ConvertPalette(path, out, error);
  if (converter == "text") return ConvertText(path, out, error);
  if (converter == "bytes") return ConvertBytes(path, out, error);
  *error = "unknown converter \"" + converter + "\"";
  return false;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "rescomp: %s\n", message.c_str());
  return 1;
}

}  // namespace

// Converts every source into memory before the output is created, so a mistake in a manifest or a
// source ends the run with the output file untouched.
int main(int argc, char** argv) {
  if (argc < 4) return Fail("usage: rescomp OUTPUT DESCRIPTION MANIFEST...");
  namespace fs = std::filesystem;
  // Made absolute now because the current folder changes before the file is written.
  fs::path output = fs::absolute(argv[1]);
  const char* description = argv[2];

  struct Entry {
    std::string type;
    uint32_t id;
    std::vector<uint8_t> data;
  };
  std::vector<Entry> entries;
  for (int m = 3; m < argc; ++m) {
    fs::path manifest_path = fs::absolute(argv[m]);
    std::ifstream manifest(manifest_path);
    if (!manifest) return Fail(manifest_path.string() + ": cannot be read");
    std::string line;
    int line_number = 0;
    while (std::getline(manifest, line)) {
      ++line_number;
      // The cut is made at the first '#' anywhere in the line, so a SOURCE name cannot contain
      // one. Nor can it contain spaces, as the fields are split at white space.
      if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
      std::istringstream fields(line);
      std::string type, source, converter, rest;
      // Wider than the 32-bit id, so that a negative or too large number is seen by the range test
      // instead of wrapping into a valid id.
      long long id;
      // Blank lines and lines holding just a comment have no first field and are passed over.
      if (!(fields >> type)) continue;
      std::string where = manifest_path.string() + ":" + std::to_string(line_number) + ": ";
      if (!(fields >> id >> source >> converter) || (fields >> rest) || type.size() != 4 ||
          id < 0 || id >= 0xFFFFFFFFll)
        return Fail(where + "expected \"TYPE ID SOURCE CONVERTER\"");
      Entry entry{type, static_cast<uint32_t>(id), {}};
      std::string error;
      if (!Convert(converter, (manifest_path.parent_path() / source).string(), &entry.data, &error))
        return Fail(where + error);
      // AddResource is given the length as 16 bits; without this test 65536 bytes would be passed
      // on as a length of 0.
      if (entry.data.size() > 0xFFFF) return Fail(where + "an entry holds at most 65535 bytes");
      entries.push_back(std::move(entry));
    }
  }

  // The library speaks DOS paths: work in the output's folder and name the file there.
  std::error_code ec;
  // The files have all been read by now, so moving to another folder cannot break a relative
  // manifest path. The output folder must already exist.
  fs::current_path(output.parent_path(), ec);
  if (ec) return Fail(output.parent_path().string() + ": " + ec.message());
  farheap::SetCapacityKb(1u << 20);
  dos::Reset();
  std::string name = output.filename().string();
  if (!resources::CreateResourceFile(name.c_str(), description))
    return Fail(output.string() + ": cannot be created");
  resources::ResourceHandle handle = resources::OpenResourceFile(name.c_str());
  if (!handle) return Fail(output.string() + ": cannot be reopened");
  // Adds the entries in the order they were read. Two lines with the same TYPE and ID are not
  // merged here: each leads to its own AddResource call.
  for (const Entry& entry : entries) {
    if (!resources::AddResource(handle, entry.type.c_str(), entry.id,
                                static_cast<uint16_t>(entry.data.size()), entry.data.data())) {
      // The handle is closed on this path as well as after the last entry.
      resources::CloseResourceFile(handle);
      return Fail(output.string() + ": cannot add " + entry.type + " " + std::to_string(entry.id));
    }
  }
  resources::CloseResourceFile(handle);
  return 0;
}
