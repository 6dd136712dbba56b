// The TIFF driver's entries: information, read and the record the host finds.
//
// Read handles what baseline readers are asked to read in one sample a pixel of 1, 2 or 4
// bits: white-is-zero and black-is-zero greys, palette pictures, strips without compression,
// with PackBits or with LZW (no predictor), both byte orders and both fill orders. Deeper
// pictures (8-bit palette or grey, true colour) get their real bits per pixel from the
// information entry, so the host refuses them before reading. The information record's
// unpacked size is the planar data the read entry hands out: (width + 7) / 8 bytes a plane row,
// bits per pixel planes, all rows (for deeper pictures, the packed rows at their depth).
#include "drivers/tif/tif_driver.h"

#include <string.h>

#include "drivers/common/record.h"
#include "drivers/tif/tif_private.h"

namespace tif {

const TsyeHostServices* g_host = nullptr;

Resources::~Resources() {
  for (int i = block_count; i > 0; --i) g_host->release(blocks[i - 1]);
  if (handle >= 0) g_host->close(handle);
}

uint8_t* Resources::Take(uint32_t bytes) {
  if (block_count == static_cast<int>(sizeof blocks / sizeof blocks[0])) return nullptr;
  void* block = g_host->allocate(bytes ? bytes : 1);
  if (block) blocks[block_count++] = block;
  return static_cast<uint8_t*>(block);
}

bool Resources::CloseFile() {
  int h = handle;
  handle = -1;
  return h < 0 || g_host->close(h) == 0;
}

}  // namespace tif

namespace {

using namespace tif;

constexpr uint32_t kInputBytes = 8192;

// Opens the file and reads its directory through a new input buffer.
uint16_t OpenPicture(const char* path, Resources* res, Input* in, Directory* dir) {
  res->handle = g_host->open(path, kTsyeOpenRead);
  if (res->handle < 0) return kTsyeErrorOpening;
  int32_t size = g_host->seek(res->handle, 0, kTsyeSeekEnd);
  if (size < 0) return kTsyeErrorReading;
  uint8_t* buffer = res->Take(kInputBytes);
  if (!buffer) return kTsyeNoMemory;
  StartInput(in, res->handle, buffer, kInputBytes, static_cast<uint32_t>(size));
  if (size < 8) return kTsyeBadData;
  return ReadDirectory(in, dir);
}

bool Decodable(const Directory& dir) {
  bool depth = dir.bits_per_sample == 1 || dir.bits_per_sample == 2 || dir.bits_per_sample == 4;
  bool photometric = dir.photometric == kWhiteIsZero || dir.photometric == kBlackIsZero ||
                     dir.photometric == kPalette;
  bool compression =
      dir.compression == kNoCompression || dir.compression == kPackBits || dir.compression == kLzw;
  return dir.samples_per_pixel == 1 && depth && photometric && compression && dir.predictor == 1 &&
         (dir.fill_order == 1 || dir.fill_order == 2);
}

// Reads the strip offsets and byte counts into `table` (offsets, then counts) and checks each
// strip against the file: it must start inside it and end by its end, and an uncompressed
// strip must hold all its rows. Without byte counts a strip may run to the end of the file.
uint16_t LoadStrips(Input* in, const Directory& dir, uint32_t strips, uint32_t* table) {
  const uint64_t row_bytes = (uint64_t{dir.width} * dir.bits_per_sample + 7) / 8;
  const Field& offsets = dir.fields[kSlotStripOffsets];
  const Field& counts = dir.fields[kSlotStripByteCounts];
  if (!offsets.present || offsets.count < strips) return kTsyeBadData;
  if (counts.present && counts.count < strips) return kTsyeBadData;
  if (!ReadFieldValues(in, dir, offsets, 0, strips, table)) return kTsyeBadData;
  if (counts.present && !ReadFieldValues(in, dir, counts, 0, strips, table + strips))
    return kTsyeBadData;
  for (uint32_t s = 0; s < strips; ++s) {
    uint32_t offset = table[s];
    if (offset >= dir.file_size) return kTsyeBadData;
    uint32_t& count = table[strips + s];
    if (!counts.present) count = dir.file_size - offset;
    if (count == 0 || count > dir.file_size - offset) return kTsyeBadData;
    uint32_t rows = s + 1 < strips ? dir.rows_per_strip : dir.height - s * dir.rows_per_strip;
    if (dir.compression == kNoCompression && count < row_bytes * rows) return kTsyeBadData;
  }
  return in->failed ? kTsyeErrorReading : kTsyeOk;
}

uint16_t Information(uint8_t* info, const char* path) {
  Resources res;
  Input in;
  Directory dir;
  uint16_t result = OpenPicture(path, &res, &in, &dir);
  if (result != kTsyeOk) return result;
  uint32_t bits = dir.bits_per_sample * dir.samples_per_pixel;
  uint64_t row_bytes =
      bits <= 4 ? (dir.width + 7ull) / 8 * bits : (dir.width * uint64_t{bits} + 7) / 8;
  Put16(info + kTsyeInfoWidth, dir.width < 0xFFFF ? dir.width : 0xFFFF);
  Put16(info + kTsyeInfoHeight, dir.height < 0xFFFF ? dir.height : 0xFFFF);
  Put16(info + kTsyeInfoBytesPerRow,
        row_bytes < 0xFFFF ? static_cast<uint32_t>(row_bytes) : 0xFFFF);
  Put16(info + kTsyeInfoBitsPerPixel, bits);
  driver_record::PutUnpackedSize(info, row_bytes, dir.height);
  memset(info + kTsyeInfoPalette, 0, 3 * 256);
  memcpy(info + kTsyeInfoPalette, dir.palette, 3 * dir.palette_entries);
  return kTsyeOk;
}

uint16_t Read(uint8_t* info, const char* path, TsyeRowSink sink, uint16_t flags) {
  Resources res;
  Input in;
  Directory dir;
  uint16_t result = OpenPicture(path, &res, &in, &dir);
  if (result != kTsyeOk) return result;
  if (!Decodable(dir) || dir.rows_per_strip == 0) return kTsyeBadData;
  if (dir.width > kTsyeMaxDimension || dir.height > kTsyeMaxDimension) return kTsyeImageTooLarge;

  const int bits = static_cast<int>(dir.bits_per_sample);
  const uint32_t strips = (dir.height + dir.rows_per_strip - 1) / dir.rows_per_strip;
  const uint32_t plane_bytes = (dir.width + 7) / 8;
  const uint32_t row_bytes = (dir.width * dir.bits_per_sample + 7) / 8;
  uint32_t* table = reinterpret_cast<uint32_t*>(res.Take(8 * strips));
  uint8_t* chunky = res.Take(bits * plane_bytes);
  uint8_t* planar = res.Take(bits * plane_bytes);
  uint8_t* lzw_work = dir.compression == kLzw ? res.Take(kLzwWorkBytes) : nullptr;
  if (!table || !chunky || !planar || (dir.compression == kLzw && !lzw_work)) return kTsyeNoMemory;
  memset(chunky, 0, bits * plane_bytes);
  result = LoadStrips(&in, dir, strips, table);
  if (result != kTsyeOk) return result;

  LzwState lzw;
  PackBitsState packbits;
  if (lzw_work) StartLzw(&lzw, lzw_work);
  in.reverse_bits = dir.fill_order == 2;
  uint32_t row = 0;
  for (uint32_t s = 0; s < strips; ++s) {
    if (!SeekInput(&in, table[s], table[strips + s])) return kTsyeErrorReading;
    if (lzw_work) ResetLzw(&lzw);
    StartPackBits(&packbits);
    uint32_t rows = dir.height - row < dir.rows_per_strip ? dir.height - row : dir.rows_per_strip;
    for (uint32_t r = 0; r < rows; ++r, ++row) {
      bool filled = dir.compression == kLzw        ? FillLzw(&in, &lzw, chunky, row_bytes)
                    : dir.compression == kPackBits ? FillPackBits(&in, &packbits, chunky, row_bytes)
                                                   : FillRaw(&in, chunky, row_bytes);
      if (!filled) return in.failed ? kTsyeErrorReading : kTsyeBadData;
      ChunkyToPlanar(chunky, bits, plane_bytes, planar);
      if (!sink(planar, static_cast<uint16_t>(row))) return kTsyeCancelled;
    }
  }
  return kTsyeOk;
}

uint16_t Write(uint8_t* info, const char* path, TsyeRowSource source, uint16_t options) {
  return WritePicture(info, path, source, options);
}

void Bind(const TsyeHostServices* host) { g_host = host; }

}  // namespace

extern const TsyeFormatDriver kTifDriver = {
    Information, Read, Write, Bind, "TIF", "TIFF", kTsyeCapTiff, 0,
};
