// The GIF format driver.
//
// Reading walks the file up to the first image descriptor, skipping every extension block
// (graphic control, comment, application, plain text, unknown labels), and decodes that image's
// LZW data row by row: an interlaced image hands its rows to the sink in the order of its four
// passes, so no picture-sized buffer is ever needed. The colour table in use is the image's
// local table, else the global one; its size in bits is the bits per pixel (1 to 4). A table of
// 32 to 256 colours whose pixels use at most 16 opens with the fewest planes that hold them (the
// information entry decodes the image once to find them); one whose pixels use more reports its
// size for the host to refuse. A file without any colour table gets a grey ramp of 2^code size
// entries.
//
// Each code's string is copied from where it last appeared in the output, which a window of the
// latest output keeps; a string that has left the window is written from its code's chain of
// prefixes. Codes are read from the data sub-blocks gathered into one buffer.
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
// another one whenever the code table fills, and the trailer. The encoder's string table is a
// direct table of each code's children (16 values at most), and the planes become pixels 8 at a
// time through a table of the plane bytes. GIF 89a files carry the creator
// text in a comment extension; option bit 1000h asks for GIF 87a, which has no extensions.
#include "drivers/gif/gif_driver.h"

#include <stdint.h>
#include <string.h>

#include <bit>

#include "drivers/common/bytes.h"
#include "drivers/common/host_io.h"
#include "drivers/common/indexed_rows.h"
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
  uint16_t result = driver_io::OpenForReading(path, resources, reader);
  return result != kTsyeOk ? result : ReadHeader(reader, image);
}

// The image data's bytes, gathered from its sub-blocks into one buffer, and read as codes least
// significant bit first.
struct CodeReader {
  Reader* reader = nullptr;
  uint8_t* data = nullptr;
  uint32_t capacity = 0;
  uint32_t length = 0, at = 0;  // data[at .. length) not yet taken
  bool ended = false;           // the block terminator has been read
  bool failed = false;          // the file ended before it
};

// Moves what is left to the front and appends sub-blocks while a whole one fits.
bool RefillCodes(CodeReader* c) {
  uint32_t left = c->length - c->at;
  memmove(c->data, c->data + c->at, left);
  c->length = left;
  c->at = 0;
  while (!c->ended && c->length + 255 <= c->capacity) {
    int size = Byte(c->reader);
    if (size < 0) {
      c->failed = true;
      break;
    }
    if (size == 0) {
      c->ended = true;
      break;
    }
    if (!Bytes(c->reader, c->data + c->length, static_cast<uint32_t>(size))) {
      c->failed = true;
      break;
    }
    c->length += static_cast<uint32_t>(size);
  }
  return c->length > 0;
}

// The bits read ahead of the codes, least significant first: apart from the CodeReader, whose
// address RefillCodes takes, so that the decoding loop keeps them in registers.
struct CodeBits {
  uint64_t bits = 0;
  int count = 0;  // bits held in `bits`
};

// The next code of `width` bits; -1 at the end of the data, -2 when the file ends early.
inline int NextCode(CodeReader* c, CodeBits& b, int width) {
  if (b.count < width && c->at + 8 <= c->length) {
    // As many whole bytes as the 64 bits have room for, in one load.
    uint64_t word;
    memcpy(&word, c->data + c->at, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    int take = (64 - b.count) / 8;
    b.bits |= word << b.count;
    c->at += static_cast<uint32_t>(take);
    b.count += 8 * take;
    if (b.count < 64) b.bits &= (uint64_t{1} << b.count) - 1;
  }
  while (b.count < width) {
    if (c->at == c->length && !RefillCodes(c)) return c->failed ? -2 : -1;
    b.bits |= static_cast<uint64_t>(c->data[c->at++]) << b.count;
    b.count += 8;
  }
  int code = static_cast<int>(b.bits & ((1u << width) - 1));
  b.bits >>= width;
  b.count -= width;
  return code;
}

// The decoded pixels: a window of the latest output, from which each code's string is copied
// where it last appeared; a string that has left the window is written from its code's chain.
// Rows are handed on as soon as they are whole, in the image's row order.
constexpr uint32_t kWindow = 1u << 17;  // bytes of output kept
constexpr uint32_t kWindowSlack = kMaxCodes + 8;

struct Decoder {
  // The string table: prefix code and last value, length, and where the string last appeared.
  uint16_t* prefix = nullptr;
  uint8_t* suffix = nullptr;
  uint16_t* length = nullptr;
  uint32_t* start = nullptr;
  uint8_t* window = nullptr;  // kWindow + kWindowSlack bytes
  uint32_t base = 0;          // output position of window[0]
  uint32_t position = 0;      // output position of the next pixel
  uint32_t row_start = 0;     // output position of the row being filled
  // The rows.
  uint8_t* planar = nullptr;
  const driver_indexed::PlaneMap* map = nullptr;
  driver_indexed::UsedIndices* used = nullptr;  // set for the information entry's pass
  uint32_t width = 0, height = 0;
  uint32_t y = 0, rows_done = 0;
  int pass = 0;  // interlace pass 0..3; stays 0 for a progressive image
  bool interlaced = false;
  TsyeRowSink sink = nullptr;
};

// Hands on every row the output has completed. Returns kTsyeOk to go on.
uint16_t EmitRows(Decoder* d) {
  while (d->position - d->row_start >= d->width && d->rows_done < d->height) {
    const uint8_t* pixels = d->window + (d->row_start - d->base);
    d->row_start += d->width;
    ++d->rows_done;
    if (d->used) {
      driver_indexed::MarkUsed(d->used, pixels, d->width);
      continue;
    }
    if (!driver_indexed::IndicesToPlanes(pixels, d->width, *d->map, d->planar))
      return kTsyeBadData;  // a value beyond the colour table, or not among the reported ones
    if (!d->sink(d->planar, static_cast<uint16_t>(d->y))) return kTsyeCancelled;
    if (!d->interlaced) {
      ++d->y;
    } else {
      static const uint8_t kStart[4] = {0, 4, 2, 1};
      static const uint8_t kStep[4] = {8, 8, 4, 2};
      d->y += kStep[d->pass];
      while (d->y >= d->height && d->pass < 3) d->y = kStart[++d->pass];
    }
  }
  return kTsyeOk;
}

// Makes room for one more string: keeps the row being filled and the latest output.
void MakeRoom(Decoder* d) {
  uint32_t keep_from = d->position - kWindow / 2;
  if (d->row_start < keep_from) keep_from = d->row_start;
  memmove(d->window, d->window + (keep_from - d->base), d->position - keep_from);
  d->base = keep_from;
}

// The string table's arrays, held apart from the Decoder so that the decoding loop keeps them
// in registers (its byte stores could otherwise change any of the Decoder's fields).
struct Strings {
  uint16_t* prefix;
  uint8_t* suffix;
  uint16_t* length;
  uint32_t* start;
};

// Writes code's string at `out`; returns its length. window[0] is output position `base`.
inline uint32_t PutString(const Strings& s, const uint8_t* window, uint32_t base, uint8_t* out,
                          int code) {
  uint32_t n = s.length[code];
  uint32_t from = s.start[code];
  if (n == 1) {
    *out = s.suffix[code];
  } else if (from >= base) {
    const uint8_t* in = window + (from - base);
    if (n <= 16) {
      // Sixteen bytes, both halves loaded before either is stored: the bytes past the string
      // are overwritten by the output that follows (the window has room for them).
      uint64_t low, high;
      memcpy(&low, in, 8);
      memcpy(&high, in + 8, 8);
      memcpy(out, &low, 8);
      memcpy(out + 8, &high, 8);
    } else {
      memcpy(out, in, n);
    }
  } else {
    for (uint32_t i = n; i-- > 0;) {
      out[i] = s.suffix[code];
      code = s.prefix[code];
    }
  }
  return n;
}

// Decodes the image's LZW data into rows (see Decoder).
uint16_t DecodeImage(const Image& image, Reader* reader, uint8_t* block, Decoder* d) {
  d->prefix = reinterpret_cast<uint16_t*>(block);
  d->length = d->prefix + kMaxCodes;
  d->start = reinterpret_cast<uint32_t*>(d->length + kMaxCodes);
  d->suffix = reinterpret_cast<uint8_t*>(d->start + kMaxCodes);
  d->window = d->suffix + kMaxCodes;
  uint8_t* buffer = d->window + kWindow + kWindowSlack;
  // The image data goes on in the larger buffer, starting with what the header left unread.
  driver_io::MoveToBuffer(reader, buffer, kBufferSize);
  CodeReader codes;
  CodeBits code_bits;
  codes.reader = reader;
  codes.data = buffer + kBufferSize;
  codes.capacity = kBufferSize;
  d->width = image.width;
  d->height = image.height;
  d->interlaced = image.interlaced;

  const Strings s = {d->prefix, d->suffix, d->length, d->start};
  uint8_t* const window = d->window;
  uint32_t base = d->base;
  uint32_t position = d->position;
  const int clear = 1 << image.code_size;
  const int end = clear + 1;
  int width = image.code_size + 1;
  int next = clear + 2;
  int previous = -1;
  uint32_t previous_at = 0;  // output position of the previous code's string
  for (int i = 0; i < clear; ++i) {
    s.suffix[i] = static_cast<uint8_t>(i);
    s.length[i] = 1;
    s.start[i] = 0;
  }
  while (d->rows_done < d->height) {
    int code = NextCode(&codes, code_bits, width);
    if (code == -2) return kTsyeErrorReading;
    if (code == -1 || code == end) return kTsyeBadData;  // the data ends before the picture
    if (code == clear) {
      width = image.code_size + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (position - base + kMaxCodes > kWindow + kWindowSlack - 8) {
      // Room for one more string.
      d->position = position;
      MakeRoom(d);
      base = d->base;
    }
    const uint32_t at = position;
    uint8_t* const out = window + (at - base);
    if (previous < 0) {
      if (code > clear) return kTsyeBadData;  // the first code after a clear must be a value
      *out = static_cast<uint8_t>(code);
      position = at + 1;
    } else {
      if (code > next) return kTsyeBadData;  // not defined yet
      if (code == next) {
        // The string being defined: the previous one and its own first value.
        uint32_t n = PutString(s, window, base, out, previous);
        out[n] = out[0];
        position = at + n + 1;
      } else {
        position = at + PutString(s, window, base, out, code);
      }
      if (next < kMaxCodes) {
        // The previous string and this one's first value, which follows it in the output.
        s.prefix[next] = static_cast<uint16_t>(previous);
        s.suffix[next] = *out;
        s.length[next] = static_cast<uint16_t>(s.length[previous] + 1);
        s.start[next] = previous_at;
        ++next;
        if (next == 1 << width && width < 12) ++width;
      }
      if (code < next - 1 || next == kMaxCodes) s.start[code] = at;
    }
    previous = code;
    previous_at = at;
    if (position - d->row_start >= d->width) {
      d->position = position;
      uint16_t result = EmitRows(d);
      if (result != kTsyeOk) return result;
    }
  }
  return kTsyeOk;
}

uint32_t DecoderBlockSize(uint32_t planar_bytes) {
  return kMaxCodes * (2 + 2 + 4 + 1) + kWindow + kWindowSlack + 2u * kBufferSize + planar_bytes;
}

uint16_t Information(uint8_t* info, const char* path) {
  Resources resources(host);
  uint8_t buffer[512];
  Reader reader{host, -1, buffer, sizeof buffer};
  Image image;
  uint16_t result = OpenAndReadHeader(path, &resources, &reader, &image);
  if (result != kTsyeOk) return result;
  if (image.bits > 4) {
    // A table of 32 to 256 colours: the colours the pixels use, from a pass over the image.
    uint32_t entries = 1u << image.bits;
    driver_indexed::Reduction reduction;
    driver_indexed::FindColours(
        image.palette, entries,
        [&](driver_indexed::UsedIndices* used) {
          if (image.width > kTsyeMaxDimension || image.height > kTsyeMaxDimension) return false;
          resources.block = static_cast<uint8_t*>(host->allocate(DecoderBlockSize(0)));
          if (!resources.block) return false;
          Decoder decoder;
          decoder.used = used;
          DecodeImage(image, &reader, resources.block, &decoder);  // damage: the rows before it
          return true;
        },
        &reduction);
    driver_indexed::PutIndexedPicture(info, reduction, image.palette, entries,
                                      static_cast<uint32_t>(image.bits), image.width, image.height);
    return kTsyeOk;
  }
  // The table sorted darkest first, as the program orders it: the read maps every pixel to the
  // planes anyway, and the program can then store the rows as they come.
  driver_record::PutPicture(info, image.width, image.height, static_cast<uint32_t>(image.bits),
                            image.palette, sizeof image.palette);
  driver_indexed::SortByBrightness(info + kTsyeInfoPalette, 1u << image.bits);
  return kTsyeOk;
}

uint16_t Read(uint8_t* info, const char* path, TsyeRowSink sink, uint16_t) {
  Resources resources(host);
  uint8_t header_buffer[512];
  Reader reader{host, -1, header_buffer, sizeof header_buffer};
  Image image;
  uint16_t result = OpenAndReadHeader(path, &resources, &reader, &image);
  if (result != kTsyeOk) return result;
  // Read with the planes and colours the information entry reported (values beyond the table
  // being bad data).
  driver_indexed::PlaneMap map;
  int planes = driver_indexed::PlanesOfRecord(info, image.palette, 1u << image.bits, &map);
  result = driver_record::CheckReadable(static_cast<uint32_t>(planes), image.width, image.height);
  if (result != kTsyeOk) return result;

  uint32_t planar_bytes = (image.width + 7u) / 8 * static_cast<uint32_t>(planes);
  resources.block = static_cast<uint8_t*>(host->allocate(DecoderBlockSize(planar_bytes)));
  if (!resources.block) return kTsyeNoMemory;
  Decoder decoder;
  decoder.planar = resources.block + DecoderBlockSize(0);
  decoder.map = &map;
  decoder.sink = sink;
  return DecodeImage(image, &reader, resources.block, &decoder);
}

// The LZW encoder. A picture has at most 16 colours, so the string table is a direct table of
// each code's children: child[code * 16 + value] is the code of that string and that value, 0
// for none (no string's code is 0, which is a value's own).
constexpr int kChildren = 16;

struct Encoder {
  Writer* writer = nullptr;
  uint16_t* child = nullptr;  // kMaxCodes * kChildren entries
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

// Empties the table: the values' own codes have no children yet. A new code's children are
// cleared when it is made.
void ResetTable(Encoder* e) {
  int first_free = (1 << e->code_size) + 2;
  memset(e->child, 0, sizeof(uint16_t) * kChildren * static_cast<size_t>(first_free));
  e->next = first_free;
  e->width = e->code_size + 1;
}

inline void EncodePixels(Encoder* e, const uint8_t* pixels, uint32_t count) {
  uint32_t i = 0;
  if (e->prefix < 0 && count > 0) e->prefix = pixels[i++];
  int prefix = e->prefix;
  uint16_t* child = e->child;
  for (; i < count; ++i) {
    int value = pixels[i];
    uint16_t* slot = child + prefix * kChildren + value;
    if (*slot != 0) {
      prefix = *slot;
      continue;
    }
    PutCode(e, prefix, e->width);
    if (e->next < kMaxCodes) {
      *slot = static_cast<uint16_t>(e->next);
      memset(child + e->next * kChildren, 0, sizeof(uint16_t) * kChildren);
      ++e->next;
      // The decoder defines this code only with the next one it reads, so the width grows
      // once the code before the next free one no longer fits.
      if (e->next - 1 == 1 << e->width && e->width < 12) ++e->width;
    } else {
      PutCode(e, 1 << e->code_size, 12);
      ResetTable(e);
    }
    prefix = value;
  }
  e->prefix = prefix;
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
  driver_record::WriteRecord picture;
  if (!driver_record::ReadWriteRecord(info, &picture)) return kTsyeBadData;
  const uint32_t width = picture.width, height = picture.height, plane_bytes = picture.plane_bytes;
  const int planes = static_cast<int>(picture.planes);

  Resources resources(host);
  resources.handle = host->create(path);
  if (resources.handle < 0) return kTsyeErrorCreating;
  uint32_t pixel_bytes = plane_bytes * 8;
  uint32_t size = kBufferSize + sizeof(uint16_t) * kMaxCodes * kChildren + pixel_bytes;
  resources.block = static_cast<uint8_t*>(host->allocate(size));
  if (!resources.block) return kTsyeNoMemory;
  Writer writer{host, resources.handle, resources.block, kBufferSize};
  Encoder encoder;
  encoder.writer = &writer;
  encoder.child = reinterpret_cast<uint16_t*>(resources.block + kBufferSize);
  uint8_t* pixels = reinterpret_cast<uint8_t*>(encoder.child + kMaxCodes * kChildren);

  bool gif87a = (options & kOptionGif87a) != 0;
  uint8_t screen[13];
  memcpy(screen, gif87a ? "GIF87a" : "GIF89a", 6);
  Put16(screen + 6, width);
  Put16(screen + 8, height);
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
  Put16(descriptor + 5, width);
  Put16(descriptor + 7, height);
  Put(&writer, descriptor, sizeof descriptor);  // at 0, 0; no local table; not interlaced

  encoder.code_size = planes < 2 ? 2 : planes;
  PutByte(&writer, static_cast<uint8_t>(encoder.code_size));
  ResetTable(&encoder);
  PutCode(&encoder, 1 << encoder.code_size, encoder.width);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = source(static_cast<uint16_t>(y));
    if (!row) return kTsyeErrorWriting;
    driver_indexed::PlanesToIndices(row, plane_bytes, planes, width, pixels);
    EncodePixels(&encoder, pixels, width);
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
