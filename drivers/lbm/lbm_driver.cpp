// The IFF/LBM format driver.
//
// An IFF file is a FORM chunk: "FORM", a big-endian 32-bit length and the form type, then
// chunks of a 4-character id, a big-endian 32-bit length and the data, padded to an even length.
// Reading walks the chunks of a FORM ILBM (planar) or FORM PBM (chunky, one byte a pixel) up to
// BODY, taking BMHD (the bitmap header) and CMAP (the colour map) on the way and skipping every
// other chunk. The bits per pixel are BMHD's number of planes, for PBM too. Pictures of 5 to 8
// planes that use at most 16 colours of their CMAP open with the fewest planes that hold them
// (the information entry finds the colours in a pass over BODY); HAM pictures (CAMG bit 800h)
// and deeper ones report their planes for the host to refuse. Extra-half-brite pictures (CAMG
// bit 80h, 6 planes) take colours 32 to 63 as the halves of colours 0 to 31. Without a CMAP the
// palette is a grey ramp.
//
// BODY holds the scan lines top to bottom. An ILBM scan line is each plane's row, padded to a
// 16-bit word, plane 0 first, then the mask plane's row when BMHD's masking is 1 (skipped here;
// masking 2, a transparent colour, and 3, a lasso, need nothing from a reader). A PBM scan line
// is the pixel bytes, padded to an even length. Compression 0 stores the scan lines as they
// are; compression 1 (ByteRun1) packs them in runs: a count byte n of 0..127 is followed by
// n + 1 literal bytes, -1..-127 by one byte repeated 1 - n times, and -128 does nothing. A run
// that would cross the end of its scan line is bad data, as are other compressions and pixel
// values of a PBM beyond its planes.
//
// Writing produces FORM ILBM with BMHD, a CMAP of 2^planes entries and BODY, each plane's row
// ByteRun1-packed on its own unless option bit 0 asks for compression 0.
#include "drivers/lbm/lbm_driver.h"

#include <stdint.h>
#include <string.h>

#include "drivers/common/bytes.h"
#include "drivers/common/host_io.h"
#include "drivers/common/indexed_rows.h"
#include "drivers/common/record.h"

namespace {

using driver_io::Bytes;
using driver_io::Flush;
using driver_io::Put;
using driver_io::PutByte;
using driver_io::Reader;
using driver_io::Resources;
using driver_io::Writer;

const TsyeHostServices* host = nullptr;

constexpr uint16_t kBufferSize = 8192;
constexpr uint16_t kOptionUncompressed = 0x0001;

// BMHD, the bitmap header: its fields' offsets (numbers big-endian) and its size.
enum BitmapHeaderField {
  kBmhdWidth = 0,               // 16-bit
  kBmhdHeight = 2,              // 16-bit
  kBmhdLeft = 4,                // 16-bit, the picture's place on the page
  kBmhdTop = 6,                 // 16-bit
  kBmhdPlanes = 8,              // 8-bit
  kBmhdMasking = 9,             // 8-bit: 0 none, 1 a mask plane, 2 a transparent colour, 3 lasso
  kBmhdCompression = 10,        // 8-bit: 0 none, 1 ByteRun1
  kBmhdTransparentColour = 12,  // 16-bit
  kBmhdAspectX = 14,            // 8-bit
  kBmhdAspectY = 15,            // 8-bit
  kBmhdPageWidth = 16,          // 16-bit
  kBmhdPageHeight = 18,         // 16-bit
  kBmhdSize = 20
};
constexpr int kMaskPlane = 1;  // masking with a plane of its own after the picture's
constexpr uint32_t kCamgHam = 0x800;
constexpr uint32_t kCamgHalfBrite = 0x80;
constexpr int kHalfBritePlanes = 6;

// Moves the reader to a file offset at or after the current one.
bool SkipTo(Reader* r, uint32_t offset) {
  uint32_t ahead = offset - r->position;
  if (ahead <= static_cast<uint32_t>(r->length - r->at)) {
    r->at = static_cast<uint16_t>(r->at + ahead);
  } else {
    if (offset > 0x7FFFFFFFu || host->seek(r->handle, static_cast<int32_t>(offset), kTsyeSeekSet) !=
                                    static_cast<int32_t>(offset))
      return false;
    r->length = r->at = 0;
  }
  r->position = offset;
  return true;
}

// What the chunks before BODY say.
struct Bitmap {
  uint16_t width = 0, height = 0;
  int planes = 0;
  int masking = 0;
  int compression = 0;
  bool chunky = false;  // FORM PBM
  uint32_t camg = 0;    // the display mode, when the file has a CAMG chunk
  uint8_t palette[768] = {};
  uint32_t body_offset = 0;
  uint32_t body_length = 0;
};

// Reads from the FORM header to the start of BODY's data.
uint16_t ReadHeader(Reader* r, Bitmap* bitmap) {
  int32_t file_size = host->seek(r->handle, 0, kTsyeSeekEnd);
  if (file_size < 0 || host->seek(r->handle, 0, kTsyeSeekSet) != 0) return kTsyeErrorReading;
  uint8_t form[12];
  if (!Bytes(r, form, sizeof form)) return kTsyeErrorReading;
  if (memcmp(form, "FORM", 4) != 0 || GetBig32(form + 4) < 4) return kTsyeBadData;
  if (memcmp(form + 8, "ILBM", 4) == 0) {
    bitmap->chunky = false;
  } else if (memcmp(form + 8, "PBM ", 4) == 0) {
    bitmap->chunky = true;
  } else {
    return kTsyeBadData;
  }
  bool have_header = false, have_colours = false;
  for (;;) {
    uint8_t chunk[8];
    if (!Bytes(r, chunk, sizeof chunk)) return kTsyeErrorReading;  // no BODY before the end
    // Every chunk must lie inside the file (BODY's pad byte may be missing at its end): a
    // length that does not is a file cut short, or a walk that has lost its way.
    uint32_t length = GetBig32(chunk + 4);
    uint32_t left = static_cast<uint32_t>(file_size) - r->position;
    if (length > left) return kTsyeErrorReading;
    if (memcmp(chunk, "BODY", 4) == 0) {
      if (!have_header) return kTsyeBadData;
      bitmap->body_offset = r->position;
      bitmap->body_length = length;
      break;
    }
    uint32_t end = r->position + length + (length & 1);
    if (memcmp(chunk, "BMHD", 4) == 0) {
      uint8_t header[kBmhdSize];
      if (length < sizeof header) return kTsyeBadData;
      if (!Bytes(r, header, sizeof header)) return kTsyeErrorReading;
      bitmap->width = GetBig16(header + kBmhdWidth);
      bitmap->height = GetBig16(header + kBmhdHeight);
      bitmap->planes = header[kBmhdPlanes];
      bitmap->masking = header[kBmhdMasking];
      bitmap->compression = header[kBmhdCompression];
      have_header = true;
    } else if (memcmp(chunk, "CAMG", 4) == 0 && length >= 4) {
      uint8_t mode[4];
      if (!Bytes(r, mode, sizeof mode)) return kTsyeErrorReading;
      bitmap->camg = GetBig32(mode);
    } else if (memcmp(chunk, "CMAP", 4) == 0) {
      uint32_t bytes = length / 3 * 3;
      if (bytes > sizeof bitmap->palette) bytes = sizeof bitmap->palette;
      if (!Bytes(r, bitmap->palette, bytes)) return kTsyeErrorReading;
      have_colours = true;
    }
    if (!SkipTo(r, end)) return kTsyeErrorReading;
  }
  if (bitmap->width == 0 || bitmap->height == 0 || bitmap->planes == 0) return kTsyeBadData;
  if (!have_colours && bitmap->planes <= 8) {
    int colours = 1 << bitmap->planes;
    driver_record::GreyRamp(bitmap->palette, colours);
  }
  if (bitmap->planes == kHalfBritePlanes && (bitmap->camg & kCamgHalfBrite))
    for (int i = 0; i < 3 * 32; ++i) bitmap->palette[3 * 32 + i] = bitmap->palette[i] >> 1;
  return kTsyeOk;
}

// A picture of 5 to 8 planes of colour indices, which may use few enough colours to open.
bool IndexedPlanes(const Bitmap& bitmap) {
  return bitmap.planes > 4 && bitmap.planes <= 8 && !(bitmap.camg & kCamgHam);
}

uint16_t OpenAndReadHeader(const char* path, Resources* resources, Reader* reader, Bitmap* bitmap) {
  uint16_t result = driver_io::OpenForReading(path, resources, reader);
  return result != kTsyeOk ? result : ReadHeader(reader, bitmap);
}

// Reading BODY's data: the end of the chunk is the end of the data.
struct Body {
  Reader* reader = nullptr;
  uint32_t left = 0;
};

uint16_t BodyBytes(Body* body, uint8_t* out, uint32_t count) {
  if (count > body->left) return kTsyeBadData;
  body->left -= count;
  return Bytes(body->reader, out, count) ? kTsyeOk : kTsyeErrorReading;
}

// One byte of BODY's data, through the reader's inline path (ByteRun1 reads its count and run
// bytes one at a time).
uint16_t BodyByte(Body* body, uint8_t* out) {
  if (body->left == 0) return kTsyeBadData;
  --body->left;
  int byte = driver_io::Byte(body->reader);
  if (byte < 0) return kTsyeErrorReading;
  *out = static_cast<uint8_t>(byte);
  return kTsyeOk;
}

// One scan line of `size` bytes, as stored.
uint16_t ReadScanLine(Body* body, int compression, uint8_t* line, uint32_t size) {
  if (compression == 0) return BodyBytes(body, line, size);
  uint32_t at = 0;
  while (at < size) {
    uint8_t count;
    uint16_t result = BodyByte(body, &count);
    if (result != kTsyeOk) return result;
    if (count < 128) {
      uint32_t n = count + 1u;
      if (n > size - at) return kTsyeBadData;
      result = BodyBytes(body, line + at, n);
      if (result != kTsyeOk) return result;
      at += n;
    } else if (count > 128) {
      uint32_t n = 257u - count;
      uint8_t value;
      if (n > size - at) return kTsyeBadData;
      result = BodyByte(body, &value);
      if (result != kTsyeOk) return result;
      memset(line + at, value, n);
      at += n;
    }
  }
  return kTsyeOk;
}

// A PBM scan line's pixel bytes to the row's planes.
uint16_t ChunkyToPlanes(const uint8_t* pixels, int width, int planes, uint8_t* row) {
  int plane_bytes = (width + 7) / 8;
  memset(row, 0, static_cast<size_t>(plane_bytes) * planes);
  uint8_t used = 0;
  for (int x = 0; x < width; ++x) {
    uint8_t v = pixels[x];
    used |= v;
    uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    for (int p = 0; p < planes; ++p)
      if (v >> p & 1) row[p * plane_bytes + x / 8] |= bit;
  }
  return used >> planes ? kTsyeBadData : kTsyeOk;
}

// Decodes BODY, handing each row to the sink as `map` turns it into planes (pictures of 5 to
// 8 planes, ILBM or PBM) or as stored (up to 4 planes); with `used`, only notes the colours of
// the rows (a damaged BODY gives those of the rows before the damage).
uint16_t DecodeBody(Resources* resources, Reader* reader, const Bitmap& bitmap, TsyeRowSink sink,
                    const driver_indexed::PlaneMap* map, driver_indexed::UsedIndices* used) {
  if (bitmap.compression > 1) return kTsyeBadData;
  const uint32_t plane_bytes = (bitmap.width + 7u) / 8;
  const uint32_t row_bytes = (bitmap.width + 15u) / 16 * 2;
  uint32_t line_size;
  if (bitmap.chunky) {
    line_size = bitmap.width + (bitmap.width & 1u);
  } else {
    line_size =
        row_bytes * static_cast<uint32_t>(bitmap.planes + (bitmap.masking == kMaskPlane ? 1 : 0));
  }
  const bool indexed = map || used;
  const uint32_t planes =
      map ? static_cast<uint32_t>(map->planes) : static_cast<uint32_t>(bitmap.planes);
  const uint32_t row_size = used ? 0 : plane_bytes * planes;
  const uint32_t index_size = indexed && !bitmap.chunky ? plane_bytes * 8 : 0;
  resources->block =
      static_cast<uint8_t*>(host->allocate(kBufferSize + line_size + row_size + index_size));
  if (!resources->block) return kTsyeNoMemory;
  uint8_t* line = resources->block + kBufferSize;
  uint8_t* row = line + line_size;
  uint8_t* indices = bitmap.chunky ? line : row + row_size;

  // BODY's data goes on in the larger buffer, starting with what the header left unread.
  driver_io::MoveToBuffer(reader, resources->block, kBufferSize);
  Body body;
  body.reader = reader;
  body.left = bitmap.body_length;

  for (uint32_t y = 0; y < bitmap.height; ++y) {
    uint16_t result = ReadScanLine(&body, bitmap.compression, line, line_size);
    if (result != kTsyeOk) return result;
    if (indexed && !bitmap.chunky)
      driver_indexed::PlanesToIndices(line, row_bytes, bitmap.planes, bitmap.width, indices);
    if (used) {
      driver_indexed::MarkUsed(used, indices, bitmap.width);
      continue;
    }
    if (indexed) {
      if (!driver_indexed::IndicesToPlanes(indices, bitmap.width, *map, row)) return kTsyeBadData;
    } else if (bitmap.chunky) {
      result = ChunkyToPlanes(line, bitmap.width, bitmap.planes, row);
      if (result != kTsyeOk) return result;
    } else {
      for (int p = 0; p < bitmap.planes; ++p)
        memcpy(row + p * plane_bytes, line + p * row_bytes, plane_bytes);
    }
    if (!sink(row, static_cast<uint16_t>(y))) return kTsyeCancelled;
  }
  return kTsyeOk;
}

uint16_t Information(uint8_t* info, const char* path) {
  Resources resources(host);
  uint8_t buffer[512];
  Reader reader{host, -1, buffer, sizeof buffer};
  Bitmap bitmap;
  uint16_t result = OpenAndReadHeader(path, &resources, &reader, &bitmap);
  if (result != kTsyeOk) return result;
  if (IndexedPlanes(bitmap)) {
    uint32_t entries = 1u << bitmap.planes;
    driver_indexed::Reduction reduction;
    driver_indexed::FindColours(
        bitmap.palette, entries,
        [&](driver_indexed::UsedIndices* used) {
          return DecodeBody(&resources, &reader, bitmap, nullptr, nullptr, used) != kTsyeNoMemory;
        },
        &reduction);
    driver_indexed::PutIndexedPicture(info, reduction, bitmap.palette, entries,
                                      static_cast<uint32_t>(bitmap.planes), bitmap.width,
                                      bitmap.height);
    return kTsyeOk;
  }
  driver_record::PutPicture(info, bitmap.width, bitmap.height, static_cast<uint32_t>(bitmap.planes),
                            bitmap.palette, sizeof bitmap.palette);
  return kTsyeOk;
}

uint16_t Read(uint8_t* info, const char* path, TsyeRowSink sink, uint16_t) {
  Resources resources(host);
  uint8_t header_buffer[512];
  Reader reader{host, -1, header_buffer, sizeof header_buffer};
  Bitmap bitmap;
  uint16_t result = OpenAndReadHeader(path, &resources, &reader, &bitmap);
  if (result != kTsyeOk) return result;
  // A picture of 5 to 8 planes is read with the planes and colours the information entry
  // reported.
  driver_indexed::PlaneMap map;
  const driver_indexed::PlaneMap* indexed = nullptr;
  uint32_t planes = static_cast<uint32_t>(bitmap.planes);
  if (IndexedPlanes(bitmap)) {
    planes = static_cast<uint32_t>(
        driver_indexed::PlanesOfRecord(info, bitmap.palette, 1u << bitmap.planes, &map));
    indexed = &map;
  }
  result = driver_record::CheckReadable(planes, bitmap.width, bitmap.height);
  if (result != kTsyeOk) return result;
  return DecodeBody(&resources, &reader, bitmap, sink, indexed, nullptr);
}

// One plane's row in ByteRun1: runs of three or more equal bytes repeat, the rest is literal.
void PackRow(Writer* w, const uint8_t* data, uint32_t size) {
  uint32_t i = 0;
  while (i < size) {
    uint32_t run = 1;
    while (i + run < size && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 3) {
      PutByte(w, static_cast<uint8_t>(257 - run));
      PutByte(w, data[i]);
      i += run;
      continue;
    }
    uint32_t start = i;
    while (i < size && i - start < 128) {
      if (i + 2 < size && data[i] == data[i + 1] && data[i] == data[i + 2]) break;
      ++i;
    }
    PutByte(w, static_cast<uint8_t>(i - start - 1));
    Put(w, data + start, i - start);
  }
}

// Overwrites a big-endian 32-bit length at a file offset already written.
bool PatchLength(int handle, uint32_t offset, uint32_t value) {
  uint8_t bytes[4];
  PutBig32(bytes, value);
  return host->seek(handle, static_cast<int32_t>(offset), kTsyeSeekSet) ==
             static_cast<int32_t>(offset) &&
         host->write(handle, bytes, 4) == 4;
}

uint16_t Write(uint8_t* info, const char* path, TsyeRowSource source, uint16_t options) {
  driver_record::WriteRecord picture;
  if (!driver_record::ReadWriteRecord(info, &picture)) return kTsyeBadData;
  const uint32_t width = picture.width, height = picture.height, planes = picture.planes;
  const uint32_t plane_bytes = picture.plane_bytes;
  bool compress = (options & kOptionUncompressed) == 0;

  Resources resources(host);
  resources.handle = host->create(path);
  if (resources.handle < 0) return kTsyeErrorCreating;
  uint32_t row_bytes = (width + 15u) / 16 * 2;
  resources.block = static_cast<uint8_t*>(host->allocate(kBufferSize + row_bytes));
  if (!resources.block) return kTsyeNoMemory;
  Writer writer{host, resources.handle, resources.block, kBufferSize};
  uint8_t* plane_row = resources.block + kBufferSize;

  uint8_t header[12 + 8 + kBmhdSize + 8];
  memcpy(header, "FORM\0\0\0\0ILBMBMHD", 16);
  PutBig32(header + 16, kBmhdSize);
  uint8_t* bmhd = header + 20;
  memset(bmhd, 0, kBmhdSize);  // at 0, 0; masking 0; transparent colour 0
  PutBig16(bmhd + kBmhdWidth, width);
  PutBig16(bmhd + kBmhdHeight, height);
  bmhd[kBmhdPlanes] = static_cast<uint8_t>(planes);
  bmhd[kBmhdCompression] = compress ? 1 : 0;
  bmhd[kBmhdAspectX] = bmhd[kBmhdAspectY] = 1;  // square pixels
  PutBig16(bmhd + kBmhdPageWidth, width);       // page size: the picture's
  PutBig16(bmhd + kBmhdPageHeight, height);
  memcpy(header + 20 + kBmhdSize, "CMAP", 4);
  PutBig32(header + 24 + kBmhdSize, 3u << planes);  // always even
  Put(&writer, header, sizeof header);
  Put(&writer, info + kTsyeInfoPalette, 3u << planes);
  const uint8_t body_header[8] = {'B', 'O', 'D', 'Y', 0, 0, 0, 0};
  Put(&writer, body_header, sizeof body_header);
  uint32_t body_start = writer.total;

  // Pixels beyond the width in the last byte are cleared; the word padding is zero.
  uint8_t last_mask = static_cast<uint8_t>(0xFF00 >> (width - (plane_bytes - 1) * 8));
  memset(plane_row, 0, row_bytes);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = source(static_cast<uint16_t>(y));
    if (!row) return kTsyeErrorWriting;
    for (uint32_t p = 0; p < planes; ++p) {
      memcpy(plane_row, row + p * plane_bytes, static_cast<size_t>(plane_bytes));
      plane_row[plane_bytes - 1] &= last_mask;
      if (compress) {
        PackRow(&writer, plane_row, row_bytes);
      } else {
        Put(&writer, plane_row, row_bytes);
      }
    }
    if (writer.failed) return kTsyeErrorWriting;
  }
  uint32_t body_length = writer.total - body_start;
  if (body_length & 1) PutByte(&writer, 0);
  Flush(&writer);
  if (writer.failed || !PatchLength(resources.handle, 4, writer.total - 8) ||
      !PatchLength(resources.handle, body_start - 4, body_length))
    return kTsyeErrorWriting;
  return resources.Close() ? kTsyeOk : kTsyeErrorWriting;
}

void Bind(const TsyeHostServices* services) { host = services; }

}  // namespace

extern const TsyeFormatDriver kLbmDriver = {Information, Read,      Write,       Bind,
                                            "LBM",       "IFF/LBM", kTsyeCapIff, 0};
