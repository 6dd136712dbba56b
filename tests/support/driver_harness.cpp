/*
 * Plays the host program for a format driver under test: it binds the driver to the emulated
 * machine, maps drive T: to the folder of the file at hand, and calls the driver's entries with a
 * record and a row callback. Decode gathers planar rows into palette indices through Sink, and
 * Encode splits indices into planes through Source. Both callbacks find their picture in
 * file-level variables set for the length of the call, so calls cannot be nested. Bind must come
 * first. The remaining functions supply reference pixels from the corpus and from PNM files, and
 * run shell commands.
 */
#include "tests/support/driver_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "drivers/common/bytes.h"
#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "platform/machine.h"
#include "resources/format_modules.h"
#include "tests/support/program_runner.h"

namespace drivers_test {
namespace {

// The driver sees the test's files on drive T:, mapped to the folder at hand.
constexpr char kDriveLetter = 'T';

std::string mapped_folder;

// The decode in progress, for the row sink.
Picture* sink_picture = nullptr;
int sink_stray_rows = 0;
int sink_planes = 0;

int Sink(const uint8_t* row, uint16_t row_number) {
  Picture& p = *sink_picture;
  // Rows past the picture are counted, not stored, as indices has no room for them. The answer
  // stays 1 so that the driver goes on and further ones are counted too.
  if (row_number >= p.height) {
    ++sink_stray_rows;
    return 1;
  }
  int plane_bytes = (p.width + 7) / 8;
  for (int x = 0; x < p.width; ++x) {
    uint8_t index = 0;
    // The planes of a row follow one another, the leftmost pixel in the top bit: at width 20,
    // pixel 9 of plane 2 is bit 0x40 of byte 2 * 3 + 1 = 7 and adds 4 to the index.
    for (int plane = 0; plane < sink_planes; ++plane)
      if (row[plane * plane_bytes + x / 8] & (0x80 >> (x % 8))) index |= 1 << plane;
    p.indices[static_cast<size_t>(row_number) * p.width + x] = index;
  }
  return 1;
}

const Picture* source_picture = nullptr;
std::vector<uint8_t> source_row;
int source_planes = 0;

const uint8_t* Source(uint16_t row_number) {
  const Picture& p = *source_picture;
  // The loop below only sets bits, so the last row has to be wiped first. One buffer serves every
  // row, and the pointer handed out is good for its row only until the next call.
  std::fill(source_row.begin(), source_row.end(), 0);
  if (row_number >= p.height) return source_row.data();
  int plane_bytes = (p.width + 7) / 8;
  for (int x = 0; x < p.width; ++x) {
    uint8_t index = p.At(x, row_number);
    for (int plane = 0; plane < source_planes; ++plane)
      if (index & (1 << plane))
        source_row[plane * plane_bytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  return source_row.data();
}

void ReadRecord(const uint8_t* info, Picture* picture) {
  picture->width = Get16(info + kTsyeInfoWidth);
  picture->height = Get16(info + kTsyeInfoHeight);
  picture->bits_per_pixel = Get16(info + kTsyeInfoBitsPerPixel);
  picture->palette.assign(info + kTsyeInfoPalette, info + kTsyeInfoPalette + 3 * 256);
}

}  // namespace

uint32_t Picture::Rgb(int x, int y) const {
  const uint8_t* entry = &palette[3u * At(x, y)];
  return static_cast<uint32_t>(entry[0]) << 16 | entry[1] << 8 | entry[2];
}

std::string DosPath(const std::string& host_path) {
  std::filesystem::path path = std::filesystem::absolute(host_path);
  std::string folder = path.parent_path().string();
  // The drive is remapped when the folder changes, with the variable set before dos::Reset. Bind
  // empties mapped_folder, which forces this even for the same folder. The driver gets just the
  // file name in capitals: pic.gif becomes T:\PIC.GIF.
  if (folder != mapped_folder) {
    setenv("TSYE_DRIVE_T", folder.c_str(), 1);
    dos::Reset();
    mapped_folder = folder;
  }
  std::string name = path.filename().string();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::string(1, kDriveLetter) + ":\\" + name;
}

void Bind(const TsyeFormatDriver& driver) {
  machine::PowerOn();
  mapped_folder.clear();
  driver.bind(DosHostServices());
}

uint16_t Information(const TsyeFormatDriver& driver, const std::string& host_path, Picture* picture,
                     uint32_t* unpacked_size) {
  std::vector<uint8_t> info(1024, 0);
  std::string path = DosPath(host_path);
  uint16_t result = driver.information(info.data(), path.c_str());
  ReadRecord(info.data(), picture);
  if (unpacked_size) {
    *unpacked_size = Get32(info.data() + kTsyeInfoUnpackedSize);
  }
  return result;
}

uint16_t Decode(const TsyeFormatDriver& driver, const std::string& host_path, Picture* picture,
                int* stray_rows) {
  std::vector<uint8_t> info(1024, 0);
  std::string path = DosPath(host_path);
  // Any failure of entry 0 comes back as this one code, with *picture left as it was. After a
  // refusal for depth or size the picture has its record fields, but indices is not filled.
  if (driver.information(info.data(), path.c_str()) != 0) return kTsyeErrorOpening;
  ReadRecord(info.data(), picture);
  if (picture->bits_per_pixel > 4) return kTsyeTooManyColours;
  if (picture->width > kTsyeMaxDimension || picture->height > kTsyeMaxDimension)
    return kTsyeImageTooLarge;
  picture->indices.assign(static_cast<size_t>(picture->width) * picture->height, 0);
  sink_picture = picture;
  sink_stray_rows = 0;
  sink_planes = picture->bits_per_pixel;
  uint16_t result = driver.read(info.data(), path.c_str(), Sink, 0x200);
  sink_picture = nullptr;
  if (stray_rows) *stray_rows = sink_stray_rows;
  return result;
}

uint16_t Encode(const TsyeFormatDriver& driver, const Picture& picture, int planes,
                uint16_t options, const std::string& host_path) {
  std::vector<uint8_t> info(1024, 0);
  int plane_bytes = (picture.width + 7) / 8;
  // Room for four planes whatever the picture has, rounded up to a multiple of 16: at width 40 a
  // plane is 5 bytes, so 20 becomes 32.
  int stride = (4 * plane_bytes + 15) / 16 * 16;
  Put16(info.data() + kTsyeInfoWidth, static_cast<uint32_t>(picture.width));
  Put16(info.data() + kTsyeInfoHeight, static_cast<uint32_t>(picture.height));
  Put16(info.data() + kTsyeInfoBytesPerRow, static_cast<uint32_t>(stride));
  Put16(info.data() + kTsyeInfoBitsPerPixel, static_cast<uint32_t>(planes));
  uint32_t unpacked = static_cast<uint32_t>(stride) * picture.height;
  std::memcpy(info.data() + kTsyeInfoUnpackedSize, &unpacked, 4);
  size_t colours = std::min<size_t>(3u << planes, picture.palette.size());
  std::memcpy(info.data() + kTsyeInfoPalette, picture.palette.data(), colours);
  std::strcpy(reinterpret_cast<char*>(info.data() + kTsyeInfoCreator), "Tessary 16 1.0e");
  source_picture = &picture;
  source_planes = planes;
  // Room for every plane the record names, even more than a picture can have.
  source_row.assign(
      std::max<size_t>(stride, static_cast<size_t>(planes > 0 ? planes : 1) * plane_bytes), 0);
  std::string path = DosPath(host_path);
  uint16_t result = driver.write(info.data(), path.c_str(), Source, options);
  source_picture = nullptr;
  return result;
}

std::string CorpusDir() { return TSYE_CORPUS_DIR; }

std::vector<CorpusFile> Corpus(const std::string& folder) {
  std::vector<CorpusFile> files;
  std::ifstream manifest(CorpusDir() + "/MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);  // the header
  while (std::getline(manifest, line)) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t')) fields.push_back(field);
    // Column 12 is the last one used, hence 13 fields. The added slash keeps folder gif from
    // taking in gif2/x.gif, and rfind from position 0 matches at the start of the path only.
    if (fields.size() < 13 || fields[0].rfind(folder + "/", 0) != 0) continue;
    CorpusFile file;
    file.path = CorpusDir() + "/" + fields[0];
    file.kind = fields[3];
    file.width = std::atoi(fields[4].c_str());
    file.height = std::atoi(fields[5].c_str());
    file.bits_per_pixel = std::atoi(fields[6].c_str());
    if (!fields[9].empty())
      file.reference = std::filesystem::path(file.path).parent_path().string() + "/" + fields[9];
    file.notes = fields[12];
    files.push_back(file);
  }
  return files;
}

bool ReadReference(const std::string& png_path, Rgb* rgb) {
  e2e::Screen screen;
  if (!e2e::ReadPng(png_path, &screen)) return false;
  rgb->width = screen.width;
  rgb->height = screen.height;
  rgb->pixels = screen.pixels;
  return true;
}

bool ReadPnm(const std::string& path, Rgb* rgb) {
  std::vector<uint8_t> bytes;
  if (!e2e::ReadFile(path, &bytes) || bytes.size() < 3 || bytes[0] != 'P') return false;
  char kind = static_cast<char>(bytes[1]);
  size_t at = 2;
  // Skips white space and # comments, then reads digits and stops on the character after them.
  // False means that no digit was found.
  auto number = [&](long* value) {
    while (at < bytes.size()) {
      if (bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (std::isspace(bytes[at])) {
        ++at;
      } else {
        break;
      }
    }
    long v = 0;
    bool any = false;
    while (at < bytes.size() && std::isdigit(bytes[at])) {
      v = v * 10 + (bytes[at++] - '0');
      any = true;
    }
    *value = v;
    return any;
  };
  long width, height, maxval = 1;
  if (!number(&width) || !number(&height)) return false;
  // P4 carries no maxval; the 1 set above lets it pass the check below.
  if (kind != '4' && !number(&maxval)) return false;
  if (maxval <= 0 || maxval > 255 || width <= 0 || height <= 0) return false;
  ++at;  // the one white-space character before the data
  rgb->width = static_cast<int>(width);
  rgb->height = static_cast<int>(height);
  rgb->pixels.assign(static_cast<size_t>(width) * height, 0);
  size_t row_bytes = kind == '4' ? (width + 7) / 8 : kind == '5' ? width : 3 * width;
  if (kind != '4' && kind != '5' && kind != '6') return false;
  // Refuses a file that is cut short, since the loops read rows without further checks. At width
  // 10 a row takes 2 bytes in P4, 10 in P5 and 30 in P6.
  if (bytes.size() < at + row_bytes * height) return false;
  for (long y = 0; y < height; ++y) {
    const uint8_t* row = bytes.data() + at + row_bytes * y;
    for (long x = 0; x < width; ++x) {
      uint32_t r, g, b;
      if (kind == '4') {
        // In P4 a set bit is black.
        r = g = b = (row[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
      } else if (kind == '5') {
        // Scales 0..maxval to 0..255: with maxval 15, sample 7 gives 1785 / 15 = 119.
        r = g = b = row[x] * 255u / maxval;
      } else {
        r = row[3 * x] * 255u / maxval;
        g = row[3 * x + 1] * 255u / maxval;
        b = row[3 * x + 2] * 255u / maxval;
      }
      rgb->pixels[y * width + x] = r << 16 | g << 8 | b;
    }
  }
  return true;
}

bool WritePpm(const std::string& path, const Picture& picture) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      uint32_t rgb = picture.Rgb(x, y);
      char pixel[3] = {static_cast<char>(rgb >> 16), static_cast<char>(rgb >> 8),
                       static_cast<char>(rgb)};
      out.write(pixel, 3);
    }
  return static_cast<bool>(out);
}

uint32_t DacRounded(uint32_t rgb) {
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    // Keeps the 6 bits a VGA colour register holds, then widens them by repeating the top two:
    // 0x7F becomes 0x1F, then 0x7C | 1 = 0x7D, while 0xFF stays 0xFF.
    uint32_t c = (rgb >> shift & 0xFF) >> 2;
    out |= (c << 2 | c >> 4) << shift;
  }
  return out;
}

bool HaveTool(const std::string& name) {
  return Run("command -v '" + name + "' >/dev/null 2>&1") == 0;
}

int Run(const std::string& command) {
  int status = std::system(command.c_str());
  // std::system gives a wait status, not the exit code. A command ended by a signal gives -1, so
  // callers comparing with 0 see a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace drivers_test
