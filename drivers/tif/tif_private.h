// The TIFF driver's parts, shared between its sources and nowhere else.
//
// Reading goes in three steps. The directory step (tif_directory.cpp) reads the file header and
// the first image file directory, keeping the raw entries of the tags the driver knows and
// resolving their single values; it checks only what every later step relies on (the directory
// lies inside the file, the picture has a size, a palette picture has its colour map). The read
// entry then checks that the picture is one this driver decodes, loads the strip table and
// checks every strip against the file size before the first row goes out. Last, each strip is
// decoded (tif_codecs.cpp: none, PackBits or LZW) row by row into chunky pixels, which are
// turned into the program's planes and handed to the row sink.
//
// Writing (tif_write.cpp) produces a little-endian baseline file: header, the strips, then the
// directory with its value blocks, and finally the header's directory offset.
#pragma once

#include <stdint.h>

#include "drivers/common/bytes.h"
#include "drivers/format_driver.h"

namespace tif {

extern const TsyeHostServices* g_host;

// The open file and the memory blocks of one entry call, given back on every way out.
struct Resources {
  int handle = -1;
  void* blocks[6] = {};
  int block_count = 0;
  ~Resources();
  // A block of the host's memory, released with the others; null when the host has none.
  uint8_t* Take(uint32_t bytes);
  // Closes the file now; false when the host reports an error.
  bool CloseFile();
};

// A file read through a buffer, with a limit on how far on bytes may be taken from the current
// position (the end of a strip). Fill order 2 files have their bytes' bits reversed as they
// are read, which is what every decoder below expects.
struct Input {
  int handle;
  uint8_t* buffer;
  uint32_t capacity;
  uint32_t at, end;  // buffered bytes not yet taken: buffer[at .. end)
  uint32_t left;     // bytes the limit still allows after buffer[end]
  uint32_t file_size;
  bool reverse_bits;
  bool failed;  // the host could not read what the file size promised
};

void StartInput(Input* in, int handle, uint8_t* buffer, uint32_t capacity, uint32_t file_size);
// Positions the input at `offset` with at most `limit` bytes to take; false when the host
// cannot seek there.
bool SeekInput(Input* in, uint32_t offset, uint32_t limit);
bool RefillInput(Input* in);
inline int NextByte(Input* in) {
  if (in->at == in->end && !RefillInput(in)) return -1;
  return in->buffer[in->at++];
}
// Copies `count` bytes; false when the limit or the file ends first.
bool TakeBytes(Input* in, uint8_t* out, uint32_t count);

enum Tag : uint16_t {
  kTagNewSubfileType = 254,
  kTagImageWidth = 256,
  kTagImageLength = 257,
  kTagBitsPerSample = 258,
  kTagCompression = 259,
  kTagPhotometric = 262,
  kTagFillOrder = 266,
  kTagStripOffsets = 273,
  kTagSamplesPerPixel = 277,
  kTagRowsPerStrip = 278,
  kTagStripByteCounts = 279,
  kTagXResolution = 282,
  kTagYResolution = 283,
  kTagPlanarConfiguration = 284,
  kTagResolutionUnit = 296,
  kTagSoftware = 305,
  kTagPredictor = 317,
  kTagT4Options = 292,
  kTagT6Options = 293,
  kTagColorMap = 320,
  kTagTileWidth = 322,
  kTagTileLength = 323,
  kTagTileOffsets = 324,
  kTagTileByteCounts = 325,
};

enum FieldType : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };

enum Compression : uint16_t {
  kNoCompression = 1,
  kCcittRle = 2,     // modified Huffman rows, each starting on a byte
  kCcittGroup3 = 3,  // T.4: 1-D or 2-D rows after EOL codes
  kCcittGroup4 = 4,  // T.6: 2-D rows, no EOL codes
  kLzw = 5,
  kDeflate = 8,
  kPackBits = 32773,
  kDeflateOld = 32946,  // the code Deflate had before it was registered
};

// T4Options bits; T6Options has the same bit for uncompressed mode.
enum : uint32_t { kT4TwoDimensional = 1, kT4Uncompressed = 2, kT4FillBits = 4 };

enum Photometric : uint16_t { kWhiteIsZero = 0, kBlackIsZero = 1, kRgb = 2, kPalette = 3 };

// One directory entry as stored: its type, count and the 4 bytes of its value or offset.
struct Field {
  bool present;
  uint16_t type;
  uint32_t count;
  uint8_t value[4];
};

enum FieldSlot {
  kSlotWidth,
  kSlotLength,
  kSlotBitsPerSample,
  kSlotCompression,
  kSlotPhotometric,
  kSlotFillOrder,
  kSlotStripOffsets,
  kSlotSamplesPerPixel,
  kSlotRowsPerStrip,
  kSlotStripByteCounts,
  kSlotPredictor,
  kSlotColorMap,
  kSlotT4Options,
  kSlotT6Options,
  kSlotTileWidth,
  kSlotTileLength,
  kSlotTileOffsets,
  kSlotTileByteCounts,
  kSlotCount
};

struct Directory {
  bool big_endian;
  uint32_t file_size;
  Field fields[kSlotCount];
  // Resolved values, with the defaults of absent tags filled in.
  uint32_t width, height;
  uint32_t bits_per_sample, samples_per_pixel;
  uint32_t compression, photometric, fill_order, predictor;
  uint32_t rows_per_strip;  // clamped to the height
  bool tiled;               // tile tags instead of strip tags
  uint32_t tile_width, tile_length;
  uint32_t t4_options, t6_options;
  uint32_t palette_entries;  // colours in `palette` (0 for true colour)
  uint8_t palette[3 * 256];
};

// Reads the header and the first directory through `in` (positioned anywhere); a result code.
uint16_t ReadDirectory(Input* in, Directory* dir);
// Reads `count` values of an array field starting at element `first` (BYTE, SHORT or LONG);
// false when the field's values are not inside the file or the type is not a number.
bool ReadFieldValues(Input* in, const Directory& dir, const Field& field, uint32_t first,
                     uint32_t count, uint32_t* out);

// Strip decoders. Each keeps its state between rows, since PackBits runs and LZW strings may
// run on from one row into the next inside a strip.
struct PackBitsState {
  uint32_t literal_left;
  uint32_t repeat_left;
  uint8_t repeat_value;
};

enum { kLzwTableSize = 4096 };
struct LzwState {
  // The string table: each code is its prefix code plus one final byte.
  uint16_t* prefix;
  uint8_t* suffix;
  uint16_t* length;
  uint8_t* string;  // the current code's string, kLzwTableSize bytes
  uint32_t string_at, string_end;
  uint32_t bits;
  int bit_count;
  int width;
  int next_code;
  int previous;  // -1 right after a clear code
  bool ended;
};
enum { kLzwWorkBytes = kLzwTableSize * 6 };
void StartLzw(LzwState* lzw, uint8_t* work);  // work: kLzwWorkBytes
void ResetLzw(LzwState* lzw);

void StartPackBits(PackBitsState* state);
// Each fills `out` with `count` decoded bytes; false when the data ends first or is corrupt.
bool FillRaw(Input* in, uint8_t* out, uint32_t count);
bool FillPackBits(Input* in, PackBitsState* state, uint8_t* out, uint32_t count);
bool FillLzw(Input* in, LzwState* lzw, uint8_t* out, uint32_t count);

// The CCITT decoders (tif_ccitt.cpp): the state of one picture's rows, the two lists of
// changing pixels (CcittWorkBytes with the state in front), and one row at a time of a piece
// `width` pixels wide.
struct CcittState {
  uint32_t compression;
  bool two_d;  // Group 3 rows may be 2-D
  bool first_row;
  uint32_t width;
  uint32_t* reference;  // changes of the row above, then the width twice
  uint32_t* current;
  uint32_t reference_count, current_count;
  uint64_t bits;  // most significant first
  int count;      // bits held
  int padding;    // zero bits past the end of the data among them
};
uint32_t CcittWorkBytes(uint32_t width);
// False for options this decoder does not read.
bool SetUpCcitt(CcittState* state, const Directory& dir, uint32_t width, uint8_t* lists);
void StartCcitt(CcittState* state, uint32_t width);
// One row of (width + 7) / 8 bytes; false when the data is bad or ends first.
bool FillCcitt(Input* in, CcittState* state, uint8_t* out);

// PackBits-packs one row; returns the packed length (at most count + (count + 127) / 128).
uint32_t PackRow(const uint8_t* row, uint32_t count, uint8_t* out);

// Chunky rows of 1, 2 or 4 bits a pixel to and from the program's planar rows. `chunky` holds
// bits * plane_bytes bytes (the padding past the file's row is read as pixels past the width).
void ChunkyToPlanar(const uint8_t* chunky, int bits, uint32_t plane_bytes, uint8_t* planar);
void PlanarToChunky(const uint8_t* planar, int planes, int bits, uint32_t plane_bytes,
                    uint8_t* chunky);

uint16_t WritePicture(uint8_t* info, const char* path, TsyeRowSource source, uint16_t options);

}  // namespace tif
