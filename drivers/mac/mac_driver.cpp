// The MacPaint driver.
//
// A MacPaint picture is always 576 x 720 one-bit pixels, a set bit black ink. Its data is a
// 512-byte header (a version word, 38 fill patterns and padding, all ignored here) and then the
// 720 rows of 72 bytes, each packed on its own with PackBits. Files that came from a Macintosh
// often carry a 128-byte MacBinary header in front; it is recognised by a zero first byte, a
// file name of 1 to 63 characters, and the file type "PNTG" or a good CRC (MacBinary II), and
// its data fork length must then fit the file.
//
// Read reports one plane with colour 0 black and colour 1 white, the program's own order for
// two colours, so every MacPaint bit goes out inverted. Write sends the darker palette entry
// to black ink. A picture smaller than the page is placed at the top left of a white page, a
// larger one is cropped to the page; pictures of more than one plane are refused (Bad mode).
// Unless the option word has bit 1 set (the settings' "no MacBinary header", value 2), the
// file gets a MacBinary II header with type PNTG and creator MPNT, its data fork padded to a
// multiple of 128 bytes.
#include "drivers/mac/mac_driver.h"

#include <string.h>

#include "drivers/common/bytes.h"

namespace {

const TsyeHostServices* g_host = nullptr;

constexpr uint32_t kPageWidth = 576;
constexpr uint32_t kPageHeight = 720;
constexpr uint32_t kRowBytes = kPageWidth / 8;
constexpr uint32_t kPictureHeaderBytes = 512;
constexpr uint32_t kMacBinaryBytes = 128;
constexpr uint32_t kBufferBytes = 4096;
constexpr uint16_t kOptionNoMacBinary = 0x02;

// The open file of one entry call, closed on every way out.
struct OpenFile {
  int handle = -1;
  ~OpenFile() {
    if (handle >= 0) g_host->close(handle);
  }
};

// A file read through a buffer, no further than `left` bytes on.
struct Input {
  int handle;
  uint32_t left;
  uint32_t at, end;
  bool failed;
  uint8_t buffer[kBufferBytes];
};

bool Refill(Input* in) {
  if (in->left == 0) return false;
  uint32_t want = in->left < kBufferBytes ? in->left : kBufferBytes;
  uint16_t got = g_host->read(in->handle, in->buffer, static_cast<uint16_t>(want));
  if (got == 0 || got > want) {
    in->failed = true;
    in->left = 0;
    return false;
  }
  in->left -= got;
  in->at = 0;
  in->end = got;
  return true;
}

int NextByte(Input* in) {
  if (in->at == in->end && !Refill(in)) return -1;
  return in->buffer[in->at++];
}

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// CRC-16/XMODEM (polynomial 1021h, no reflection, starting at 0), as MacBinary II uses.
uint16_t Crc16(const uint8_t* data, uint32_t count) {
  uint32_t crc = 0;
  for (uint32_t i = 0; i < count; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 8;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x8000 ? (crc << 1 ^ 0x1021) : crc << 1;
  }
  return static_cast<uint16_t>(crc);
}

bool LooksLikeMacBinary(const uint8_t* head) {
  if (head[0] != 0 || head[1] < 1 || head[1] > 63) return false;
  return memcmp(head + 65, "PNTG", 4) == 0 ||
         Crc16(head, 124) == static_cast<uint16_t>(head[124] << 8 | head[125]);
}

// Where the MacPaint data lies: after a MacBinary header if there is one, else from the start.
struct Layout {
  uint32_t start, length;
};

uint16_t OpenPicture(const char* path, OpenFile* file, Layout* layout) {
  file->handle = g_host->open(path, kTsyeOpenRead);
  if (file->handle < 0) return kTsyeErrorOpening;
  int32_t size = g_host->seek(file->handle, 0, kTsyeSeekEnd);
  if (size < 0 || g_host->seek(file->handle, 0, kTsyeSeekSet) != 0) return kTsyeErrorReading;
  layout->start = 0;
  layout->length = static_cast<uint32_t>(size);
  if (layout->length >= kMacBinaryBytes) {
    uint8_t head[kMacBinaryBytes];
    if (g_host->read(file->handle, head, kMacBinaryBytes) != kMacBinaryBytes)
      return kTsyeErrorReading;
    if (LooksLikeMacBinary(head)) {
      uint32_t data_length = Be32(head + 83);
      if (data_length > layout->length - kMacBinaryBytes) return kTsyeBadData;
      layout->start = kMacBinaryBytes;
      layout->length = data_length;
    }
  }
  if (layout->length < kPictureHeaderBytes) return kTsyeBadData;
  // The format has no signature; its version word (0, or 2 and 3 with a pattern block) is the
  // one thing that tells a MacPaint file from a file of another format.
  uint8_t version[4];
  if (g_host->seek(file->handle, static_cast<int32_t>(layout->start), kTsyeSeekSet) !=
          static_cast<int32_t>(layout->start) ||
      g_host->read(file->handle, version, 4) != 4)
    return kTsyeErrorReading;
  return Be32(version) <= 3 && Be32(version) != 1 ? kTsyeOk : kTsyeBadData;
}

// One packed row; runs must end inside it.
uint16_t UnpackRow(Input* in, uint8_t* row) {
  uint32_t at = 0;
  while (at < kRowBytes) {
    int control = NextByte(in);
    if (control < 0) return in->failed ? kTsyeErrorReading : kTsyeBadData;
    if (control == 128) continue;
    uint32_t count =
        control < 128 ? static_cast<uint32_t>(control) + 1 : 257 - static_cast<uint32_t>(control);
    if (count > kRowBytes - at) return kTsyeBadData;
    if (control < 128) {
      for (uint32_t i = 0; i < count; ++i) {
        int b = NextByte(in);
        if (b < 0) return in->failed ? kTsyeErrorReading : kTsyeBadData;
        row[at++] = static_cast<uint8_t>(b);
      }
    } else {
      int b = NextByte(in);
      if (b < 0) return in->failed ? kTsyeErrorReading : kTsyeBadData;
      memset(row + at, b, count);
      at += count;
    }
  }
  return kTsyeOk;
}

uint16_t Information(uint8_t* info, const char* path) {
  OpenFile file;
  Layout layout;
  uint16_t result = OpenPicture(path, &file, &layout);
  if (result != kTsyeOk) return result;
  Put16(info + kTsyeInfoWidth, kPageWidth);
  Put16(info + kTsyeInfoHeight, kPageHeight);
  Put16(info + kTsyeInfoBytesPerRow, kRowBytes);
  Put16(info + kTsyeInfoBitsPerPixel, 1);
  Put16(info + kTsyeInfoUnpackedSize, kRowBytes * kPageHeight);  // 51840: the high word is 0
  Put16(info + kTsyeInfoUnpackedSize + 2, 0);
  uint8_t* palette = info + kTsyeInfoPalette;
  memset(palette, 0, 3 * 256);
  memset(palette + 3, 255, 3);  // colour 0 black, colour 1 white
  return kTsyeOk;
}

uint16_t Read(uint8_t* info, const char* path, TsyeRowSink sink, uint16_t flags) {
  OpenFile file;
  Layout layout;
  uint16_t result = OpenPicture(path, &file, &layout);
  if (result != kTsyeOk) return result;
  uint32_t rows_at = layout.start + kPictureHeaderBytes;
  if (g_host->seek(file.handle, static_cast<int32_t>(rows_at), kTsyeSeekSet) !=
      static_cast<int32_t>(rows_at))
    return kTsyeErrorReading;
  Input in;
  in.handle = file.handle;
  in.left = layout.length - kPictureHeaderBytes;
  in.at = in.end = 0;
  in.failed = false;
  uint8_t row[kRowBytes];
  for (uint32_t y = 0; y < kPageHeight; ++y) {
    result = UnpackRow(&in, row);
    if (result != kTsyeOk) return result;
    for (uint32_t i = 0; i < kRowBytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    if (!sink(row, static_cast<uint16_t>(y))) return kTsyeCancelled;
  }
  return kTsyeOk;
}

// Buffered writing through the host.
struct Output {
  int handle;
  uint32_t used;
  uint32_t written;  // bytes put in all
  bool failed;
  uint8_t buffer[kBufferBytes];
};

bool Flush(Output* out) {
  if (out->used > 0 && !out->failed &&
      g_host->write(out->handle, out->buffer, static_cast<uint16_t>(out->used)) != out->used)
    out->failed = true;
  out->used = 0;
  return !out->failed;
}

void Put(Output* out, const uint8_t* data, uint32_t count) {
  out->written += count;
  while (count > 0 && !out->failed) {
    uint32_t n = kBufferBytes - out->used < count ? kBufferBytes - out->used : count;
    memcpy(out->buffer + out->used, data, n);
    out->used += n;
    data += n;
    count -= n;
    if (out->used == kBufferBytes) Flush(out);
  }
}

// PackBits, one row: runs of three or more repeat, everything else goes literally.
uint32_t PackRow(const uint8_t* row, uint8_t* packed) {
  uint32_t i = 0, written = 0;
  while (i < kRowBytes) {
    uint32_t run = 1;
    while (i + run < kRowBytes && row[i + run] == row[i]) ++run;
    if (run >= 3) {
      packed[written++] = static_cast<uint8_t>(257 - run);
      packed[written++] = row[i];
      i += run;
      continue;
    }
    uint32_t start = i;
    while (i < kRowBytes && !(i + 2 < kRowBytes && row[i] == row[i + 1] && row[i] == row[i + 2]))
      ++i;
    packed[written++] = static_cast<uint8_t>(i - start - 1);
    memcpy(packed + written, row + start, i - start);
    written += i - start;
  }
  return written;
}

uint32_t Brightness(const uint8_t* rgb) {
  return rgb[0] * 30 / 100 + rgb[1] * 59 / 100 + rgb[2] * 11 / 100;
}

// The MacBinary II header of a picture file named by the last part of `path`.
void MakeMacBinaryHeader(const char* path, uint32_t data_length, uint8_t* head) {
  memset(head, 0, kMacBinaryBytes);
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  uint32_t length = static_cast<uint32_t>(strlen(name));
  if (length == 0) {
    name = "Picture";
    length = 7;
  }
  if (length > 63) length = 63;
  head[1] = static_cast<uint8_t>(length);
  memcpy(head + 2, name, length);
  memcpy(head + 65, "PNTGMPNT", 8);
  PutBe32(head + 83, data_length);
  head[122] = 129;  // written by MacBinary II
  head[123] = 129;  // and readable by it
  uint16_t crc = Crc16(head, 124);
  head[124] = static_cast<uint8_t>(crc >> 8);
  head[125] = static_cast<uint8_t>(crc);
}

uint16_t Write(uint8_t* info, const char* path, TsyeRowSource source, uint16_t options) {
  const uint32_t width =
      static_cast<uint32_t>(info[kTsyeInfoWidth] | info[kTsyeInfoWidth + 1] << 8);
  const uint32_t height =
      static_cast<uint32_t>(info[kTsyeInfoHeight] | info[kTsyeInfoHeight + 1] << 8);
  const uint32_t planes =
      static_cast<uint32_t>(info[kTsyeInfoBitsPerPixel] | info[kTsyeInfoBitsPerPixel + 1] << 8);
  if (planes != 1) return kTsyeBadMode;
  const bool macbinary = !(options & kOptionNoMacBinary);
  const uint8_t* palette = info + kTsyeInfoPalette;
  const bool zero_is_black = Brightness(palette) <= Brightness(palette + 3);

  // The part of each picture row that lands on the page.
  const uint32_t columns = width < kPageWidth ? width : kPageWidth;
  const uint32_t full_bytes = columns / 8;
  const uint8_t partial_mask = static_cast<uint8_t>(0xFF00u >> (columns % 8));
  const uint32_t rows = height < kPageHeight ? height : kPageHeight;

  OpenFile file;
  file.handle = g_host->create(path);
  if (file.handle < 0) return kTsyeErrorCreating;
  Output out;
  out.handle = file.handle;
  out.used = out.written = 0;
  out.failed = false;
  uint8_t block[kPictureHeaderBytes] = {};           // version 0: no fill patterns of its own
  if (macbinary) Put(&out, block, kMacBinaryBytes);  // filled in at the end
  Put(&out, block, kPictureHeaderBytes);

  uint8_t row[kRowBytes];
  uint8_t packed[kRowBytes + 2];
  for (uint32_t y = 0; y < kPageHeight; ++y) {
    memset(row, 0, kRowBytes);
    if (y < rows) {
      const uint8_t* from = source(static_cast<uint16_t>(y));
      if (!from) return kTsyeErrorWriting;
      const uint8_t flip = zero_is_black ? 0xFF : 0x00;
      for (uint32_t i = 0; i < full_bytes; ++i) row[i] = from[i] ^ flip;
      if (partial_mask) row[full_bytes] = (from[full_bytes] ^ flip) & partial_mask;
    }
    Put(&out, packed, PackRow(row, packed));
  }
  const uint32_t data_length = out.written - (macbinary ? kMacBinaryBytes : 0);
  if (macbinary) {
    uint8_t padding[kMacBinaryBytes] = {};
    Put(&out, padding, (kMacBinaryBytes - data_length % kMacBinaryBytes) % kMacBinaryBytes);
  }
  if (!Flush(&out)) return kTsyeErrorWriting;
  if (macbinary) {
    uint8_t head[kMacBinaryBytes];
    MakeMacBinaryHeader(path, data_length, head);
    if (g_host->seek(file.handle, 0, kTsyeSeekSet) != 0 ||
        g_host->write(file.handle, head, kMacBinaryBytes) != kMacBinaryBytes)
      return kTsyeErrorWriting;
  }
  int handle = file.handle;
  file.handle = -1;
  return g_host->close(handle) == 0 ? kTsyeOk : kTsyeErrorWriting;
}

void Bind(const TsyeHostServices* host) { g_host = host; }

}  // namespace

extern const TsyeFormatDriver kMacDriver = {
    Information, Read, Write, Bind, "MAC", "MacPaint", kTsyeCapMacBinary, 0,
};
