// The GIF format driver.
//
// Reading walks the file up to the first image descriptor, skipping every extension block
// (graphic control, comment, application, plain text, unknown labels), and decodes that image's
// LZW data row by row: an interlaced image hands its rows to the sink in the order of its four
// passes, so no picture-sized buffer is ever needed. The colour table in use is the image's
// local table, else the global one; its size in bits is the bits per pixel (1 to 8; the host
// refuses more than 4). A file without any colour table gets a grey ramp of 2^code size entries.
//
// The LZW decoder follows the format's published description: codes start at minimum code size + 1
// bits and grow when the next free code reaches the current width's limit, up to 12 bits. A full
// table (4096 codes) stops growing until the encoder sends a clear code ("deferred clear").
// Refused as bad data: a minimum code size outside 2..8 (the format rules out 1 even for
// two-colour images, and decoders disagree on what it would mean), a code beyond the next free one,
// an end-of-information code or the end of the data sub-blocks before the last pixel, and a
// pixel value outside the colour table. Codes after the last pixel are not read.
//
// Writing produces one image with a global colour table of 2^planes entries (2 for a 1-plane
// picture, whose LZW minimum code size is 2 as the format requires), a clear code first and
// another one whenever the code table fills, and the trailer. GIF 89a files carry the creator
// text in a comment extension; option bit 1000h asks for GIF 87a, which has no extensions.
#include "drivers/gif/gif_driver.h"

#include <stdint.h>
#include <string.h>

#include "drivers/common/bytes.h"
#include "drivers/common/host_io.h"
#include "drivers/common/record.h"

namespace {

using driver_io::Byte;
using driver_io::Bytes;
using driver_io::Flush;
using driver_io::Put;
using driver_io::PutByte;
using driver_io::Reader;
using driver_io::Resources;
using driver_io::Writer;

const TsyeHostServices* host = nullptr;

constexpr uint16_t kBufferSize = 8192;
constexpr int kMaxCodes = 4096;
constexpr uint16_t kOptionGif87a = 0x1000;

// What the header blocks say about the first image.
struct Image {
  uint16_t width = 0, height = 0;
  int bits = 0;       // colour table size in bits, the bits per pixel reported
  int code_size = 0;  // LZW minimum code size
  bool interlaced = false;
  uint8_t palette[768] = {};
};

// Reads a colour table of 2^bits entries into the palette.
uint16_t ReadColourTable(Reader* r, int bits, Image* image) {
  memset(image->palette, 0, sizeof image->palette);
  return Bytes(r, image->palette, 3u << bits) ? kTsyeOk : kTsyeErrorReading;
}

// Skips data sub-blocks up to and including the block terminator.
uint16_t SkipSubBlocks(Reader* r) {
  uint8_t skipped[255];
  for (;;) {
    int length = Byte(r);
    if (length < 0) return kTsyeErrorReading;
    if (length == 0) return kTsyeOk;
    if (!Bytes(r, skipped, static_cast<uint32_t>(length))) return kTsyeErrorReading;
  }
}

// Reads from the signature to the LZW minimum code size of the first image; the reader is
// then at the image's first data sub-block.
uint16_t ReadHeader(Reader* r, Image* image) {
  uint8_t screen[13];
  if (!Bytes(r, screen, sizeof screen)) return kTsyeErrorReading;
  if (memcmp(screen, "GIF87a", 6) != 0 && memcmp(screen, "GIF89a", 6) != 0) return kTsyeBadData;
  if (screen[10] & 0x80) {
    int bits = (screen[10] & 7) + 1;
    uint16_t result = ReadColourTable(r, bits, image);
    if (result != kTsyeOk) return result;
    image->bits = bits;
  }
  for (;;) {
    int introducer = Byte(r);
    if (introducer < 0) return kTsyeErrorReading;
    if (introducer == 0x21) {  // an extension: its label, then sub-blocks
      if (Byte(r) < 0) return kTsyeErrorReading;
      uint16_t result = SkipSubBlocks(r);
      if (result != kTsyeOk) return result;
      continue;
    }
    if (introducer != 0x2C) return kTsyeBadData;  // the trailer, or not a block at all
    uint8_t descriptor[9];
    if (!Bytes(r, descriptor, sizeof descriptor)) return kTsyeErrorReading;
    image->width = Get16(descriptor + 4);
    image->height = Get16(descriptor + 6);
    image->interlaced = (descriptor[8] & 0x40) != 0;
    if (descriptor[8] & 0x80) {
      int bits = (descriptor[8] & 7) + 1;
      uint16_t result = ReadColourTable(r, bits, image);
      if (result != kTsyeOk) return result;
      image->bits = bits;
    }
    int code_size = Byte(r);
    if (code_size < 0) return kTsyeErrorReading;
    if (code_size < 2 || code_size > 8) return kTsyeBadData;
    image->code_size = code_size;
    if (image->width == 0 || image->height == 0) return kTsyeBadData;
    if (image->bits == 0) {
      // No colour table anywhere: a grey ramp over the values the code size allows.
      image->bits = code_size;
      int colours = 1 << code_size;
      driver_record::GreyRamp(image->palette, colours);
    }
    return kTsyeOk;
  }
}

uint16_t OpenAndReadHeader(const char* path, Resources* resources, Reader* reader, Image* image) {
  resources->handle = host->open(path, kTsyeOpenRead);
  if (resources->handle < 0) return kTsyeErrorOpening;
  reader->handle = resources->handle;
  return ReadHeader(reader, image);
}

uint16_t Information(uint8_t* info, const char* path) {
  Resources resources(host);
  uint8_t buffer[512];
  Reader reader{host, -1, buffer, sizeof buffer};
  Image image;
  uint16_t result = OpenAndReadHeader(path, &resources, &reader, &image);
  if (result != kTsyeOk) return result;
  Put16(info + kTsyeInfoWidth, image.width);
  Put16(info + kTsyeInfoHeight, image.height);
  Put16(info + kTsyeInfoBitsPerPixel, static_cast<uint32_t>(image.bits));
  // The unpacked size is that of the rows handed to the sink: bits planes of (width + 7) / 8.
  driver_record::PutUnpackedSize(info, static_cast<uint64_t>((image.width + 7) / 8) * image.bits,
                                 image.height);
  memcpy(info + kTsyeInfoPalette, image.palette, sizeof image.palette);
  return kTsyeOk;
}

// The image data's codes, read across its sub-blocks, least significant bit first.
struct CodeReader {
  Reader* reader = nullptr;
  uint32_t bits = 0;
  int count = 0;       // bits held in `bits`
  int block_left = 0;  // bytes left in the current sub-block
  bool ended = false;  // the block terminator has been read
};

// The next code of `width` bits; -1 at the end of the data, -2 when the file ends early.
int NextCode(CodeReader* c, int width) {
  while (c->count < width) {
    if (c->block_left == 0) {
      if (c->ended) return -1;
      int length = Byte(c->reader);
      if (length < 0) return -2;
      if (length == 0) {
        c->ended = true;
        return -1;
      }
      c->block_left = length;
    }
    int byte = Byte(c->reader);
    if (byte < 0) return -2;
    --c->block_left;
    c->bits |= static_cast<uint32_t>(byte) << c->count;
    c->count += 8;
  }
  int code = static_cast<int>(c->bits & ((1u << width) - 1));
  c->bits >>= width;
  c->count -= width;
  return code;
}

// Rows being filled with pixels and handed to the sink in the image's row order.
struct RowOutput {
  uint8_t* pixels = nullptr;  // one byte a pixel, zero beyond the width up to a multiple of 8
  uint8_t* planar = nullptr;
  int width = 0, height = 0, bits = 0;
  int x = 0;
  int y = 0;
  int rows_done = 0;
  int pass = 0;  // interlace pass 0..3; stays 0 for a progressive image
  bool interlaced = false;
  TsyeRowSink sink = nullptr;
};

// Converts the finished row to planes and hands it on. Returns kTsyeOk to go on.
uint16_t EmitRow(RowOutput* out) {
  int plane_bytes = (out->width + 7) / 8;
  uint8_t used = 0;
  const uint8_t* px = out->pixels;
  for (int i = 0; i < plane_bytes; ++i, px += 8) {
    uint8_t b0 = 0, b1 = 0, b2 = 0, b3 = 0;
    for (int k = 0; k < 8; ++k) {
      uint8_t v = px[k];
      used |= v;
      b0 = static_cast<uint8_t>(b0 << 1 | (v & 1));
      b1 = static_cast<uint8_t>(b1 << 1 | (v >> 1 & 1));
      b2 = static_cast<uint8_t>(b2 << 1 | (v >> 2 & 1));
      b3 = static_cast<uint8_t>(b3 << 1 | (v >> 3 & 1));
    }
    uint8_t* row = out->planar + i;
    row[0] = b0;
    if (out->bits > 1) row[plane_bytes] = b1;
    if (out->bits > 2) row[2 * plane_bytes] = b2;
    if (out->bits > 3) row[3 * plane_bytes] = b3;
  }
  if (used >> out->bits) return kTsyeBadData;  // a value beyond the colour table
  if (!out->sink(out->planar, static_cast<uint16_t>(out->y))) return kTsyeCancelled;
  ++out->rows_done;
  if (!out->interlaced) {
    ++out->y;
  } else {
    static const uint8_t kStart[4] = {0, 4, 2, 1};
    static const uint8_t kStep[4] = {8, 8, 4, 2};
    out->y += kStep[out->pass];
    while (out->y >= out->height && out->pass < 3) out->y = kStart[++out->pass];
  }
  out->x = 0;
  return kTsyeOk;
}

uint16_t Read(uint8_t* info, const char* path, TsyeRowSink sink, uint16_t flags) {
  Resources resources(host);
  uint8_t header_buffer[512];
  Reader reader{host, -1, header_buffer, sizeof header_buffer};
  Image image;
  uint16_t result = OpenAndReadHeader(path, &resources, &reader, &image);
  if (result != kTsyeOk) return result;
  if (image.bits > 4) return kTsyeTooManyColours;
  if (image.width > kTsyeMaxDimension || image.height > kTsyeMaxDimension)
    return kTsyeImageTooLarge;

  // One block: the LZW tables, the read buffer, the row of pixels and the planar row.
  int plane_bytes = (image.width + 7) / 8;
  uint32_t pixel_bytes = static_cast<uint32_t>(plane_bytes) * 8;
  uint32_t size = 2 * kMaxCodes + kMaxCodes + kMaxCodes + kBufferSize + pixel_bytes +
                  static_cast<uint32_t>(plane_bytes) * image.bits;
  resources.block = static_cast<uint8_t*>(host->allocate(size));
  if (!resources.block) return kTsyeNoMemory;
  uint16_t* prefix = reinterpret_cast<uint16_t*>(resources.block);
  uint8_t* suffix = resources.block + 2 * kMaxCodes;
  uint8_t* stack = suffix + kMaxCodes;
  // The image data goes on in the larger buffer, starting with what the header left unread.
  uint8_t* buffer = stack + kMaxCodes;
  driver_io::MoveToBuffer(&reader, buffer, kBufferSize);
  RowOutput out;
  out.pixels = buffer + kBufferSize;
  out.planar = out.pixels + pixel_bytes;
  memset(out.pixels, 0, pixel_bytes);
  out.width = image.width;
  out.height = image.height;
  out.bits = image.bits;
  out.interlaced = image.interlaced;
  out.sink = sink;

  CodeReader codes;
  codes.reader = &reader;
  const int clear = 1 << image.code_size;
  const int end = clear + 1;
  int width = image.code_size + 1;
  int next = clear + 2;
  int previous = -1;
  uint8_t first = 0;
  for (int i = 0; i < clear; ++i) suffix[i] = static_cast<uint8_t>(i);

  while (out.rows_done < out.height) {
    int code = NextCode(&codes, width);
    if (code == -2) return kTsyeErrorReading;
    if (code == -1 || code == end) return kTsyeBadData;  // the data ends before the picture
    if (code == clear) {
      width = image.code_size + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    int sp = 0;
    if (previous < 0) {
      if (code > clear) return kTsyeBadData;  // the first code after a clear must be a value
      first = static_cast<uint8_t>(code);
      stack[sp++] = first;
    } else {
      int in_code = code;
      if (code > next) return kTsyeBadData;  // not defined yet
      if (code == next) {  // the string just being defined: previous string + its first value
        stack[sp++] = first;
        code = previous;
      }
      while (code > end) {
        stack[sp++] = suffix[code];
        code = prefix[code];
      }
      first = static_cast<uint8_t>(code);
      stack[sp++] = first;
      if (next < kMaxCodes) {
        prefix[next] = static_cast<uint16_t>(previous);
        suffix[next] = first;
        ++next;
        if (next == 1 << width && width < 12) ++width;
      }
      code = in_code;
    }
    previous = code;
    while (sp > 0) {
      out.pixels[out.x++] = stack[--sp];
      if (out.x == out.width) {
        result = EmitRow(&out);
        if (result != kTsyeOk) return result;
        if (out.rows_done == out.height) break;
      }
    }
  }
  return kTsyeOk;
}

// The LZW encoder: a hash table from (prefix code, value) to the code of that string.
constexpr uint32_t kHashSize = 8192;  // twice the codes, so probe chains stay short

struct Encoder {
  Writer* writer = nullptr;
  int32_t* keys = nullptr;  // prefix << 8 | value, -1 for an empty slot
  uint16_t* values = nullptr;
  int code_size = 0;
  int next = 0;
  int width = 0;
  int prefix = -1;  // the code of the string matched so far; -1 before the first pixel
  uint32_t bits = 0;
  int count = 0;
  uint8_t block[256] = {};  // a data sub-block: its length, then up to 255 bytes
};

void PutCode(Encoder* e, int code, int width) {
  e->bits |= static_cast<uint32_t>(code) << e->count;
  e->count += width;
  while (e->count >= 8) {
    e->block[++e->block[0]] = static_cast<uint8_t>(e->bits);
    e->bits >>= 8;
    e->count -= 8;
    if (e->block[0] == 255) {
      Put(e->writer, e->block, 256);
      e->block[0] = 0;
    }
  }
}

void ResetTable(Encoder* e) {
  memset(e->keys, 0xFF, kHashSize * sizeof(int32_t));
  e->next = (1 << e->code_size) + 2;
  e->width = e->code_size + 1;
}

uint32_t Slot(int32_t key) { return (static_cast<uint32_t>(key) * 2654435761u) >> 19; }

void EncodePixel(Encoder* e, int value) {
  if (e->prefix < 0) {
    e->prefix = value;
    return;
  }
  int32_t key = e->prefix << 8 | value;
  uint32_t slot = Slot(key);
  while (e->keys[slot] != -1) {
    if (e->keys[slot] == key) {
      e->prefix = e->values[slot];
      return;
    }
    slot = (slot + 1) & (kHashSize - 1);
  }
  PutCode(e, e->prefix, e->width);
  if (e->next < kMaxCodes) {
    e->keys[slot] = key;
    e->values[slot] = static_cast<uint16_t>(e->next);
    ++e->next;
    // The decoder defines this code only with the next one it reads, so the width grows
    // once the code before the next free one no longer fits.
    if (e->next - 1 == 1 << e->width && e->width < 12) ++e->width;
  } else {
    PutCode(e, 1 << e->code_size, 12);
    ResetTable(e);
  }
  e->prefix = value;
}

void FinishCodes(Encoder* e) {
  if (e->prefix >= 0) PutCode(e, e->prefix, e->width);
  // The decoder has now defined one more code than the encoder, which may widen the last code.
  int width = e->width;
  if (e->prefix >= 0 && e->next < kMaxCodes && e->next == 1 << width && width < 12) ++width;
  PutCode(e, (1 << e->code_size) + 1, width);
  if (e->count > 0) PutCode(e, 0, 8 - e->count);
  if (e->block[0] > 0) Put(e->writer, e->block, e->block[0] + 1u);
  PutByte(e->writer, 0);  // block terminator
}

uint16_t Write(uint8_t* info, const char* path, TsyeRowSource source, uint16_t options) {
  int width = Get16(info + kTsyeInfoWidth);
  int height = Get16(info + kTsyeInfoHeight);
  int bytes_per_row = Get16(info + kTsyeInfoBytesPerRow);
  int planes = Get16(info + kTsyeInfoBitsPerPixel);
  int plane_bytes = (width + 7) / 8;
  if (width == 0 || height == 0 || planes < 1 || planes > 4 || bytes_per_row < planes * plane_bytes)
    return kTsyeBadData;

  Resources resources(host);
  resources.handle = host->create(path);
  if (resources.handle < 0) return kTsyeErrorCreating;
  uint32_t pixel_bytes = static_cast<uint32_t>(plane_bytes) * 8;
  uint32_t size = kBufferSize + kHashSize * (sizeof(int32_t) + sizeof(uint16_t)) + pixel_bytes;
  resources.block = static_cast<uint8_t*>(host->allocate(size));
  if (!resources.block) return kTsyeNoMemory;
  Writer writer{host, resources.handle, resources.block, kBufferSize};
  Encoder encoder;
  encoder.writer = &writer;
  encoder.keys = reinterpret_cast<int32_t*>(resources.block + kBufferSize);
  encoder.values = reinterpret_cast<uint16_t*>(encoder.keys + kHashSize);
  uint8_t* pixels = reinterpret_cast<uint8_t*>(encoder.values + kHashSize);

  bool gif87a = (options & kOptionGif87a) != 0;
  uint8_t screen[13];
  memcpy(screen, gif87a ? "GIF87a" : "GIF89a", 6);
  Put16(screen + 6, static_cast<uint32_t>(width));
  Put16(screen + 8, static_cast<uint32_t>(height));
  // Global colour table of 2^planes entries; colour resolution as many bits.
  screen[10] = static_cast<uint8_t>(0x80 | (planes - 1) << 4 | (planes - 1));
  screen[11] = 0;  // background colour
  screen[12] = 0;  // no aspect ratio given
  Put(&writer, screen, sizeof screen);
  Put(&writer, info + kTsyeInfoPalette, 3u << planes);

  if (!gif87a) {
    const char* creator = reinterpret_cast<const char*>(info + kTsyeInfoCreator);
    uint8_t length = 0;
    while (length < kTsyeInfoCreatorSize && creator[length] != 0) ++length;
    if (length > 0) {
      const uint8_t comment[3] = {0x21, 0xFE, length};
      Put(&writer, comment, sizeof comment);
      Put(&writer, info + kTsyeInfoCreator, length);
      PutByte(&writer, 0);
    }
  }

  uint8_t descriptor[10] = {0x2C};
  Put16(descriptor + 5, static_cast<uint32_t>(width));
  Put16(descriptor + 7, static_cast<uint32_t>(height));
  Put(&writer, descriptor, sizeof descriptor);  // at 0, 0; no local table; not interlaced

  encoder.code_size = planes < 2 ? 2 : planes;
  PutByte(&writer, static_cast<uint8_t>(encoder.code_size));
  ResetTable(&encoder);
  PutCode(&encoder, 1 << encoder.code_size, encoder.width);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = source(static_cast<uint16_t>(y));
    if (!row) return kTsyeErrorWriting;
    for (int i = 0; i < plane_bytes; ++i) {
      uint8_t p0 = row[i];
      uint8_t p1 = planes > 1 ? row[plane_bytes + i] : 0;
      uint8_t p2 = planes > 2 ? row[2 * plane_bytes + i] : 0;
      uint8_t p3 = planes > 3 ? row[3 * plane_bytes + i] : 0;
      uint8_t* px = pixels + 8 * i;
      for (int k = 7; k >= 0; --k)
        *px++ = static_cast<uint8_t>((p0 >> k & 1) | (p1 >> k & 1) << 1 | (p2 >> k & 1) << 2 |
                                     (p3 >> k & 1) << 3);
    }
    for (int x = 0; x < width; ++x) EncodePixel(&encoder, pixels[x]);
    if (writer.failed) return kTsyeErrorWriting;
  }
  FinishCodes(&encoder);
  PutByte(&writer, 0x3B);  // trailer
  Flush(&writer);
  if (writer.failed) return kTsyeErrorWriting;
  return resources.Close() ? kTsyeOk : kTsyeErrorWriting;
}

void Bind(const TsyeHostServices* services) { host = services; }

}  // namespace

extern const TsyeFormatDriver kGifDriver = {Information, Read,  Write,       Bind,
                                            "GIF",       "GIF", kTsyeCapGif, 0};
