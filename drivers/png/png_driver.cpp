// The PNG driver. libpng decodes and encodes; this file connects it to the host and converts
// between libpng's packed rows (1, 2 or 4 bits a pixel, leftmost pixel in the high bits) and
// the program's planar rows.
//
// libpng reports errors by calling our error handler, which must not return: it longjmps back
// to the setjmp in Guarded. Everything the work owns (libpng's structures, the row buffers, the
// file) lives in a Session in the entry's own frame, which the jump never leaves, and is freed
// by the Session's destructor whichever way the entry ends. No frame the jump crosses holds an
// object with a destructor: the callbacks and the steps run under Guarded use plain data only.
// Being a C library, libpng neither throws nor needs exceptions, so the module's
// -fno-exceptions changes nothing here.
#include "drivers/png/png_driver.h"

#include <png.h>
#include <setjmp.h>
#include <string.h>
#include <zlib.h>

#include "drivers/common/bytes.h"
#include "drivers/common/host_io.h"
#include "drivers/common/indexed_rows.h"
#include "drivers/common/packed_rows.h"
#include "drivers/common/record.h"

namespace png_format {
namespace {

const TsyeHostServices* host = nullptr;

constexpr uint32_t kLargestRecordDimension = 0xFFFF;
constexpr uint16_t kInputBufferSize = 4096;

uint32_t PlaneBytes(uint32_t width) { return (width + 7) / 8; }

// One entry's work with libpng.
struct Session {
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (png && writing) png_destroy_write_struct(&png, &info);
    if (png && !writing) png_destroy_read_struct(&png, &info, nullptr);
    if (rows) host->release(rows);
    if (planar) host->release(planar);
    if (handle >= 0) host->close(handle);
  }

  png_structp png = nullptr;
  png_infop info = nullptr;
  bool writing = false;
  int handle = -1;
  uint16_t failure = kTsyeOk;  // set by a callback before it raises an error
  bool out_of_memory = false;  // an allocation libpng asked for failed

  // The picture: what IHDR says, and the depth the information entry reports.
  uint32_t width = 0, height = 0;
  int depth = 0, colour_type = 0;
  uint16_t reported_bits = 0;

  uint8_t* rows = nullptr;  // libpng's rows: one, or all of them for an interlaced read
  uint32_t row_stride = 0;
  uint8_t* planar = nullptr;
  TsyeRowSink sink = nullptr;
  // 8-bit palette and grey images: the file's colours, and either the map to the planes the
  // record asks for (reading) or the colours the rows use (the information entry's pass).
  uint8_t colours[3 * 256] = {};
  uint32_t colour_count = 0;
  driver_indexed::PlaneMap map;
  driver_indexed::UsedIndices* used = nullptr;
  uint32_t planes = 0;  // of the rows handed to the sink
  TsyeRowSource source = nullptr;
  const uint8_t* record = nullptr;

  uint16_t in_size = 0, in_at = 0;
  uint8_t in_buffer[kInputBufferSize];
};

Session* Of(png_structp png) { return static_cast<Session*>(png_get_io_ptr(png)); }

png_voidp Allocate(png_structp png, png_alloc_size_t bytes) {
  Session* session = static_cast<Session*>(png_get_mem_ptr(png));
  void* block = bytes <= 0xFFFFFFFFu ? host->allocate(static_cast<uint32_t>(bytes)) : nullptr;
  if (!block) session->out_of_memory = true;
  return block;
}

void Release(png_structp, png_voidp block) {
  if (block) host->release(block);
}

[[noreturn]] void Error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void Warning(png_structp, png_const_charp) {}

void ReadData(png_structp png, png_bytep data, size_t length) {
  Session* session = Of(png);
  while (length > 0) {
    if (session->in_at == session->in_size) {
      session->in_size = host->read(session->handle, session->in_buffer, kInputBufferSize);
      session->in_at = 0;
      if (session->in_size == 0) {
        session->failure = kTsyeErrorReading;
        png_error(png, "read");
      }
    }
    size_t count = session->in_size - session->in_at;
    if (count > length) count = length;
    memcpy(data, session->in_buffer + session->in_at, count);
    session->in_at = static_cast<uint16_t>(session->in_at + count);
    data += count;
    length -= count;
  }
}

void WriteData(png_structp png, png_bytep data, size_t length) {
  Session* session = Of(png);
  if (length > 0xFFFFFFFFu ||
      !driver_io::WriteExact(host, session->handle, data, static_cast<uint32_t>(length))) {
    session->failure = kTsyeErrorWriting;
    png_error(png, "write");
  }
}

void Flush(png_structp) {}

// Runs one step with libpng's error handling set up; an error anywhere in it ends here.
using Step = uint16_t (*)(Session*);
uint16_t Guarded(Session* session, Step step) {
  if (setjmp(png_jmpbuf(session->png))) {
    if (session->failure != kTsyeOk) return session->failure;
    return session->out_of_memory ? kTsyeNoMemory : kTsyeBadData;
  }
  return step(session);
}

// A planar row of `planes` planes into a packed row of `depth` bits a pixel; the bits after the
// last pixel are cleared. `packed` has room for whole groups of 8 pixels.
void PlanesToPacked(const uint8_t* planar, uint32_t width, uint32_t planes, int depth,
                    uint8_t* packed) {
  uint32_t plane_bytes = PlaneBytes(width);
  if (depth == 1) {
    memcpy(packed, planar, plane_bytes);
  } else if (depth == 4) {
    driver_rows::PlanarToNibbles(planar, width, planes, packed);
  } else {
    driver_rows::PlanarToPairs(planar, width, packed);
  }
  uint32_t used_bits = width * static_cast<uint32_t>(depth);
  if (used_bits % 8) packed[used_bits / 8] &= static_cast<uint8_t>(0xFF00 >> (used_bits % 8));
}

// Up to the first image data: the header, the palette and the depth to report.
uint16_t ReadHeader(Session* session) {
  png_structp png = session->png;
  png_set_read_fn(png, session, ReadData);
  png_set_user_limits(png, kLargestRecordDimension, kLargestRecordDimension);
  // Nothing but the image and its palette matters here: skip every ancillary chunk unread
  // (text, colour profiles, ...), which also keeps their decompression off the far heap.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, session->info);
  png_uint_32 width, height;
  int interlace;
  png_get_IHDR(png, session->info, &width, &height, &session->depth, &session->colour_type,
               &interlace, nullptr, nullptr);
  session->width = width;
  session->height = height;
  bool true_colour = session->colour_type == PNG_COLOR_TYPE_RGB ||
                     session->colour_type == PNG_COLOR_TYPE_RGB_ALPHA;
  session->reported_bits = true_colour ? 24 : static_cast<uint16_t>(session->depth);
  session->planes = static_cast<uint32_t>(session->depth);
  return kTsyeOk;
}

// An image of one index or grey level a byte, whose colours may be few enough to open.
bool IndexedBytes(const Session& session) {
  return session.depth == 8 && (session.colour_type == PNG_COLOR_TYPE_PALETTE ||
                                session.colour_type == PNG_COLOR_TYPE_GRAY);
}

// The colours of an 8-bit palette or grey image.
void ReadColours(Session* session) {
  if (session->colour_type == PNG_COLOR_TYPE_GRAY) {
    driver_record::GreyRamp(session->colours, 256);
    session->colour_count = 256;
    return;
  }
  png_colorp entries;
  int count = 0;
  if (!png_get_PLTE(session->png, session->info, &entries, &count)) count = 0;
  for (int i = 0; i < count && i < 256; ++i) {
    session->colours[3 * i] = entries[i].red;
    session->colours[3 * i + 1] = entries[i].green;
    session->colours[3 * i + 2] = entries[i].blue;
  }
  session->colour_count = static_cast<uint32_t>(count);
}

uint16_t OpenForReading(Session* session, const char* path) {
  session->handle = host->open(path, kTsyeOpenRead);
  if (session->handle < 0) return kTsyeErrorOpening;
  session->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, session, Error, Warning, session,
                                          Allocate, Release);
  if (!session->png) return kTsyeNoMemory;
  session->info = png_create_info_struct(session->png);
  if (!session->info) return kTsyeNoMemory;
  return Guarded(session, ReadHeader);
}

// The palette as the record wants it: the file's, or a grey ramp for a grey image.
void FillPalette(Session* session, uint8_t* palette) {
  memset(palette, 0, 3 * 16);
  if (session->colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries;
    int count = 0;
    if (!png_get_PLTE(session->png, session->info, &entries, &count)) return;
    if (count > (1 << session->depth)) count = 1 << session->depth;
    for (int i = 0; i < count; ++i) {
      palette[3 * i] = entries[i].red;
      palette[3 * i + 1] = entries[i].green;
      palette[3 * i + 2] = entries[i].blue;
    }
  } else if (session->colour_type == PNG_COLOR_TYPE_GRAY && session->depth <= 8) {
    driver_record::GreyRamp(palette, 1 << session->depth);
  }
}

// One decoded row to the sink as planes, or, in the pass over the colours, only looked at.
uint16_t DeliverRow(Session* session, const uint8_t* row, uint32_t y) {
  if (session->used) {
    driver_indexed::MarkUsed(session->used, row, session->width);
    return kTsyeOk;
  }
  if (IndexedBytes(*session)) {
    if (!driver_indexed::IndicesToPlanes(row, session->width, session->map, session->planar))
      return kTsyeBadData;
  } else {
    driver_rows::PackedToPlanar(row, session->width, session->depth, session->planar);
  }
  return session->sink(session->planar, static_cast<uint16_t>(y)) ? kTsyeOk : kTsyeCancelled;
}

uint16_t ReadRows(Session* session) {
  png_structp png = session->png;
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, session->info);
  // Whole words for PackedToPlanar's groups of 8 pixels.
  session->row_stride = static_cast<uint32_t>(png_get_rowbytes(png, session->info) + 3) / 4 * 4;
  uint64_t bytes = static_cast<uint64_t>(session->row_stride) * (passes > 1 ? session->height : 1);
  if (bytes > 0xFFFFFFFFu) return kTsyeNoMemory;
  session->rows = static_cast<uint8_t*>(host->allocate(static_cast<uint32_t>(bytes)));
  session->planar =
      static_cast<uint8_t*>(host->allocate(PlaneBytes(session->width) * session->planes));
  if (!session->rows || !session->planar) return kTsyeNoMemory;
  memset(session->rows, 0, static_cast<size_t>(bytes));

  if (passes == 1) {
    for (uint32_t y = 0; y < session->height; ++y) {
      png_read_row(png, session->rows, nullptr);
      uint16_t result = DeliverRow(session, session->rows, y);
      if (result != kTsyeOk) return result;
    }
    return kTsyeOk;
  }
  // Interlaced: each pass adds its pixels to the rows they belong to.
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < session->height; ++y)
      png_read_row(png, session->rows + static_cast<size_t>(y) * session->row_stride, nullptr);
  for (uint32_t y = 0; y < session->height; ++y) {
    uint16_t result =
        DeliverRow(session, session->rows + static_cast<size_t>(y) * session->row_stride, y);
    if (result != kTsyeOk) return result;
  }
  return kTsyeOk;
}

uint16_t Information(uint8_t* info, const char* path) {
  Session session;
  uint16_t result = OpenForReading(&session, path);
  if (result != kTsyeOk) return result;
  Put16(info + kTsyeInfoWidth, session.width);
  Put16(info + kTsyeInfoHeight, session.height);
  if (IndexedBytes(session)) {
    // The colours the pixels use, from a pass over the rows (a damaged image gives those of
    // the rows before the damage).
    ReadColours(&session);
    driver_indexed::Reduction reduction;
    driver_indexed::FindColours(
        session.colours, session.colour_count,
        [&](driver_indexed::UsedIndices* used) {
          if (session.width > kTsyeMaxDimension || session.height > kTsyeMaxDimension) return false;
          session.used = used;
          session.planes = 1;
          return Guarded(&session, ReadRows) != kTsyeNoMemory;
        },
        &reduction);
    driver_indexed::PutIndexedPicture(info, reduction, session.colours, session.colour_count, 8,
                                      session.width, session.height);
    return kTsyeOk;
  }
  Put16(info + kTsyeInfoBitsPerPixel, session.reported_bits);
  uint64_t row = session.reported_bits <= 4
                     ? static_cast<uint64_t>(PlaneBytes(session.width)) * session.depth
                     : png_get_rowbytes(session.png, session.info);
  driver_record::PutUnpackedSize(info, row, session.height);
  FillPalette(&session, info + kTsyeInfoPalette);
  return kTsyeOk;
}

uint16_t Read(uint8_t* info, const char* path, TsyeRowSink sink, uint16_t) {
  Session session;
  uint16_t result = OpenForReading(&session, path);
  if (result != kTsyeOk) return result;
  if (IndexedBytes(session)) {
    // Read with the planes and colours the information entry reported.
    ReadColours(&session);
    session.planes = static_cast<uint32_t>(
        driver_indexed::PlanesOfRecord(info, session.colours, session.colour_count, &session.map));
    if (session.planes == 0) return kTsyeTooManyColours;
  } else if (session.reported_bits > 4) {
    return kTsyeTooManyColours;
  }
  if (session.width > kTsyeMaxDimension || session.height > kTsyeMaxDimension)
    return kTsyeImageTooLarge;
  session.sink = sink;
  return Guarded(&session, ReadRows);
}

// zlib's memory for the coding trial, from the host.
voidpf TrialAllocate(voidpf, uInt items, uInt size) {
  uint64_t bytes = uint64_t{items} * size;
  return bytes <= 0xFFFFFFFFu ? host->allocate(static_cast<uint32_t>(bytes)) : nullptr;
}
void TrialRelease(voidpf, voidpf block) {
  if (block) host->release(block);
}

// The bytes `data` deflates to with a level and strategy; 0 when zlib has no memory.
uint32_t DeflatedSize(const uint8_t* data, uint32_t size, int level, int strategy, uint8_t* scratch,
                      uint32_t scratch_size) {
  z_stream z = {};
  z.zalloc = TrialAllocate;
  z.zfree = TrialRelease;
  if (deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy) != Z_OK) return 0;
  z.next_in = const_cast<uint8_t*>(data);
  z.avail_in = size;
  uint32_t total = 0;
  int status;
  do {
    z.next_out = scratch;
    z.avail_out = scratch_size;
    status = deflate(&z, Z_FINISH);
    total += scratch_size - z.avail_out;
  } while (status == Z_OK || (status == Z_BUF_ERROR && z.avail_out == 0));
  deflateEnd(&z);
  return status == Z_STREAM_END ? total : 0;
}

// The filter and zlib settings of a palette image's rows, chosen by coding a sample of them
// every candidate way: each of the filters none, sub and up, with zlib's run-length strategy
// and with its default one. The sample is bands of 16 consecutive rows spread over the picture,
// about 64 KB in all (the whole picture when it is no larger).
//
// Measured on flat, dithered and scattered-noise pictures of 2048 and 4096 pixels square and on
// real ones (a 640 x 480 16-colour photograph, 1-bit dithered and drawn pictures, enlargements
// of them to 4096 pixels): no one filter is best (none for photographs and drawings, up for
// flat areas and ordered dithers, sub for some enlargements), a wrong one makes files up to 1.7
// times the best one's size, and samples of fewer bytes or shorter bands misjudge them. The
// run-length strategy codes in a half to a fifth of the default one's time, and is taken when
// its file is at most 5 % larger: on flat areas it is even smaller, on noise it is within a few
// per cent. Rows that hardly compress with runs (to a third of their size or more) are tried
// with the default strategy only through the runs' best filter, which spares noise most of the
// trial. Level 6 up to 1M pixels, and 9 when the sample codes to a thirty-second of its size or
// less: the longer searches find the long repeats such pictures are made of, for files up to a
// two fifths smaller in a few milliseconds more. Beyond 1M pixels, level 5, which is 10 to
// 25 % faster there than 6 for files a few per cent larger at most.
struct Coding {
  int filter = PNG_FILTER_NONE;
  int strategy = Z_DEFAULT_STRATEGY;
  int level = 6;
};

Coding ChooseCoding(Session* session, uint32_t planes, int depth, uint32_t stride) {
  constexpr uint32_t kBandRows = 16;
  constexpr uint32_t kSampleBytes = 64 * 1024;
  constexpr uint32_t kScratch = 65536;
  constexpr int kFilters = 3;  // none, sub, up
  static const int kFilterBits[kFilters] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP};
  constexpr uint64_t kSmallPicture = 1u << 20;  // pixels
  Coding coding;
  const bool small = uint64_t{session->width} * session->height <= kSmallPicture;
  const int level = small ? 6 : 5;
  coding.level = level;

  const uint32_t line = (session->width * static_cast<uint32_t>(depth) + 7) / 8 + 1;
  uint32_t bands = kSampleBytes / (kBandRows * line);
  if (bands < 2) bands = 2;
  if (bands > 8) bands = 8;
  uint32_t band_rows = kBandRows;
  if (bands * band_rows >= session->height) {
    bands = 1;
    band_rows = session->height;
  }
  const uint32_t sample = bands * band_rows * line;
  uint8_t* block = static_cast<uint8_t*>(host->allocate(kFilters * sample + 2 * stride + kScratch));
  if (!block) return coding;
  uint8_t* coded[kFilters] = {block, block + sample, block + 2 * sample};
  uint8_t* row = block + kFilters * sample;
  uint8_t* above = row + stride;
  uint8_t* scratch = above + stride;
  uint32_t at = 0;
  for (uint32_t band = 0; band < bands; ++band) {
    const uint32_t first =
        bands == 1
            ? 0
            : static_cast<uint32_t>(uint64_t{band} * (session->height - band_rows) / (bands - 1));
    memset(above, 0, stride);
    const uint8_t* planar = first > 0 ? session->source(static_cast<uint16_t>(first - 1)) : nullptr;
    if (planar) PlanesToPacked(planar, session->width, planes, depth, above);
    for (uint32_t y = first; y < first + band_rows; ++y, at += line) {
      planar = session->source(static_cast<uint16_t>(y));
      if (!planar) {
        host->release(block);
        return coding;
      }
      PlanesToPacked(planar, session->width, planes, depth, row);
      coded[0][at] = PNG_FILTER_VALUE_NONE;
      coded[1][at] = PNG_FILTER_VALUE_SUB;
      coded[2][at] = PNG_FILTER_VALUE_UP;
      memcpy(coded[0] + at + 1, row, line - 1);
      for (uint32_t k = 0; k + 1 < line; ++k) {
        coded[1][at + 1 + k] = static_cast<uint8_t>(row[k] - (k ? row[k - 1] : 0));
        coded[2][at + 1 + k] = static_cast<uint8_t>(row[k] - above[k]);
      }
      uint8_t* t = above;
      above = row;
      row = t;
    }
  }

  // Sizes of 0 (zlib had no memory) count as none.
  auto size_of = [](uint32_t size) { return size ? uint64_t{size} : ~uint64_t{0}; };
  uint64_t runs = ~uint64_t{0}, best = ~uint64_t{0};
  int runs_filter = 0;
  for (int f = 0; f < kFilters; ++f) {
    uint64_t size = size_of(DeflatedSize(coded[f], sample, 6, Z_RLE, scratch, kScratch));
    if (size < runs) runs = size, runs_filter = f;
  }
  const bool hardly_compresses = runs != ~uint64_t{0} && runs * 3 >= sample;
  for (int f = 0; f < kFilters; ++f) {
    if (hardly_compresses && f != runs_filter) continue;
    uint64_t size =
        size_of(DeflatedSize(coded[f], sample, level, Z_DEFAULT_STRATEGY, scratch, kScratch));
    if (size < best) best = size, coding.filter = kFilterBits[f];
  }
  host->release(block);
  if (runs != ~uint64_t{0} && (best == ~uint64_t{0} || runs * 100 <= best * 105)) {
    coding.filter = kFilterBits[runs_filter];
    coding.strategy = Z_RLE;
    coding.level = 6;
  } else if (small && best * 32 <= sample) {
    coding.level = 9;
  }
  return coding;
}

uint16_t WriteImage(Session* session) {
  png_structp png = session->png;
  const uint8_t* record = session->record;
  uint32_t planes = Get16(record + kTsyeInfoBitsPerPixel);
  int depth = planes == 1 ? 1 : planes == 2 ? 2 : 4;
  png_set_write_fn(png, session, WriteData, Flush);
  png_set_IHDR(png, session->info, session->width, session->height, depth, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  const uint8_t* colours = record + kTsyeInfoPalette;
  for (uint32_t i = 0; i < (1u << planes); ++i) {
    palette[i].red = colours[3 * i];
    palette[i].green = colours[3 * i + 1];
    palette[i].blue = colours[3 * i + 2];
  }
  png_set_PLTE(png, session->info, palette, 1 << planes);
  // The creator text, when the host gave one, as the file's "Software".
  char key[] = "Software";
  char creator[kTsyeInfoCreatorSize + 1] = {};
  memcpy(creator, record + kTsyeInfoCreator, kTsyeInfoCreatorSize);
  if (creator[0] != 0) {
    png_text text = {};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = key;
    text.text = creator;
    text.text_length = strlen(creator);
    png_set_text(png, session->info, &text, 1);
  }
  uint32_t stride = PlaneBytes(session->width) * 4;  // whole groups of 8 pixels at 4 bits
  session->rows = static_cast<uint8_t*>(host->allocate(stride));
  if (!session->rows) return kTsyeNoMemory;
  const Coding coding = ChooseCoding(session, planes, depth, stride);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, coding.filter);
  png_set_compression_strategy(png, coding.strategy);
  png_set_compression_level(png, coding.level);
  png_write_info(png, session->info);

  for (uint32_t y = 0; y < session->height; ++y) {
    const uint8_t* row = session->source(static_cast<uint16_t>(y));
    if (!row) return kTsyeBadData;
    PlanesToPacked(row, session->width, planes, depth, session->rows);
    png_write_row(png, session->rows);
  }
  png_write_end(png, nullptr);
  return kTsyeOk;
}

uint16_t Write(uint8_t* info, const char* path, TsyeRowSource source, uint16_t) {
  driver_record::WriteRecord picture;
  if (!driver_record::ReadWriteRecord(info, &picture)) return kTsyeBadData;
  const uint32_t width = picture.width, height = picture.height;
  Session session;
  session.writing = true;
  session.width = width;
  session.height = height;
  session.record = info;
  session.source = source;
  session.handle = host->create(path);
  if (session.handle < 0) return kTsyeErrorCreating;
  session.png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &session, Error, Warning, &session,
                                          Allocate, Release);
  if (!session.png) return kTsyeNoMemory;
  session.info = png_create_info_struct(session.png);
  if (!session.info) return kTsyeNoMemory;
  uint16_t result = Guarded(&session, WriteImage);
  if (result != kTsyeOk) return result;
  int handle = session.handle;
  session.handle = -1;
  return host->close(handle) == 0 ? kTsyeOk : kTsyeErrorWriting;
}

void Bind(const TsyeHostServices* services) { host = services; }

}  // namespace
}  // namespace png_format

extern const TsyeFormatDriver kPngDriver = {
    png_format::Information,
    png_format::Read,
    png_format::Write,
    png_format::Bind,
    "PNG",
    "PNG",
    0,
    0,
};
