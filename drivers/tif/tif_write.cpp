// Writing a little-endian baseline TIFF file.
//
// Depths: one plane is written as a 1-bit picture, two planes as 2 bits, three and four planes
// as 4 bits (baseline readers know 4-bit palettes, not 3-bit ones; the colour map's upper half
// then repeats the eight colours, as the host's own palette expansion does). A 1-bit picture
// whose palette is exactly black and white is written bilevel (black is zero, or white is zero
// when the palette has white first), so bilevel readers take it; any other palette, and every
// deeper picture, is written with its colour map. Strips hold about 8 KB of unpacked rows;
// each row is packed on its own with PackBits unless option bit 10h asks for no compression.
#include <string.h>

#include "drivers/tif/tif_private.h"

namespace tif {
namespace {

constexpr uint32_t kOutputBytes = 16384;
constexpr uint32_t kStripTarget = 8192;
constexpr uint16_t kOptionUncompressed = 0x10;
constexpr uint32_t kResolution = 72;  // pixels an inch; the program has no better figure

struct Output {
  int handle;
  uint8_t* buffer;
  uint32_t used;
  uint32_t position;  // file offset of the next byte put
  bool failed;
};

bool Flush(Output* out) {
  if (out->used > 0 && !out->failed) {
    if (g_host->write(out->handle, out->buffer, static_cast<uint16_t>(out->used)) != out->used)
      out->failed = true;
  }
  out->used = 0;
  return !out->failed;
}

void Put(Output* out, const void* data, uint32_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out->position += count;
  while (count > 0 && !out->failed) {
    uint32_t n = kOutputBytes - out->used < count ? kOutputBytes - out->used : count;
    memcpy(out->buffer + out->used, p, n);
    out->used += n;
    p += n;
    count -= n;
    if (out->used == kOutputBytes) Flush(out);
  }
}

void PutShort(Output* out, uint32_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  Put(out, b, 2);
}

void PutLong(Output* out, uint32_t v) {
  PutShort(out, v);
  PutShort(out, v >> 16);
}

// Values and directory entries start on even offsets.
void Align(Output* out) {
  if (out->position & 1) Put(out, "", 1);
}

void PutEntry(Output* out, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  PutShort(out, tag);
  PutShort(out, type);
  PutLong(out, count);
  PutLong(out, value);
}

bool IsColour(const uint8_t* entry, uint8_t level) {
  return entry[0] == level && entry[1] == level && entry[2] == level;
}

}  // namespace

uint16_t WritePicture(uint8_t* info, const char* path, TsyeRowSource source, uint16_t options) {
  const uint32_t width = Get16(info + kTsyeInfoWidth);
  const uint32_t height = Get16(info + kTsyeInfoHeight);
  const int planes = Get16(info + kTsyeInfoBitsPerPixel);
  if (planes < 1 || planes > 4 || width == 0 || height == 0) return kTsyeBadMode;
  const int bits = planes == 1 ? 1 : planes == 2 ? 2 : 4;
  const uint8_t* palette = info + kTsyeInfoPalette;
  const uint32_t colours = 1u << planes;

  uint32_t photometric = kPalette;
  if (planes == 1 && IsColour(palette, 0) && IsColour(palette + 3, 255)) photometric = kBlackIsZero;
  if (planes == 1 && IsColour(palette, 255) && IsColour(palette + 3, 0)) photometric = kWhiteIsZero;
  const bool packed = !(options & kOptionUncompressed);

  const uint32_t plane_bytes = (width + 7) / 8;
  const uint32_t row_bytes = (width * bits + 7) / 8;
  uint32_t rows_per_strip = kStripTarget / row_bytes;
  if (rows_per_strip < 1) rows_per_strip = 1;
  if (rows_per_strip > height) rows_per_strip = height;
  const uint32_t strips = (height + rows_per_strip - 1) / rows_per_strip;

  Resources res;
  uint8_t* buffer = res.Take(kOutputBytes);
  uint32_t* table = reinterpret_cast<uint32_t*>(res.Take(8 * strips));
  uint8_t* planar = res.Take(planes * plane_bytes);
  uint8_t* chunky = res.Take(bits * plane_bytes);
  uint8_t* pack = res.Take(row_bytes + row_bytes / 128 + 2);
  if (!buffer || !table || !planar || !chunky || !pack) return kTsyeNoMemory;

  res.handle = g_host->create(path);
  if (res.handle < 0) return kTsyeErrorCreating;
  Output out = {res.handle, buffer, 0, 0, false};
  Put(&out, "II*\0\0\0\0\0", 8);  // the directory offset is filled in last

  // Pixels past the width are zero in the file, whatever the row's padding bits hold.
  const uint8_t last_mask = static_cast<uint8_t>(0xFF00u >> ((width - 1) % 8 + 1));
  uint32_t y = 0;
  for (uint32_t s = 0; s < strips; ++s) {
    table[s] = out.position;
    for (uint32_t r = 0; r < rows_per_strip && y < height; ++r, ++y) {
      const uint8_t* row = source(static_cast<uint16_t>(y));
      if (!row) return kTsyeErrorWriting;
      memcpy(planar, row, planes * plane_bytes);
      for (int p = 0; p < planes; ++p) planar[(p + 1) * plane_bytes - 1] &= last_mask;
      PlanarToChunky(planar, planes, bits, plane_bytes, chunky);
      if (packed) {
        Put(&out, pack, PackRow(chunky, row_bytes, pack));
      } else {
        Put(&out, chunky, row_bytes);
      }
    }
    table[strips + s] = out.position - table[s];
    if (out.failed) return kTsyeErrorWriting;
  }

  // Value blocks that do not fit in their entries.
  Align(&out);
  uint32_t offsets_at = table[0], counts_at = table[strips];
  if (strips > 1) {
    offsets_at = out.position;
    for (uint32_t s = 0; s < strips; ++s) PutLong(&out, table[s]);
    counts_at = out.position;
    for (uint32_t s = 0; s < strips; ++s) PutLong(&out, table[strips + s]);
  }
  const uint32_t resolution_at = out.position;
  for (int i = 0; i < 2; ++i) {
    PutLong(&out, kResolution);
    PutLong(&out, 1);
  }
  const char* creator = reinterpret_cast<const char*>(info + kTsyeInfoCreator);
  const uint32_t creator_length = static_cast<uint32_t>(strnlen(creator, kTsyeInfoCreatorSize - 1));
  uint32_t creator_at = 0;
  if (creator_length >= 4) {
    creator_at = out.position;
    Put(&out, creator, creator_length);
    Put(&out, "", 1);
    Align(&out);
  } else {
    uint8_t text[4] = {};
    memcpy(text, creator, creator_length);
    creator_at = text[0] | text[1] << 8 | text[2] << 16 | static_cast<uint32_t>(text[3]) << 24;
  }
  const uint32_t map_entries = 1u << bits;
  uint32_t map_at = 0;
  if (photometric == kPalette) {
    map_at = out.position;
    for (int channel = 0; channel < 3; ++channel)
      for (uint32_t i = 0; i < map_entries; ++i)
        PutShort(&out, palette[3 * (i % colours) + channel] * 257u);
  }

  const uint32_t directory_at = out.position;
  uint16_t entries = 14;
  if (creator_length > 0) ++entries;
  if (photometric == kPalette) ++entries;
  PutShort(&out, entries);
  PutEntry(&out, kTagNewSubfileType, kLong, 1, 0);
  PutEntry(&out, kTagImageWidth, kShort, 1, width);
  PutEntry(&out, kTagImageLength, kShort, 1, height);
  PutEntry(&out, kTagBitsPerSample, kShort, 1, static_cast<uint32_t>(bits));
  PutEntry(&out, kTagCompression, kShort, 1, packed ? kPackBits : kNoCompression);
  PutEntry(&out, kTagPhotometric, kShort, 1, photometric);
  PutEntry(&out, kTagStripOffsets, kLong, strips, offsets_at);
  PutEntry(&out, kTagSamplesPerPixel, kShort, 1, 1);
  PutEntry(&out, kTagRowsPerStrip, kLong, 1, rows_per_strip);
  PutEntry(&out, kTagStripByteCounts, kLong, strips, counts_at);
  PutEntry(&out, kTagXResolution, kRational, 1, resolution_at);
  PutEntry(&out, kTagYResolution, kRational, 1, resolution_at + 8);
  PutEntry(&out, kTagPlanarConfiguration, kShort, 1, 1);
  PutEntry(&out, kTagResolutionUnit, kShort, 1, 2);
  if (creator_length > 0) PutEntry(&out, kTagSoftware, kAscii, creator_length + 1, creator_at);
  if (photometric == kPalette) PutEntry(&out, kTagColorMap, kShort, 3 * map_entries, map_at);
  PutLong(&out, 0);  // no further directory
  if (!Flush(&out)) return kTsyeErrorWriting;

  uint8_t offset[4] = {static_cast<uint8_t>(directory_at), static_cast<uint8_t>(directory_at >> 8),
                       static_cast<uint8_t>(directory_at >> 16),
                       static_cast<uint8_t>(directory_at >> 24)};
  if (g_host->seek(res.handle, 4, kTsyeSeekSet) != 4 || g_host->write(res.handle, offset, 4) != 4)
    return kTsyeErrorWriting;
  return res.CloseFile() ? kTsyeOk : kTsyeErrorWriting;
}

}  // namespace tif
