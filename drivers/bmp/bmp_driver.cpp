// The BMP driver. A BMP file is a 14-byte file header ("BM", size, raster offset), an
// information header whose first 32-bit word is its own size (12 for the OS/2 core header with
// 16-bit dimensions, 40 and up for the Windows headers, which only add fields after the first
// 40 bytes), a palette of blue, green, red (and a pad byte after the core header), and the
// raster: rows of packed pixels (leftmost pixel in the high bits) padded to 4 bytes, bottom row
// first unless the height is negative. RLE4 rasters are pairs of bytes: a count and two
// alternating pixels, or a zero and an escape (end of row, end of picture, a move, or a run of
// literal pixels padded to 2 bytes); RLE8 rasters are the same with one pixel a byte.
//
// An 8-bit file that uses at most 16 colours opens with the fewest planes that hold them: the
// information entry finds the colours in a pass over the pixels.
//
// Rows go to the host in file order with their picture row numbers, so a bottom-up file needs
// no picture-sized buffer.
#include "drivers/bmp/bmp_driver.h"

#include <stddef.h>
#include <string.h>

#include "drivers/common/bytes.h"
#include "drivers/common/host_io.h"
#include "drivers/common/indexed_rows.h"
#include "drivers/common/packed_rows.h"
#include "drivers/common/record.h"

namespace bmp {
namespace {

const TsyeHostServices* host = nullptr;

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kLargestHeaderSize = 124;  // BITMAPV5HEADER
constexpr uint32_t kLargestRecordDimension = 0xFFFF;
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint16_t kInputBufferSize = 4096;

// A host file handle, closed when the entry returns on whatever path.
struct File {
  int handle = -1;
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (handle >= 0) host->close(handle);
  }
  // Closes now; false when the close failed (the last buffers did not reach the disk).
  bool Close() {
    int h = handle;
    handle = -1;
    return host->close(h) == 0;
  }
};

// A far-heap block, released when the entry returns.
struct Block {
  uint8_t* data = nullptr;
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() {
    if (data) host->release(data);
  }
  bool Allocate(uint32_t bytes) {
    data = static_cast<uint8_t*>(host->allocate(bytes));
    return data != nullptr;
  }
};

bool ReadExact(int handle, void* buffer, uint32_t count) {
  return driver_io::ReadExact(host, handle, buffer, count);
}

bool WriteExact(int handle, const void* buffer, uint32_t count) {
  return driver_io::WriteExact(host, handle, buffer, count);
}

// What the headers say, checked.
struct Header {
  uint32_t width = 0, height = 0;
  bool top_down = false;
  uint16_t bits = 0;
  uint32_t compression = 0;
  uint32_t raster_offset = 0;
  uint8_t palette[256 * 3] = {};  // red, green, blue; entries the file lacks are black
  uint32_t entries = 0;           // palette entries the file gives (a grey ramp counts whole)
};

// A file row: the packed pixels padded to a multiple of 4 bytes.
uint32_t FileRowBytes(uint32_t width, uint32_t bits) {
  return static_cast<uint32_t>((static_cast<uint64_t>(width) * bits + 31) / 32 * 4);
}

uint32_t PlaneBytes(uint32_t width) { return (width + 7) / 8; }

// Reads and checks both headers and the palette; leaves the file just after the palette.
uint16_t ReadHeader(int handle, Header* header) {
  uint8_t file_header[kFileHeaderSize];
  if (!ReadExact(handle, file_header, sizeof file_header)) return kTsyeErrorReading;
  if (file_header[0] != 'B' || file_header[1] != 'M') return kTsyeBadData;
  header->raster_offset = Get32(file_header + 10);

  uint8_t info[kLargestHeaderSize] = {};
  if (!ReadExact(handle, info, 4)) return kTsyeErrorReading;
  uint32_t size = Get32(info);
  bool core = size == kCoreHeaderSize;
  // OS/2 2.x headers may stop anywhere after the bit count (16 bytes); missing fields are 0.
  if (!core && (size < 16 || size > kLargestHeaderSize)) return kTsyeBadData;
  if (!ReadExact(handle, info + 4, size - 4)) return kTsyeErrorReading;

  int64_t width, height;
  uint16_t planes;
  uint32_t colours_used = 0;
  if (core) {
    width = Get16(info + 4);
    height = Get16(info + 6);
    planes = Get16(info + 8);
    header->bits = Get16(info + 10);
    header->compression = kCompressionNone;
  } else {
    width = static_cast<int32_t>(Get32(info + 4));
    height = static_cast<int32_t>(Get32(info + 8));
    planes = Get16(info + 12);
    header->bits = Get16(info + 14);
    header->compression = Get32(info + 16);
    colours_used = Get32(info + 32);
  }
  if (planes != 1 || width <= 0 || height == 0) return kTsyeBadData;
  header->top_down = height < 0;
  if (height < 0) height = -height;
  if (width > kLargestRecordDimension || height > kLargestRecordDimension)
    return kTsyeImageTooLarge;
  header->width = static_cast<uint32_t>(width);
  header->height = static_cast<uint32_t>(height);

  switch (header->bits) {
    case 1:
    case 2:
    case 4:
      if (header->compression != kCompressionNone &&
          !(header->bits == 4 && header->compression == kCompressionRle4))
        return kTsyeBadData;
      break;
    case 8:
      if (header->compression != kCompressionNone && header->compression != kCompressionRle8)
        return kTsyeBadData;
      break;
    case 16:
    case 24:
    case 32:
      break;  // refused for their depth; how they are coded does not matter here
    default:
      return kTsyeBadData;
  }

  uint32_t palette_at = kFileHeaderSize + size;
  if (header->raster_offset < palette_at) return kTsyeBadData;
  if (header->bits > 8) return kTsyeOk;
  // The palette holds biClrUsed entries (0: all 2^bits) and never reaches into the raster;
  // the core header has no count, so only the raster offset bounds its palette.
  uint32_t entry_size = core ? 3 : 4;
  uint32_t colours = 1u << header->bits;
  if (colours_used != 0 && colours_used < colours) colours = colours_used;
  uint32_t room = (header->raster_offset - palette_at) / entry_size;
  if (room < colours) colours = room;
  if (colours == 0) {
    // No palette at all: a grey ramp (black and white for one bit).
    driver_record::GreyRamp(header->palette, 1 << header->bits);
    header->entries = 1u << header->bits;
    return kTsyeOk;
  }
  uint8_t entries[256 * 4];
  if (!ReadExact(handle, entries, colours * entry_size)) return kTsyeErrorReading;
  for (uint32_t i = 0; i < colours; ++i) {
    const uint8_t* entry = entries + i * entry_size;
    header->palette[3 * i] = entry[2];
    header->palette[3 * i + 1] = entry[1];
    header->palette[3 * i + 2] = entry[0];
  }
  header->entries = colours;
  return kTsyeOk;
}

uint32_t UnpackedSize(const Header& header) {
  uint64_t row = header.bits <= 4 ? static_cast<uint64_t>(PlaneBytes(header.width)) * header.bits
                                  : (static_cast<uint64_t>(header.width) * header.bits + 7) / 8;
  uint64_t size = row * header.height;
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

// The rows of one read, sent to the host in file order; or, for the information entry's pass
// over an 8-bit picture, only looked at for the colours they use.
struct RowOutput {
  const Header* header = nullptr;
  TsyeRowSink sink = nullptr;
  uint8_t* packed = nullptr;  // the file row being decoded
  uint8_t* planar = nullptr;
  const driver_indexed::PlaneMap* map = nullptr;  // 8-bit pictures: file index to planes
  driver_indexed::UsedIndices* used = nullptr;    // set for the pass over the colours
  uint32_t rows_sent = 0;
};

// Sends the packed row as the next row of the file: kTsyeCancelled when the user asked to
// stop, kTsyeBadData for a pixel of a colour the picture was not reported with.
uint16_t SendRow(RowOutput* out) {
  const Header& header = *out->header;
  ++out->rows_sent;
  if (out->used) {
    driver_indexed::MarkUsed(out->used, out->packed, header.width);
    return kTsyeOk;
  }
  if (header.bits == 8) {
    if (!driver_indexed::IndicesToPlanes(out->packed, header.width, *out->map, out->planar))
      return kTsyeBadData;
  } else {
    driver_rows::PackedToPlanar(out->packed, header.width, header.bits, out->planar);
  }
  uint32_t row = header.top_down ? out->rows_sent - 1 : header.height - out->rows_sent;
  return out->sink(out->planar, static_cast<uint16_t>(row)) ? kTsyeOk : kTsyeCancelled;
}

uint16_t ReadUncompressed(int handle, RowOutput* out) {
  const Header& header = *out->header;
  uint32_t row_bytes = FileRowBytes(header.width, header.bits);
  int32_t length = host->seek(handle, 0, kTsyeSeekEnd);
  if (length < 0) return kTsyeErrorReading;
  if (header.raster_offset + static_cast<uint64_t>(row_bytes) * header.height >
      static_cast<uint64_t>(length))
    return kTsyeErrorReading;  // the raster is cut short
  if (host->seek(handle, static_cast<int32_t>(header.raster_offset), kTsyeSeekSet) < 0)
    return kTsyeErrorReading;
  while (out->rows_sent < header.height) {
    if (!ReadExact(handle, out->packed, row_bytes)) return kTsyeErrorReading;
    uint16_t result = SendRow(out);
    if (result != kTsyeOk) return result;
  }
  return kTsyeOk;
}

// Bytes of the file through a small buffer, for the RLE decoder's byte pairs.
struct Input {
  explicit Input(int file) : handle(file) {}
  int handle;
  uint16_t size = 0, at = 0;
  uint8_t buffer[kInputBufferSize];
  bool Next(uint8_t* byte) {
    if (at == size) {
      size = host->read(handle, buffer, kInputBufferSize);
      at = 0;
      if (size == 0) return false;
    }
    *byte = buffer[at++];
    return true;
  }
};

void SetPixel(uint8_t* packed, uint32_t bits, uint32_t x, uint32_t index) {
  if (bits == 8) {
    packed[x] = static_cast<uint8_t>(index);
    return;
  }
  uint8_t& byte = packed[x / 2];
  byte = x % 2 ? static_cast<uint8_t>((byte & 0xF0) | index)
               : static_cast<uint8_t>((byte & 0x0F) | index << 4);
}

// RLE4 and RLE8. Pixels the file never sets (after an early end of row or picture, or skipped
// by a move) are colour 0. Runs may fill a row's padding too, as some writers do; a run past
// the end of its padded row or a move out of the picture is bad data.
uint16_t ReadRle(int handle, RowOutput* out) {
  const Header& header = *out->header;
  uint32_t row_bytes = FileRowBytes(header.width, header.bits);
  if (host->seek(handle, static_cast<int32_t>(header.raster_offset), kTsyeSeekSet) < 0)
    return kTsyeErrorReading;
  Input in(handle);
  uint32_t x = 0;
  memset(out->packed, 0, row_bytes);
  const uint32_t bits = header.bits;
  const uint32_t room = row_bytes * 8 / bits;  // pixels a row holds with its padding
  uint16_t result = kTsyeOk;
  auto next_row = [&]() {
    result = SendRow(out);
    memset(out->packed, 0, row_bytes);
    return result == kTsyeOk;
  };
  while (out->rows_sent < header.height) {
    uint8_t count, value;
    if (!in.Next(&count) || !in.Next(&value)) return kTsyeErrorReading;
    if (count > 0) {
      if (count > room - x) return kTsyeBadData;
      if (bits == 8) {
        memset(out->packed + x, value, count);
        x += count;
      } else {
        for (uint32_t i = 0; i < count; ++i, ++x)
          SetPixel(out->packed, bits, x, i % 2 ? value & 15 : value >> 4);
      }
      continue;
    }
    if (value == 0) {  // end of row
      if (!next_row()) return result;
      x = 0;
    } else if (value == 1) {  // end of picture
      while (out->rows_sent < header.height)
        if (!next_row()) return result;
    } else if (value == 2) {  // move right and up the picture (on in the file)
      uint8_t dx, dy;
      if (!in.Next(&dx) || !in.Next(&dy)) return kTsyeErrorReading;
      // x may already lie in the padding (a run may fill it): a move from there that goes
      // right leaves the picture too.
      if ((dx > 0 && x + dx > header.width) || dy > header.height - out->rows_sent)
        return kTsyeBadData;
      x += dx;
      for (uint32_t i = 0; i < dy; ++i)
        if (!next_row()) return result;
    } else {  // literal pixels (two a byte in RLE4), padded to a 16-bit boundary
      if (value > room - x) return kTsyeBadData;
      uint32_t bytes = bits == 8 ? value : (value + 1u) / 2;
      for (uint32_t i = 0; i < bytes + bytes % 2; ++i) {
        uint8_t pair;
        if (!in.Next(&pair)) return kTsyeErrorReading;
        if (i >= bytes) continue;
        if (bits == 8) {
          out->packed[x++] = pair;
        } else {
          SetPixel(out->packed, bits, x++, pair >> 4);
          if (2 * i + 1 < value) SetPixel(out->packed, bits, x++, pair & 15);
        }
      }
    }
  }
  return kTsyeOk;
}

uint16_t Decode(int handle, RowOutput* out) {
  return out->header->compression == kCompressionNone ? ReadUncompressed(handle, out)
                                                      : ReadRle(handle, out);
}

// The colours an 8-bit picture's pixels use, from a pass over the raster. A raster that ends
// early or is damaged gives the colours of what could be read (the read entry reports it);
// false without the memory for the pass.
bool ScanColours(int handle, const Header& header, driver_indexed::UsedIndices* used) {
  Block packed;
  if (!packed.Allocate(FileRowBytes(header.width, header.bits))) return false;
  RowOutput out;
  out.header = &header;
  out.packed = packed.data;
  out.used = used;
  Decode(handle, &out);
  return true;
}

uint16_t Information(uint8_t* info, const char* path) {
  File file;
  file.handle = host->open(path, kTsyeOpenRead);
  if (file.handle < 0) return kTsyeErrorOpening;
  Header header;
  uint16_t result = ReadHeader(file.handle, &header);
  if (result != kTsyeOk) return result;
  Put16(info + kTsyeInfoWidth, header.width);
  Put16(info + kTsyeInfoHeight, header.height);
  if (header.bits == 8) {
    driver_indexed::Reduction reduction;
    driver_indexed::FindColours(
        header.palette, header.entries,
        [&](driver_indexed::UsedIndices* used) { return ScanColours(file.handle, header, used); },
        &reduction);
    driver_indexed::PutIndexedPicture(info, reduction, header.palette, header.entries, 8,
                                      header.width, header.height);
    return kTsyeOk;
  }
  Put16(info + kTsyeInfoBitsPerPixel, header.bits);
  Put32(info + kTsyeInfoUnpackedSize, UnpackedSize(header));
  memcpy(info + kTsyeInfoPalette, header.palette, 3 * 16);
  return kTsyeOk;
}

uint16_t Read(uint8_t* info, const char* path, TsyeRowSink sink, uint16_t) {
  File file;
  file.handle = host->open(path, kTsyeOpenRead);
  if (file.handle < 0) return kTsyeErrorOpening;
  Header header;
  uint16_t result = ReadHeader(file.handle, &header);
  if (result != kTsyeOk) return result;
  // An 8-bit picture is read with the planes and colours the information entry reported.
  uint32_t planes = header.bits;
  driver_indexed::PlaneMap map;
  if (header.bits == 8)
    planes = static_cast<uint32_t>(
        driver_indexed::PlanesOfRecord(info, header.palette, header.entries, &map));
  result = driver_record::CheckReadable(planes, header.width, header.height);
  if (result != kTsyeOk) return result;
  Block packed, planar;
  // Room for whole groups of 8 pixels at 4 bits, which a 4-bit row's last byte may lack.
  if (!packed.Allocate(FileRowBytes(header.width, header.bits) + 4) ||
      !planar.Allocate(PlaneBytes(header.width) * planes))
    return kTsyeNoMemory;
  RowOutput out;
  out.header = &header;
  out.sink = sink;
  out.packed = packed.data;
  out.planar = planar.data;
  out.map = &map;
  return Decode(file.handle, &out);
}

// The program's planar row into a file row of `bits` (1 or 4) per pixel, padding cleared.
void PlanesToFileRow(const uint8_t* planar, uint32_t width, uint32_t planes, uint32_t bits,
                     uint8_t* packed, uint32_t row_bytes) {
  memset(packed, 0, row_bytes);
  if (bits == 1) {
    memcpy(packed, planar, PlaneBytes(width));
  } else {
    driver_rows::PlanarToNibbles(planar, width, planes, packed);
  }
  // Bits past the last pixel are not the picture's: clear them.
  uint32_t used_bits = width * bits;
  if (used_bits % 8) packed[used_bits / 8] &= static_cast<uint8_t>(0xFF00 >> (used_bits % 8));
  for (uint32_t i = (used_bits + 7) / 8; i < row_bytes; ++i) packed[i] = 0;
}

uint16_t Write(uint8_t* info, const char* path, TsyeRowSource source, uint16_t) {
  driver_record::WriteRecord picture;
  if (!driver_record::ReadWriteRecord(info, &picture)) return kTsyeBadData;
  const uint32_t width = picture.width, height = picture.height, planes = picture.planes;
  uint32_t bits = planes == 1 ? 1 : 4;
  uint32_t colours = 1u << bits;
  uint32_t row_bytes = FileRowBytes(width, bits);
  uint32_t raster_offset = kFileHeaderSize + kInfoHeaderSize + 4 * colours;

  File file;
  file.handle = host->create(path);
  if (file.handle < 0) return kTsyeErrorCreating;
  Block packed;
  if (!packed.Allocate(row_bytes)) return kTsyeNoMemory;

  uint8_t head[kFileHeaderSize + kInfoHeaderSize + 4 * 16] = {};
  head[0] = 'B';
  head[1] = 'M';
  Put32(head + 2, raster_offset + row_bytes * height);
  Put32(head + 10, raster_offset);
  uint8_t* bih = head + kFileHeaderSize;
  Put32(bih, kInfoHeaderSize);
  Put32(bih + 4, width);
  Put32(bih + 8, height);  // positive: bottom row first
  Put16(bih + 12, 1);
  Put16(bih + 14, bits);
  Put32(bih + 16, kCompressionNone);
  Put32(bih + 20, row_bytes * height);
  // Resolution 0 (unknown), colours used 0 (all 2^bits), important 0 (all).
  // The palette's 2^planes entries, then black for the rest of a 4-bit table.
  uint8_t* entry = bih + kInfoHeaderSize;
  const uint8_t* palette = info + kTsyeInfoPalette;
  for (uint32_t i = 0; i < (1u << planes); ++i, entry += 4) {
    entry[0] = palette[3 * i + 2];
    entry[1] = palette[3 * i + 1];
    entry[2] = palette[3 * i];
  }
  if (!WriteExact(file.handle, head, raster_offset)) return kTsyeErrorWriting;

  for (uint32_t y = height; y-- > 0;) {
    const uint8_t* row = source(static_cast<uint16_t>(y));
    if (!row) return kTsyeBadData;
    PlanesToFileRow(row, width, planes, bits, packed.data, row_bytes);
    if (!WriteExact(file.handle, packed.data, row_bytes)) return kTsyeErrorWriting;
  }
  return file.Close() ? kTsyeOk : kTsyeErrorWriting;
}

void Bind(const TsyeHostServices* services) { host = services; }

}  // namespace
}  // namespace bmp

extern const TsyeFormatDriver kBmpDriver = {
    bmp::Information, bmp::Read, bmp::Write, bmp::Bind, "BMP", "BMP", 0, 0,
};
