// The PCX format driver.
//
// A PCX file is a 128-byte header, the picture's scan lines compressed with the format's run
// length code, and for 8-bit files a 256-colour palette after a marker byte 0Ch at the very end.
// The header (little-endian):
//   0 manufacturer 0Ah   1 version 0..5   2 encoding 1   3 bits per pixel of one plane
//   4 Xmin  6 Ymin  8 Xmax  10 Ymax (inclusive: width = Xmax - Xmin + 1)   12, 14 resolution
//   16 the 16-entry palette (red, green, blue bytes)   65 number of planes
//   66 bytes per line of one plane   68 palette kind (1 colour, 2 grey)   70, 72 screen size
// A scan line is the planes' lines one after the other. Within the compressed data a byte of C0h
// or more is a run: its low 6 bits count the copies of the next byte; any other byte stands for
// itself.
//
// Read: 1 to 4 planes of 1 bit (the picture's own planar layout), 1 plane of 2 or 4 bits
// (packed pixels, leftmost in the high bits) and 1 plane of 8 bits. An 8-bit file that uses at
// most 16 colours opens with the fewest planes that hold them (found by the information entry
// in a pass over the pixels); one that uses more
// reports depth 8 with its 256-colour palette, and 3 or 4 planes of 8 bits report 24, so that
// the program refuses them as too colourful. Write: 1 to 4 planes of 1 bit, version 5, the palette
// in the header, each plane's line compressed on its own and padded to an even length.
#include "drivers/pcx/pcx_driver.h"

#include <string.h>

#include "drivers/common/bytes.h"
#include "drivers/common/indexed_rows.h"
#include "drivers/common/record.h"

namespace pcx {
namespace {

const TsyeHostServices* host = nullptr;

constexpr int kHeaderSize = 128;
constexpr uint8_t kManufacturer = 0x0A;
constexpr uint8_t kLastVersion = 5;
constexpr uint8_t kEncodingRle = 1;
constexpr uint8_t kRunFlag = 0xC0;
constexpr uint8_t kMaxRun = 0x3F;
constexpr uint8_t kPaletteMarker = 0x0C;
constexpr int kDeepPaletteSize = 1 + 768;
constexpr uint16_t kBufferSize = 32768;  // file input and output are buffered in blocks this big
constexpr uint16_t kResolution = 75;

// The 16 colours of the EGA at power-on: what a file that gives no palette at all is shown in.
constexpr uint8_t kEgaPalette[48] = {0,   0,  0,  0,   0,  170, 0,   170, 0,  0,   170, 170,
                                     170, 0,  0,  170, 0,  170, 170, 85,  0,  170, 170, 170,
                                     85,  85, 85, 85,  85, 255, 85,  255, 85, 85,  255, 255,
                                     255, 85, 85, 255, 85, 255, 255, 255, 85, 255, 255, 255};

// The header's picture, checked for what this driver can lay out.
struct Layout {
  uint32_t width = 0, height = 0;  // up to 65536 each
  uint32_t planes = 0;             // planes in the file
  uint32_t bits = 0;               // bits per pixel of one plane
  uint32_t bytes_per_line = 0;     // of one plane, as stored
  uint32_t depth = 0;              // as the program sees it: 1..4 planes, 8, or 24 for true colour
  bool packed = false;             // 1 plane of 2 or 4 bits a pixel
};

uint16_t ParseHeader(const uint8_t* h, Layout* layout) {
  if (h[0] != kManufacturer || h[1] > kLastVersion || h[2] != kEncodingRle) return kTsyeBadData;
  uint16_t xmin = Get16(h + 4), ymin = Get16(h + 6), xmax = Get16(h + 8), ymax = Get16(h + 10);
  if (xmax < xmin || ymax < ymin) return kTsyeBadData;
  layout->width = xmax - xmin + 1u;
  layout->height = ymax - ymin + 1u;
  layout->bits = h[3];
  layout->planes = h[65];
  layout->bytes_per_line = Get16(h + 66);
  layout->packed = false;
  if (layout->bits == 1 && layout->planes >= 1 && layout->planes <= 4) {
    layout->depth = layout->planes;
  } else if ((layout->bits == 2 || layout->bits == 4) && layout->planes == 1) {
    layout->depth = layout->bits;
    layout->packed = true;
  } else if (layout->bits == 8 && layout->planes == 1) {
    layout->depth = 8;
  } else if (layout->bits == 8 && (layout->planes == 3 || layout->planes == 4)) {
    layout->depth = 24;
  } else {
    return kTsyeBadData;
  }
  // Every plane's line must hold the whole width.
  if (layout->bytes_per_line < (layout->width * layout->bits + 7) / 8) return kTsyeBadData;
  return kTsyeOk;
}

uint32_t PlaneBytes(const Layout& layout) { return (layout.width + 7) / 8; }

// Opens the file and reads and checks its header; on success the file stays open.
uint16_t OpenPicture(const char* path, int* handle, uint8_t* header, Layout* layout) {
  *handle = host->open(path, kTsyeOpenRead);
  if (*handle < 0) return kTsyeErrorOpening;
  uint16_t result = host->read(*handle, header, kHeaderSize) == kHeaderSize
                        ? ParseHeader(header, layout)
                        : static_cast<uint16_t>(kTsyeErrorReading);
  if (result != kTsyeOk) host->close(*handle);
  return result;
}

// The 256 colours after the picture data of an 8-bit file; a grey ramp when there are none.
void ReadDeepPalette(int handle, uint8_t* palette) {
  for (int i = 0; i < 256; ++i)
    palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<uint8_t>(i);
  int32_t size = host->seek(handle, 0, kTsyeSeekEnd);
  if (size < kHeaderSize + kDeepPaletteSize) return;
  uint8_t block[kDeepPaletteSize];
  if (host->seek(handle, size - kDeepPaletteSize, kTsyeSeekSet) < 0 ||
      host->read(handle, block, kDeepPaletteSize) != kDeepPaletteSize || block[0] != kPaletteMarker)
    return;
  memcpy(palette, block + 1, 768);
}

// Buffered input through the host's read.
struct Input {
  int handle;
  uint8_t* buffer;
  uint16_t filled;
  uint16_t at;
};

inline int NextByte(Input& in) {
  if (in.at == in.filled) {
    in.filled = host->read(in.handle, in.buffer, kBufferSize);
    in.at = 0;
    if (in.filled == 0) return -1;
  }
  return in.buffer[in.at++];
}

// What is left of a run when a line ends in its middle.
struct Run {
  uint32_t count;
  uint8_t value;
};

// Fills one scan line of `size` bytes. A run longer than the line needs carries on into the
// next line, as other readers take it (some writers never break a run at a line's end). False
// when the data ends first.
bool DecodeScanLine(Input& in, Run& run, uint8_t* line, uint32_t size) {
  uint32_t at = 0;
  while (at < size) {
    if (run.count) {
      uint32_t n = run.count < size - at ? run.count : size - at;
      memset(line + at, run.value, n);
      at += n;
      run.count -= n;
      continue;
    }
    int byte = NextByte(in);
    if (byte < 0) return false;
    if (byte < kRunFlag) {
      line[at++] = static_cast<uint8_t>(byte);
      continue;
    }
    int value = NextByte(in);
    if (value < 0) return false;
    run.count = byte & kMaxRun;
    run.value = static_cast<uint8_t>(value);
  }
  return true;
}

// The colours an 8-bit picture's pixels use, from a pass over its scan lines. A file that ends
// early gives the colours of the lines it has (the read entry reports the error); without the
// memory for the pass, false.
bool ScanColours(int handle, const Layout& layout, driver_indexed::UsedIndices* used) {
  auto* buffer = static_cast<uint8_t*>(host->allocate(kBufferSize));
  bool ran = buffer && host->seek(handle, kHeaderSize, kTsyeSeekSet) == kHeaderSize;
  if (ran) {
    // The stream is walked without expanding it: a run marks its value when it covers a pixel
    // of its line (or reaches into the next line); a byte of a line's padding marks nothing.
    // The walk reads the buffer through local pointers, so that the loop over a block keeps
    // its place in registers.
    const uint64_t line = layout.bytes_per_line;
    const uint64_t width = layout.width;
    uint64_t left = line * layout.height;  // bytes of the scan lines not yet covered
    uint64_t in_line = 0;                  // place in the current line
    uint8_t* flags = used->used;
    const uint8_t* at = buffer;
    const uint8_t* end = buffer;
    bool pending_run = false;  // a run's count byte ended the last block
    uint64_t count = 0;        // the run's length
    while (left > 0) {
      if (at == end) {
        uint16_t got = host->read(handle, buffer, kBufferSize);
        if (got == 0) break;
        at = buffer;
        end = buffer + got;
      }
      uint8_t byte = *at++;
      if (!pending_run) {
        if (byte < kRunFlag) {  // a byte that stands for itself, the common case
          if (in_line < width) flags[byte] = 1;
          --left;
          if (++in_line == line) in_line = 0;
          continue;
        }
        count = byte & kMaxRun;
        if (at == end) {
          pending_run = true;
          continue;
        }
        byte = *at++;
      }
      pending_run = false;
      if (count == 0) continue;
      if (in_line < width || in_line + count > line) flags[byte] = 1;
      left = count < left ? left - count : 0;
      in_line += count;
      if (in_line >= line) in_line %= line;
    }
  }
  host->release(buffer);
  return ran;
}

// Entry 0.
uint16_t Information(uint8_t* info, const char* path) {
  int handle;
  uint8_t header[kHeaderSize];
  Layout layout;
  uint16_t result = OpenPicture(path, &handle, header, &layout);
  if (result != kTsyeOk) return result;
  // A width or height of 65536 does not fit the record; 65535 is refused as too large all the
  // same.
  Put16(info + kTsyeInfoWidth, layout.width > 0xFFFF ? 0xFFFF : layout.width);
  Put16(info + kTsyeInfoHeight, layout.height > 0xFFFF ? 0xFFFF : layout.height);
  Put16(info + kTsyeInfoBitsPerPixel, layout.depth);
  // The unpacked size is what the rows handed to the program add up to: depth planes of
  // (width + 7) / 8 bytes a row; for deeper files the packed pixels of a row.
  uint64_t row_bytes = layout.depth <= 4 ? uint64_t{layout.depth} * PlaneBytes(layout)
                                         : (uint64_t{layout.width} * layout.depth + 7) / 8;
  driver_record::PutUnpackedSize(info, row_bytes, layout.height);
  uint8_t* palette = info + kTsyeInfoPalette;
  if (layout.depth == 8) {
    uint8_t colours[768];
    ReadDeepPalette(handle, colours);
    driver_indexed::Reduction reduction;
    driver_indexed::FindColours(
        colours, 256,
        [&](driver_indexed::UsedIndices* used) { return ScanColours(handle, layout, used); },
        &reduction);
    driver_indexed::PutIndexedPicture(info, reduction, colours, 256, 8, layout.width,
                                      layout.height);
  } else if (layout.depth == 24) {
    memset(palette, 0, 48);
  } else {
    // A header palette of nothing but zeros means the file gives none: a 1-bit picture is then
    // black on white, as other programs show it, and deeper ones take the EGA's colours.
    const uint8_t* colours = header + 16;
    bool none = true;
    for (int i = 0; i < 48; ++i) none = none && colours[i] == 0;
    if (none && layout.depth == 1) {
      memset(palette, 0, 48);
      memset(palette + 3, 0xFF, 3);
    } else {
      memcpy(palette, none ? kEgaPalette : colours, 48);
    }
  }
  host->close(handle);
  return kTsyeOk;
}

// One decoded scan line into the program's planar row: plane p (colour bit p) at p times the
// plane's bytes, pixel 0 in bit 7, the bits past the width cleared.
void ToPlanar(const Layout& layout, const uint8_t* line, uint8_t* row) {
  uint32_t plane_bytes = PlaneBytes(layout);
  uint8_t last_mask = static_cast<uint8_t>(0xFF << (plane_bytes * 8 - layout.width));
  if (!layout.packed) {
    for (uint32_t p = 0; p < layout.planes; ++p) {
      uint8_t* out = row + p * plane_bytes;
      memcpy(out, line + p * layout.bytes_per_line, plane_bytes);
      out[plane_bytes - 1] &= last_mask;
    }
    return;
  }
  memset(row, 0, layout.depth * plane_bytes);
  uint32_t per_byte = 8 / layout.bits;
  uint32_t mask = (1u << layout.bits) - 1;
  for (uint32_t x = 0; x < layout.width; ++x) {
    uint32_t shift = 8 - layout.bits * (x % per_byte + 1);
    uint32_t index = line[x / per_byte] >> shift & mask;
    uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
    for (uint32_t p = 0; p < layout.depth; ++p)
      if (index >> p & 1) row[p * plane_bytes + x / 8] |= bit;
  }
}

// Entry 1.
uint16_t Read(uint8_t* info, const char* path, TsyeRowSink sink, uint16_t) {
  int handle;
  uint8_t header[kHeaderSize];
  Layout layout;
  uint16_t result = OpenPicture(path, &handle, header, &layout);
  if (result != kTsyeOk) return result;
  // An 8-bit picture is read with the planes and colours the information entry reported.
  driver_indexed::PlaneMap map;
  uint32_t planes = layout.depth;
  if (layout.depth == 8) {
    uint8_t colours[768];
    ReadDeepPalette(handle, colours);
    planes = static_cast<uint32_t>(driver_indexed::PlanesOfRecord(info, colours, 256, &map));
    if (planes != 0 && host->seek(handle, kHeaderSize, kTsyeSeekSet) != kHeaderSize) {
      host->close(handle);
      return kTsyeErrorReading;
    }
  }
  if (planes < 1 || planes > 4) {
    host->close(handle);
    return kTsyeTooManyColours;
  }
  if (layout.width > kTsyeMaxDimension || layout.height > kTsyeMaxDimension) {
    host->close(handle);
    return kTsyeImageTooLarge;
  }
  uint32_t line_size = layout.planes * layout.bytes_per_line;
  uint32_t row_size = planes * PlaneBytes(layout);
  Input in = {handle, static_cast<uint8_t*>(host->allocate(kBufferSize)), 0, 0};
  auto* line = static_cast<uint8_t*>(host->allocate(line_size));
  auto* row = static_cast<uint8_t*>(host->allocate(row_size));
  if (!in.buffer || !line || !row) {
    result = kTsyeNoMemory;
  } else {
    Run run = {0, 0};
    for (uint32_t y = 0; y < layout.height; ++y) {
      if (!DecodeScanLine(in, run, line, line_size)) {
        result = kTsyeErrorReading;
        break;
      }
      if (layout.depth == 8) {
        if (!driver_indexed::IndicesToPlanes(line, layout.width, map, row)) {
          result = kTsyeBadData;
          break;
        }
      } else {
        ToPlanar(layout, line, row);
      }
      if (!sink(row, static_cast<uint16_t>(y))) {
        result = kTsyeCancelled;
        break;
      }
    }
  }
  host->release(row);
  host->release(line);
  host->release(in.buffer);
  host->close(handle);
  return result;
}

// Buffered output through the host's write.
struct Output {
  int handle;
  uint8_t* buffer;
  uint32_t at;
  bool failed;
};

void Flush(Output& out) {
  if (out.at && !out.failed)
    out.failed = host->write(out.handle, out.buffer, static_cast<uint16_t>(out.at)) != out.at;
  out.at = 0;
}

inline void Emit(Output& out, uint8_t byte) {
  if (out.at == kBufferSize) Flush(out);
  out.buffer[out.at++] = byte;
}

// One plane's line, compressed on its own: a run of equal bytes, or a single byte that would
// read as a run count, becomes a count byte and the value; any other byte stands for itself.
void EncodeLine(Output& out, const uint8_t* line, uint32_t size) {
  uint32_t i = 0;
  while (i < size) {
    uint8_t value = line[i];
    uint32_t run = 1;
    while (i + run < size && run < kMaxRun && line[i + run] == value) ++run;
    if (run > 1 || value >= kRunFlag) Emit(out, static_cast<uint8_t>(kRunFlag | run));
    Emit(out, value);
    i += run;
  }
}

// Entry 2. PCX has no write options.
uint16_t Write(uint8_t* info, const char* path, TsyeRowSource source, uint16_t) {
  driver_record::WriteRecord picture;
  if (!driver_record::ReadWriteRecord(info, &picture)) return kTsyeBadData;
  const uint32_t width = picture.width, height = picture.height, planes = picture.planes;
  const uint32_t plane_bytes = picture.plane_bytes;
  uint32_t bytes_per_line = (plane_bytes + 1) & ~1u;  // the format wants even lines

  uint8_t header[kHeaderSize] = {};
  header[0] = kManufacturer;
  header[1] = kLastVersion;
  header[2] = kEncodingRle;
  header[3] = 1;
  Put16(header + 8, width - 1);
  Put16(header + 10, height - 1);
  Put16(header + 12, kResolution);
  Put16(header + 14, kResolution);
  memcpy(header + 16, info + kTsyeInfoPalette, 3u << planes);
  header[65] = static_cast<uint8_t>(planes);
  Put16(header + 66, bytes_per_line);
  Put16(header + 68, 1);

  Output out = {host->create(path), nullptr, 0, false};
  if (out.handle < 0) return kTsyeErrorCreating;
  out.buffer = static_cast<uint8_t*>(host->allocate(kBufferSize));
  auto* line = static_cast<uint8_t*>(host->allocate(bytes_per_line));
  uint16_t result = kTsyeOk;
  if (!out.buffer || !line) {
    result = kTsyeNoMemory;
  } else {
    memcpy(out.buffer, header, kHeaderSize);
    out.at = kHeaderSize;
    uint8_t last_mask = static_cast<uint8_t>(0xFF << (plane_bytes * 8 - width));
    line[bytes_per_line - 1] = 0;
    for (uint32_t y = 0; y < height && !out.failed; ++y) {
      const uint8_t* row = source(static_cast<uint16_t>(y));
      if (!row) {
        result = kTsyeErrorWriting;
        break;
      }
      for (uint32_t p = 0; p < planes; ++p) {
        memcpy(line, row + p * plane_bytes, plane_bytes);
        line[plane_bytes - 1] &= last_mask;
        EncodeLine(out, line, bytes_per_line);
      }
    }
    Flush(out);
    if (out.failed) result = kTsyeErrorWriting;
  }
  host->release(line);
  host->release(out.buffer);
  if (host->close(out.handle) != 0 && result == kTsyeOk) result = kTsyeErrorWriting;
  return result;
}

void Bind(const TsyeHostServices* services) { host = services; }

}  // namespace
}  // namespace pcx

extern const TsyeFormatDriver kPcxDriver = {
    pcx::Information, pcx::Read, pcx::Write, pcx::Bind, "PCX", "PCX", 0, 0};
