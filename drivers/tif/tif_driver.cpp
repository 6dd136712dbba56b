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
#include <zlib.h>

#include "drivers/common/indexed_rows.h"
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

bool Ccitt(uint32_t compression) {
  return compression == kCcittRle || compression == kCcittGroup3 || compression == kCcittGroup4;
}

bool Decodable(const Directory& dir) {
  uint32_t bits = dir.bits_per_sample;
  bool depth = bits == 1 || bits == 2 || bits == 4 || bits == 8;
  bool photometric = dir.photometric == kWhiteIsZero || dir.photometric == kBlackIsZero ||
                     dir.photometric == kPalette;
  uint32_t c = dir.compression;
  bool compression = c == kNoCompression || c == kPackBits || c == kLzw || c == kDeflate ||
                     c == kDeflateOld || (Ccitt(c) && bits == 1);
  // Horizontal differencing only for whole bytes, as other readers take it.
  bool predictor = dir.predictor == 1 || (dir.predictor == 2 && bits == 8);
  return dir.samples_per_pixel == 1 && depth && photometric && compression && predictor &&
         (dir.fill_order == 1 || dir.fill_order == 2);
}

// An 8-bit palette or grey picture, which opens when it uses few enough colours.
bool IndexedBytes(const Directory& dir) { return dir.bits_per_sample == 8 && Decodable(dir); }

// The picture's pieces: strips of whole rows, or tiles of tile_width x tile_length pixels.
struct Layout {
  uint32_t across = 1, down = 0;  // pieces in a row of pieces, rows of pieces
  uint32_t width = 0;             // pixels across one piece
  uint32_t rows = 0;              // rows in one piece (the last strip may have fewer)
  uint32_t row_bytes = 0;         // bytes of one row of one piece
};

uint16_t LayOut(const Directory& dir, Layout* layout) {
  const uint64_t bits = dir.bits_per_sample;
  if (!dir.tiled) {
    if (dir.rows_per_strip == 0) return kTsyeBadData;
    layout->width = dir.width;
    layout->rows = dir.rows_per_strip;
    layout->down = (dir.height + dir.rows_per_strip - 1) / dir.rows_per_strip;
  } else {
    // A tile's rows must start on whole bytes of the picture's rows.
    if (dir.tile_width == 0 || dir.tile_length == 0 || dir.tile_width * bits % 8 != 0 ||
        dir.tile_width > 0xFFFFu || dir.tile_length > 0xFFFFu)
      return kTsyeBadData;
    layout->width = dir.tile_width;
    layout->rows = dir.tile_length;
    layout->across = (dir.width + dir.tile_width - 1) / dir.tile_width;
    layout->down = (dir.height + dir.tile_length - 1) / dir.tile_length;
  }
  layout->row_bytes = static_cast<uint32_t>((layout->width * bits + 7) / 8);
  if (uint64_t{layout->across} * layout->down > 0x0FFFFFFFu) return kTsyeBadData;
  return kTsyeOk;
}

// Reads the pieces' offsets and byte counts into `table` (offsets, then counts) and checks each
// piece against the file: it must start inside it and end by its end, and an uncompressed
// piece must hold all its rows. Without byte counts a strip may run to the end of the file.
uint16_t LoadPieces(Input* in, const Directory& dir, const Layout& layout, uint32_t pieces,
                    uint32_t* table) {
  const Field& offsets = dir.fields[dir.tiled ? kSlotTileOffsets : kSlotStripOffsets];
  const Field& counts = dir.fields[dir.tiled ? kSlotTileByteCounts : kSlotStripByteCounts];
  if (!offsets.present || offsets.count < pieces) return kTsyeBadData;
  if ((counts.present && counts.count < pieces) || (dir.tiled && !counts.present))
    return kTsyeBadData;
  if (!ReadFieldValues(in, dir, offsets, 0, pieces, table)) return kTsyeBadData;
  if (counts.present && !ReadFieldValues(in, dir, counts, 0, pieces, table + pieces))
    return kTsyeBadData;
  for (uint32_t s = 0; s < pieces; ++s) {
    uint32_t offset = table[s];
    if (offset >= dir.file_size) return kTsyeBadData;
    uint32_t& count = table[pieces + s];
    if (!counts.present) count = dir.file_size - offset;
    if (count == 0 || count > dir.file_size - offset) return kTsyeBadData;
    uint32_t rows = dir.tiled || s + 1 < pieces ? layout.rows : dir.height - s * layout.rows;
    if (dir.compression == kNoCompression && count < uint64_t{layout.row_bytes} * rows)
      return kTsyeBadData;
  }
  return in->failed ? kTsyeErrorReading : kTsyeOk;
}

// zlib's memory from the host.
voidpf ZlibAllocate(voidpf, uInt items, uInt size) {
  uint64_t bytes = uint64_t{items} * size;
  return bytes <= 0xFFFFFFFFu ? g_host->allocate(static_cast<uint32_t>(bytes)) : nullptr;
}
void ZlibRelease(voidpf, voidpf block) {
  if (block) g_host->release(block);
}

// One piece's decoder, started again for each piece.
struct Codec {
  uint32_t compression = kNoCompression;
  bool differenced = false;  // predictor 2
  LzwState lzw;
  PackBitsState packbits;
  CcittState* ccitt = nullptr;
  z_stream zip = {};
  bool zip_started = false;
  ~Codec() {
    if (zip_started) inflateEnd(&zip);
  }
};

bool Deflated(uint32_t compression) {
  return compression == kDeflate || compression == kDeflateOld;
}

void StartPiece(Codec* codec, uint32_t piece_width) {
  if (codec->compression == kLzw) ResetLzw(&codec->lzw);
  if (Deflated(codec->compression)) {
    inflateReset(&codec->zip);
    codec->zip.avail_in = 0;
  }
  if (codec->ccitt) StartCcitt(codec->ccitt, piece_width);
  StartPackBits(&codec->packbits);
}

// Inflates `count` bytes; false when the data ends first or is damaged.
bool FillDeflate(Input* in, z_stream* zip, uint8_t* out, uint32_t count) {
  zip->next_out = out;
  zip->avail_out = count;
  while (zip->avail_out > 0) {
    if (zip->avail_in == 0) {
      if (in->at == in->end && !RefillInput(in)) return false;
      zip->next_in = in->buffer + in->at;
      zip->avail_in = in->end - in->at;
      in->at = in->end;
    }
    int status = inflate(zip, Z_NO_FLUSH);
    if (status == Z_STREAM_END) return zip->avail_out == 0;
    if (status != Z_OK) return false;
  }
  return true;
}

bool FillRow(Input* in, Codec* codec, uint8_t* out, uint32_t count) {
  bool filled;
  switch (codec->compression) {
    case kLzw:
      filled = FillLzw(in, &codec->lzw, out, count);
      break;
    case kPackBits:
      filled = FillPackBits(in, &codec->packbits, out, count);
      break;
    case kNoCompression:
      filled = FillRaw(in, out, count);
      break;
    default:
      filled = codec->ccitt ? FillCcitt(in, codec->ccitt, out)
                            : FillDeflate(in, &codec->zip, out, count);
      break;
  }
  if (filled && codec->differenced)
    for (uint32_t i = 1; i < count; ++i) out[i] = static_cast<uint8_t>(out[i] + out[i - 1]);
  return filled;
}

// Where decoded rows go: to the sink as planes, or, for the information entry's pass over an
// 8-bit picture, only looked at for their colours.
struct Target {
  TsyeRowSink sink = nullptr;
  const driver_indexed::PlaneMap* map = nullptr;  // 8-bit pictures
  driver_indexed::UsedIndices* used = nullptr;
  uint8_t* planar = nullptr;
};

uint16_t Deliver(const Directory& dir, Target* target, const uint8_t* chunky, uint32_t row) {
  const uint32_t plane_bytes = (dir.width + 7) / 8;
  if (target->used) {
    driver_indexed::MarkUsed(target->used, chunky, dir.width);
    return kTsyeOk;
  }
  if (dir.bits_per_sample == 8) {
    if (!driver_indexed::IndicesToPlanes(chunky, dir.width, *target->map, target->planar))
      return kTsyeBadData;
  } else {
    ChunkyToPlanar(chunky, static_cast<int>(dir.bits_per_sample), plane_bytes, target->planar);
  }
  return target->sink(target->planar, static_cast<uint16_t>(row)) ? kTsyeOk : kTsyeCancelled;
}

// Decodes every piece and hands the rows to the target in picture order. Strips go row by row;
// tiles are decoded a row of tiles at a time into a band of whole picture rows.
uint16_t DecodePicture(Resources* res, Input* in, const Directory& dir, Target* target) {
  if (!Decodable(dir)) return kTsyeBadData;
  if (dir.width > kTsyeMaxDimension || dir.height > kTsyeMaxDimension) return kTsyeImageTooLarge;
  Layout layout;
  uint16_t result = LayOut(dir, &layout);
  if (result != kTsyeOk) return result;
  const uint32_t pieces = layout.across * layout.down;
  const uint32_t bits = dir.bits_per_sample;
  const uint32_t plane_bytes = (dir.width + 7) / 8;
  const uint32_t band_rows = dir.tiled ? (layout.rows < dir.height ? layout.rows : dir.height) : 1;
  // A band row: the pieces side by side, and at least what turning it into planes reads.
  uint64_t band_row = uint64_t{layout.across} * layout.row_bytes;
  if (band_row < uint64_t{bits} * plane_bytes) band_row = uint64_t{bits} * plane_bytes;
  band_row = (band_row + 7) / 8 * 8;
  if (band_row * band_rows > 0x7FFFFFFFu || uint64_t{pieces} * 8 > 0x7FFFFFFFu)
    return kTsyeNoMemory;
  uint32_t* table = reinterpret_cast<uint32_t*>(res->Take(8 * pieces));
  uint8_t* band = res->Take(static_cast<uint32_t>(band_row * band_rows));
  if (!target->used) target->planar = res->Take(bits <= 4 ? bits * plane_bytes : 4 * plane_bytes);
  Codec codec;
  codec.compression = dir.compression;
  codec.differenced = dir.predictor == 2;
  uint8_t* work = nullptr;
  if (dir.compression == kLzw) work = res->Take(kLzwWorkBytes);
  if (Ccitt(dir.compression)) work = res->Take(CcittWorkBytes(layout.width));
  if (!table || !band || (!target->used && !target->planar) ||
      ((dir.compression == kLzw || Ccitt(dir.compression)) && !work))
    return kTsyeNoMemory;
  memset(band, 0, static_cast<size_t>(band_row * band_rows));
  if (dir.compression == kLzw) StartLzw(&codec.lzw, work);
  if (Ccitt(dir.compression)) {
    codec.ccitt = reinterpret_cast<CcittState*>(work);
    if (!SetUpCcitt(codec.ccitt, dir, layout.width, work + sizeof(CcittState))) return kTsyeBadData;
  }
  if (Deflated(dir.compression)) {
    codec.zip.zalloc = ZlibAllocate;
    codec.zip.zfree = ZlibRelease;
    if (inflateInit(&codec.zip) != Z_OK) return kTsyeNoMemory;
    codec.zip_started = true;
  }
  result = LoadPieces(in, dir, layout, pieces, table);
  if (result != kTsyeOk) return result;

  in->reverse_bits = dir.fill_order == 2;
  for (uint32_t down = 0; down < layout.down; ++down) {
    const uint32_t first_row = down * layout.rows;
    const uint32_t rows =
        dir.height - first_row < layout.rows ? dir.height - first_row : layout.rows;
    for (uint32_t across = 0; across < layout.across; ++across) {
      const uint32_t s = down * layout.across + across;
      if (!SeekInput(in, table[s], table[pieces + s])) return kTsyeErrorReading;
      StartPiece(&codec, layout.width);
      for (uint32_t r = 0; r < rows; ++r) {
        uint8_t* out = dir.tiled ? band + r * band_row + across * layout.row_bytes : band;
        if (!FillRow(in, &codec, out, layout.row_bytes))
          return in->failed ? kTsyeErrorReading : kTsyeBadData;
        if (!dir.tiled) {
          result = Deliver(dir, target, band, first_row + r);
          if (result != kTsyeOk) return result;
        }
      }
    }
    for (uint32_t r = 0; dir.tiled && r < rows; ++r) {
      result = Deliver(dir, target, band + r * band_row, first_row + r);
      if (result != kTsyeOk) return result;
    }
  }
  return kTsyeOk;
}

uint16_t Information(uint8_t* info, const char* path) {
  Resources res;
  Input in;
  Directory dir;
  uint16_t result = OpenPicture(path, &res, &in, &dir);
  if (result != kTsyeOk) return result;
  uint32_t bits = dir.bits_per_sample * dir.samples_per_pixel;
  Put16(info + kTsyeInfoWidth, dir.width < 0xFFFF ? dir.width : 0xFFFF);
  Put16(info + kTsyeInfoHeight, dir.height < 0xFFFF ? dir.height : 0xFFFF);
  if (IndexedBytes(dir)) {
    // The colours the pixels use, from a pass over them (a damaged picture gives those of the
    // rows before the damage).
    driver_indexed::Reduction reduction;
    driver_indexed::FindColours(
        dir.palette, dir.palette_entries,
        [&](driver_indexed::UsedIndices* used) {
          Target target;
          target.used = used;
          return DecodePicture(&res, &in, dir, &target) != kTsyeNoMemory;
        },
        &reduction);
    driver_indexed::PutIndexedPicture(info, reduction, dir.palette, dir.palette_entries, 8,
                                      dir.width, dir.height);
    return kTsyeOk;
  }
  uint64_t row_bytes =
      bits <= 4 ? (dir.width + 7ull) / 8 * bits : (dir.width * uint64_t{bits} + 7) / 8;
  Put16(info + kTsyeInfoBytesPerRow,
        row_bytes < 0xFFFF ? static_cast<uint32_t>(row_bytes) : 0xFFFF);
  Put16(info + kTsyeInfoBitsPerPixel, bits);
  driver_record::PutUnpackedSize(info, row_bytes, dir.height);
  memset(info + kTsyeInfoPalette, 0, 3 * 256);
  memcpy(info + kTsyeInfoPalette, dir.palette, 3 * dir.palette_entries);
  return kTsyeOk;
}

uint16_t Read(uint8_t* info, const char* path, TsyeRowSink sink, uint16_t) {
  Resources res;
  Input in;
  Directory dir;
  uint16_t result = OpenPicture(path, &res, &in, &dir);
  if (result != kTsyeOk) return result;
  Target target;
  target.sink = sink;
  driver_indexed::PlaneMap map;
  if (IndexedBytes(dir)) {
    // Read with the planes and colours the information entry reported.
    if (driver_indexed::PlanesOfRecord(info, dir.palette, dir.palette_entries, &map) == 0)
      return kTsyeTooManyColours;
    target.map = &map;
  }
  return DecodePicture(&res, &in, dir, &target);
}

uint16_t Write(uint8_t* info, const char* path, TsyeRowSource source, uint16_t options) {
  return WritePicture(info, path, source, options);
}

void Bind(const TsyeHostServices* host) { g_host = host; }

}  // namespace

extern const TsyeFormatDriver kTifDriver = {
    Information, Read, Write, Bind, "TIF", "TIFF", kTsyeCapTiff, 0,
};
