/*
 * Loads picture files through format drivers, recolouring rows on the way in, and saves through
 * the same drivers. A load takes size, depth and palette from the driver, sorts the palette by
 * brightness, allocates the picture, then lets the driver's read entry push rows into LoadSink.
 * The sink receives no context argument, so the load in progress sits in the file-wide state,
 * which must be filled before the read starts and holds one load at a time. Saving hands the
 * driver's write entry to SaveReplacing as a callback; the same state records whether a driver
 * entry is running.
 */
#include "documents/format_io.h"

#include <cstdio>
#include <cstring>

#include "documents/safe_save.h"
#include "imagestore/image_store.h"
#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "printing/progress_box.h"
#include "resources/format_modules.h"
#include "shell/config_block.h"
#include "shell/program_state.h"
#include "ui/input.h"
#include "ui/interface_colours.h"
#include "ui/message_table.h"
#include "ui/window.h"

namespace {

constexpr uint16_t kKeyEsc = 27;
constexpr int kMaxPlanes = 4;
constexpr uint32_t kMaxSide = kTsyeMaxDimension;

// Each product is truncated on its own before the sum, so white (255, 255, 255) gives 76 + 150 +
// 28 = 254. Rounding once at the end could change the sort order.
int Brightness(const uint8_t* entry) {
  return entry[0] * 30 / 100 + entry[1] * 59 / 100 + entry[2] * 11 / 100;
}

// --- The row sink of a load ------------------------------------------------------------------

struct LoadState {
  ImageBuffer* picture;
  // Borrowed from LoadWithDriver's line buffer, a full stride long because WriteRow stores whole
  // rows.
  uint8_t* line;
  RowMapper mapper;
  uint16_t width;  // rounded up to 8
  uint16_t height;
  uint16_t plane_bytes;
  // Counts sink calls for the progress window, independent of the row number the driver passes.
  uint32_t rows_seen;
};

// What the file's code shares between its calls: whether a driver entry is running, and the
// load in progress for the row sink.
struct State {
  // A flag, not a count: a DriverCall nested in another would clear it while the outer entry is
  // still running.
  bool driver_busy = false;
  LoadState load = {};
};
State state;

// Marks a driver entry as running for as long as the object lives.
struct DriverCall {
  DriverCall() { state.driver_busy = true; }
  ~DriverCall() { state.driver_busy = false; }
  DriverCall(const DriverCall&) = delete;
  DriverCall& operator=(const DriverCall&) = delete;
};

// Returns 1 to go on and 0 to stop. A null row skips the mapping, so the line buffer's previous
// contents are stored again under the new row number.
int LoadSink(const uint8_t* row, uint16_t row_number) {
  AdvanceProgressWindow(state.load.rows_seen, state.load.height);
  ++state.load.rows_seen;
  if (row) state.load.mapper.Map(row, state.load.line, state.load.width, state.load.plane_bytes);
  // Esc is tested before the row is stored. Any other waiting key is read here and lost.
  if (KeyWaiting() && ReadKey() == kKeyEsc) return 0;
  WriteRow(state.load.picture, state.load.line, row_number);
  return 1;
}

// The bare file name: what follows the last backslash or the drive's colon.
const char* FileNamePart(const char* path) {
  const char* name = path;
  // A forward slash separates too, and a path that ends in a separator gives an empty name.
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

// --- Writing ---------------------------------------------------------------------------------

struct DriverWrite {
  const TsyeFormatDriver* driver;
  uint8_t* info;
  TsyeRowSource source;
  uint16_t options;
};

// The context must be the DriverWrite that WriteReplacing built; the driver writes to the
// temporary name and never sees the final path here.
uint16_t WriteThroughDriver(const char* temporary, void* context) {
  const auto* write = static_cast<const DriverWrite*>(context);
  DriverCall call;
  return write->driver->write(write->info, temporary, write->source, write->options);
}

}  // namespace

uint16_t InfoWord(const uint8_t* info, int offset) {
  return static_cast<uint16_t>(info[offset] | info[offset + 1] << 8);
}

uint32_t InfoLong(const uint8_t* info, int offset) {
  // Both words are widened before the shift, so a high word of 8000h or more does not overflow a
  // signed int.
  return static_cast<uint32_t>(InfoWord(info, offset)) |
         static_cast<uint32_t>(InfoWord(info, offset + 2)) << 16;
}

void SetInfoWord(uint8_t* info, int offset, uint16_t value) {
  info[offset] = static_cast<uint8_t>(value);
  info[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void SetInfoLong(uint8_t* info, int offset, uint32_t value) {
  SetInfoWord(info, offset, static_cast<uint16_t>(value));
  SetInfoWord(info, offset + 2, static_cast<uint16_t>(value >> 16));
}

void NormalisePalette(uint8_t palette[kPaletteBytes], int colours, uint8_t map[kPaletteEntries]) {
  // A count outside 1..16 is treated as 16, which keeps the loops below inside the palette.
  if (colours < 1 || colours > kPaletteEntries) colours = kPaletteEntries;
  // The map is indexed by the file's own colour numbers, so the order before sorting has to be
  // kept.
  uint8_t unsorted[kPaletteBytes];
  std::memcpy(unsorted, palette, sizeof unsorted);

  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = 0; i + 1 < colours; ++i) {
      uint8_t* a = palette + 3 * i;
      uint8_t* b = a + 3;
      // The strict comparison leaves equally bright entries in their order; swapping them as well
      // would keep the loop running forever.
      if (Brightness(a) > Brightness(b)) {
        uint8_t t[3] = {a[0], a[1], a[2]};
        std::memcpy(a, b, 3);
        std::memcpy(b, t, 3);
        swapped = true;
      }
    }
  }

  // The search covers just the sorted entries, not the filler added below, so a colour of a
  // 4-colour file maps to 0..3 and still fits two planes.
  for (int i = 0; i < kPaletteEntries; ++i) {
    const uint8_t* entry = unsorted + 3 * i;
    map[i] = static_cast<uint8_t>(
        i < colours ? NearestPaletteEntry(entry[0], entry[1], entry[2], palette, colours) : i);
  }

  // With 4 colours, entry 5 repeats entry 1 and entry 11 repeats entry 3; the greys then replace
  // entries 12 to 15.
  for (int i = colours; i < kPaletteEntries; ++i)
    std::memcpy(palette + 3 * i, palette + 3 * (i % colours), 3);
  if (colours < kPaletteEntries) {
    const uint8_t greys[4] = {64, 128, 182, 255};
    for (int i = 0; i < 4; ++i) std::memset(palette + 3 * (12 + i), greys[i], 3);
  }
}

namespace {

// Spreads a plane byte one bit a nibble: bit i becomes bit 4 * i.
constexpr uint32_t SpreadBits(uint32_t byte) {
  uint32_t spread = 0;
  // For example 05h, bits 0 and 2, becomes 101h. Shifted left by k, it leaves room for the other
  // planes' bits in each pixel's nibble.
  for (int i = 0; i < 8; ++i) spread |= ((byte >> i) & 1u) << (4 * i);
  return spread;
}

struct SpreadTable {
  uint32_t entries[256];
  constexpr SpreadTable() : entries() {
    for (uint32_t b = 0; b < 256; ++b) entries[b] = SpreadBits(b);
  }
};
constexpr SpreadTable kSpread;

// 128 bits of a plane row: two 64-bit lanes, which the compiler keeps in one vector register.
typedef uint64_t Lanes __attribute__((vector_size(16)));

inline Lanes LoadLanes(const void* from) {
  Lanes lanes;
  // memcpy lets the source sit at any address; plane starts need not be multiples of 16.
  std::memcpy(&lanes, from, sizeof lanes);
  return lanes;
}

}  // namespace

RowMapper::RowMapper(const uint8_t map[kPaletteEntries], int planes) : planes_(planes) {
  // Checks just the colours these planes can express: with two planes, entries 0 to 3 decide
  // whether rows can be copied.
  for (int i = 0; i < (1 << planes); ++i) identity_ = identity_ && map[i] == i;
  // A byte of the spread planes holds two pixels: the one of the even bit in its low nibble.
  // Its entry holds, in byte k, bit 1 and bit 0 of plane k for the mapped high and low pixel.
  for (uint32_t pair = 0; pair < 256; ++pair) {
    // For pair 31h with map[3] = 5 and map[1] = 2, planes 0, 1 and 2 get the bit pairs 10, 01 and
    // 10, so the entry is 020102h.
    const uint32_t high = map[pair >> 4], low = map[pair & 15];
    uint32_t entry = 0;
    for (int k = 0; k < planes; ++k)
      entry |= (((high >> k) & 1u) << 1 | ((low >> k) & 1u)) << (8 * k);
    pairs_[pair] = entry;
  }
  for (int k = 0; k < kMaxPlanes; ++k)
    for (int colour = 0; colour < kPaletteEntries; ++colour) {
      // The colour's low two bits, from planes 0 and 1, pick the third index and its high two bits
      // the second: colour 6 is slices_[k][1][2].
      const uint64_t set = (map[colour] >> k) & 1 ? ~uint64_t{0} : 0;
      slices_[k][colour >> 2][colour & 3][0] = slices_[k][colour >> 2][colour & 3][1] = set;
    }
}

void RowMapper::Map(const uint8_t* row, uint8_t* out, int width, int plane_bytes) const {
  // Width 13 needs 2 bytes a plane; the cap at plane_bytes keeps one plane from running into the
  // next.
  const int bytes = (width + 7) / 8 < plane_bytes ? (width + 7) / 8 : plane_bytes;
  if (identity_) {
    for (int k = 0; k < planes_; ++k)
      std::memcpy(out + k * plane_bytes, row + k * plane_bytes, static_cast<size_t>(bytes));
    return;
  }
  int column = 0;
  if (planes_ == 4) {
    // The condition keeps 16-byte loads and stores inside a plane. With 20 bytes a plane, one pass
    // does 16 and the table loop below finishes the last 4.
    for (; column + 16 <= bytes; column += 16) {
      const uint8_t* in = row + column;
      const Lanes p0 = LoadLanes(in), p1 = LoadLanes(in + plane_bytes),
                  p2 = LoadLanes(in + 2 * plane_bytes), p3 = LoadLanes(in + 3 * plane_bytes);
      // The pixels of each value of planes 0 and 1, and of planes 2 and 3.
      const Lanes low[4] = {~p0 & ~p1, p0 & ~p1, ~p0 & p1, p0 & p1};
      const Lanes high[4] = {~p2 & ~p3, p2 & ~p3, ~p2 & p3, p2 & p3};
      for (int k = 0; k < 4; ++k) {
        Lanes plane = {0, 0};
        for (int j = 0; j < 4; ++j) {
          const uint64_t(*set)[2] = slices_[k][j];
          // Colour 6 (0110) is found where high[1] and low[2] are both set: plane 2 without 3,
          // plane 1 without 0. Each pixel matches exactly one of the 16 combinations.
          plane |= high[j] & ((low[0] & LoadLanes(set[0])) | (low[1] & LoadLanes(set[1])) |
                              (low[2] & LoadLanes(set[2])) | (low[3] & LoadLanes(set[3])));
        }
        std::memcpy(out + k * plane_bytes + column, &plane, sizeof plane);
      }
    }
  }
  // All four pointers start at plane 0, so the column loop can always read four bytes even with
  // fewer planes.
  const uint8_t* in[kMaxPlanes] = {row, row, row, row};
  uint8_t* to[kMaxPlanes] = {out, out, out, out};
  for (int k = 0; k < planes_; ++k) {
    in[k] = row + k * plane_bytes;
    to[k] = out + k * plane_bytes;
  }
  // Absent planes read plane 0 and are masked off: their spread bits are cleared.
  const uint32_t present = kSpread.entries[0xFF] * ((1u << planes_) - 1);
  for (; column < bytes; ++column) {
    // Puts a pixel's plane k bit into bit k of its nibble: a pixel set in planes 0 and 2 alone
    // reads as colour 5.
    const uint32_t nibbles =
        (kSpread.entries[in[0][column]] | kSpread.entries[in[1][column]] << 1 |
         kSpread.entries[in[2][column]] << 2 | kSpread.entries[in[3][column]] << 3) &
        present;
    // Each table value uses just the low two bits of each byte, so shifts of 2, 4 and 6 fill a
    // plane byte without spilling into its neighbour.
    const uint32_t mapped = pairs_[nibbles & 0xFF] | pairs_[(nibbles >> 8) & 0xFF] << 2 |
                            pairs_[(nibbles >> 16) & 0xFF] << 4 | pairs_[nibbles >> 24] << 6;
    for (int k = 0; k < planes_; ++k) to[k][column] = static_cast<uint8_t>(mapped >> (8 * k));
  }
}

bool OpenProgressWindow(const char* file_name) { return OpenProgressBox(file_name); }

void AdvanceProgressWindow(uint32_t row, uint32_t height) { UpdateProgressBox(row, height); }

void CloseProgressWindow() { CloseProgressBox(); }

uint16_t LoadPictureFile(uint8_t* info, const char* path, LoadedPicture* loaded) {
  loaded->picture = nullptr;
  // Runs before the lookup, so the driver found next is not one that this call unloads.
  KeepFormatsFor(path, "");
  const TsyeFormatDriver* driver = DriverForFileName(g_resource_file, path);
  if (!driver) return kTsyeFormatResourceError;
  return LoadWithDriver(driver, info, path, loaded);
}

uint16_t LoadWithDriver(const TsyeFormatDriver* driver, uint8_t* info, const char* path,
                        LoadedPicture* loaded) {
  loaded->picture = nullptr;
  // Fields the driver leaves unset then read as zero, and a zero width, height or depth is refused
  // below.
  std::memset(info, 0, kTsyeInfoRecordSize);
  {
    DriverCall call;
    if (driver->information(info, path) != 0) return kTsyeErrorOpening;
  }
  const uint32_t width = InfoWord(info, kTsyeInfoWidth);
  const uint32_t height = InfoWord(info, kTsyeInfoHeight);
  const uint16_t bits = InfoWord(info, kTsyeInfoBitsPerPixel);
  // Past these checks bits is 1..4, so 1 << bits is 2..16. Depth comes first: a 24-bit file of
  // zero width reports too many colours.
  if (bits > kMaxPlanes) return kTsyeTooManyColours;
  if (width > kMaxSide || height > kMaxSide) return kTsyeImageTooLarge;
  if (width == 0 || height == 0 || bits == 0) return kTsyeBadData;

  // Width 13 gives 16 pixels, 2 bytes a plane, an 8-byte row and a 16-byte stride.
  const uint16_t rounded = static_cast<uint16_t>((width + 7) & ~7u);
  const uint16_t plane_bytes = static_cast<uint16_t>((width + 7) / 8);
  const uint16_t row_size = static_cast<uint16_t>(kMaxPlanes * plane_bytes);
  // Sorting works on this copy, so it leaves the palette in info in the file's own order.
  std::memcpy(loaded->palette, info + kTsyeInfoPalette, kPaletteBytes);
  NormalisePalette(loaded->palette, 1 << bits, loaded->map);

  // The picture's rows are stored a stride long, the row size rounded up to 16, and a row is
  // written back whole: the line buffer is a stride long too, its unused planes zero.
  const uint32_t stride = (row_size + 15u) & ~15u;
  farheap::Owned<uint8_t> line(stride, true);
  if (!line) return kTsyeNoMemory;
  ImageBuffer* picture =
      AllocatePicture(rounded, static_cast<uint16_t>(height), plane_bytes, row_size, bits, 0);
  if (!picture) return kTsyeNoMemory;

  // Set after the last early return, so the failures above have no pointer to restore.
  SetBusyPointer();
  state.load = {
      picture,     line.get(), RowMapper(loaded->map, bits), rounded, static_cast<uint16_t>(height),
      plane_bytes, 0};
  OpenProgressWindow(FileNamePart(path));
  uint16_t result;
  {
    DriverCall call;
    result = driver->read(info, path, LoadSink, kTsyeOptionAlways);
  }
  // A stopped or failed read may have stored some rows already; the partial picture is freed
  // rather than handed over.
  if (result != 0) picture = FreePicture(picture);
  CloseProgressWindow();
  SetArrowPointer();
  // Drops the sink's pointers before the line buffer is freed on return.
  state.load = {};
  loaded->picture = picture;
  return result;
}

uint16_t WriteOptionWord(uint16_t capabilities) {
  uint16_t options = 0;
  if (capabilities & kTsyeCapMacBinary) {
    options |= g_config.macbinary_option;
  } else if (capabilities & kTsyeCapIff) {
    options |= g_config.iff_option;
  } else if (capabilities & kTsyeCapTiff) {
    options |= g_config.tiff_option;
  } else if (capabilities & kTsyeCapGif) {
    options |= g_config.gif_option;
  }
  return static_cast<uint16_t>(options | kTsyeOptionAlways);
}

uint16_t WriteReplacing(const TsyeFormatDriver* driver, const char* path, uint8_t* info,
                        TsyeRowSource source, uint16_t options) {
  // Lives on this stack frame, so the callback can use it only until SaveReplacing returns.
  DriverWrite write = {driver, info, source, options};
  return SaveReplacing(path, WriteThroughDriver, &write);
}

uint16_t SavePictureFile(const char* path, uint8_t* info, TsyeRowSource source) {
  KeepFormatsFor(path, "");
  const TsyeFormatDriver* driver = DriverForFileName(g_resource_file, path);
  if (!driver) return kTsyeFormatResourceError;
  SetBusyPointer();
  const uint16_t result =
      WriteReplacing(driver, path, info, source, WriteOptionWord(driver->capabilities));
  SetArrowPointer();
  return result;
}

void BuildCreatorText(char out[kTsyeInfoCreatorSize], const char* gap) {
  // The remainder keeps each version number to one digit, so 12 prints as 2; snprintf cuts the
  // text to the field and ends it with a NUL.
  std::snprintf(out, kTsyeInfoCreatorSize, "Tessary 16%s%c.%c%c", gap,
                static_cast<char>('0' + g_config.version_major % 10),
                static_cast<char>('0' + g_config.version_minor % 10),
                static_cast<char>(g_config.revision & 0xFF));
}

bool FormatDriverBusy() { return state.driver_busy; }
