// The file header, the first image file directory and the buffered input they are read with.
#include <string.h>

#include "drivers/tif/tif_private.h"

namespace tif {
namespace {

// Swaps the nibbles, then the bit pairs in each nibble, then the bits in each pair, so 0x01 goes
// through 0x10 and 0x40 to 0x80.
uint8_t ReverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The tag kept in each field slot, in slot order.
constexpr uint16_t kSlotTags[kSlotCount] = {
    kTagImageWidth, kTagImageLength,  kTagBitsPerSample,   kTagCompression,  kTagPhotometric,
    kTagFillOrder,  kTagStripOffsets, kTagSamplesPerPixel, kTagRowsPerStrip, kTagStripByteCounts,
    kTagPredictor,  kTagColorMap,     kTagT4Options,       kTagT6Options,    kTagTileWidth,
    kTagTileLength, kTagTileOffsets,  kTagTileByteCounts};

// A linear search over kSlotTags; -1 means the tag is not kept, and ReadDirectory passes over such
// entries.
int SlotOf(uint16_t tag) {
  for (int slot = 0; slot < kSlotCount; ++slot)
    if (kSlotTags[slot] == tag) return slot;
  return -1;
}

// Zero stands for a type that is not read as a number here, and ReadFieldValues refuses a field of
// that size.
uint32_t TypeSize(uint16_t type) {
  switch (type) {
    case kByte:
      return 1;
    case kShort:
      return 2;
    case kLong:
      return 4;
    default:
      return 0;
  }
}

// The first value of a numeric field, or `fallback` when the tag is absent.
bool FirstValue(Input* in, const Directory& dir, int slot, uint32_t fallback, uint32_t* out) {
  const Field& field = dir.fields[slot];
  if (!field.present) {
    *out = fallback;
    return true;
  }
  return ReadFieldValues(in, dir, field, 0, 1, out);
}

// The colour map's 16-bit intensities keep their high byte, as 8-bit readers have always done.
bool ReadColorMap(Input* in, Directory* dir) {
  const Field& map = dir->fields[kSlotColorMap];
  uint32_t entries = 1u << dir->bits_per_sample;
  // The count must match the depth exactly: a 4-bit picture needs 3 * 16 = 48 values. A missing
  // map fails too, so a palette picture cannot go on without colours.
  if (!map.present || map.count != 3 * entries) return false;
  uint32_t values[16];
  for (uint32_t channel = 0; channel < 3; ++channel) {
    // The field holds all values of one channel before the next, while the palette interleaves
    // them. With 16 entries, value 16 + 2 is the second channel of colour 2 and lands in
    // palette[7].
    for (uint32_t i = 0; i < entries; i += 16) {
      uint32_t n = entries - i < 16 ? entries - i : 16;
      if (!ReadFieldValues(in, *dir, map, channel * entries + i, n, values)) return false;
      for (uint32_t k = 0; k < n; ++k)
        dir->palette[3 * (i + k) + channel] = static_cast<uint8_t>(values[k] >> 8 & 0xFF);
    }
  }
  dir->palette_entries = entries;
  return true;
}

// Spreads the levels evenly over 0 to 255: two bits give 0, 85, 170 and 255, or the reverse when
// white is zero. The depth must be at least 1, or `top` would be zero and the division fail.
void GreyRamp(Directory* dir) {
  uint32_t entries = 1u << dir->bits_per_sample;
  uint32_t top = entries - 1;
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t level = i * 255 / top;
    if (dir->photometric == kWhiteIsZero) level = 255 - level;
    memset(dir->palette + 3 * i, static_cast<int>(level), 3);
  }
  dir->palette_entries = entries;
}

// `failed` is set only when the host's seek or read goes wrong; running past the window or the
// file's end leaves it clear and so counts as bad data.
uint16_t Failure(const Input& in) { return in.failed ? kTsyeErrorReading : kTsyeBadData; }

}  // namespace

// The buffer is borrowed, not owned. `capacity` has to fit 16 bits, because RefillInput passes the
// wanted size to the host as a uint16_t.
void StartInput(Input* in, int handle, uint8_t* buffer, uint32_t capacity, uint32_t file_size) {
  in->handle = handle;
  in->buffer = buffer;
  in->capacity = capacity;
  in->at = in->end = 0;
  in->left = 0;
  in->file_size = file_size;
  in->reverse_bits = false;
  in->failed = false;
}

// Drops what is buffered and opens a window of at most `limit` bytes, cut at the file's end.
// `left` counts the window's bytes not yet fetched from the host, so a reader cannot run on into
// whatever follows.
bool SeekInput(Input* in, uint32_t offset, uint32_t limit) {
  in->at = in->end = 0;
  in->left = 0;
  // The host takes a signed 32-bit position, hence the second bound. `left` is already zero here,
  // so later reads fail as well.
  if (offset > in->file_size || offset > 0x7FFFFFFFu) return false;
  uint32_t available = in->file_size - offset;
  if (g_host->seek(in->handle, static_cast<int32_t>(offset), kTsyeSeekSet) !=
      static_cast<int32_t>(offset)) {
    in->failed = true;
    return false;
  }
  in->left = limit < available ? limit : available;
  return true;
}

bool RefillInput(Input* in) {
  if (in->left == 0) return false;
  uint32_t want = in->left < in->capacity ? in->left : in->capacity;
  uint16_t got = g_host->read(in->handle, in->buffer, static_cast<uint16_t>(want));
  // A short read is accepted, and the next refill carries on from there; nothing at all, or more
  // than was asked for, is an error.
  if (got == 0 || got > want) {
    in->failed = true;
    in->left = 0;
    return false;
  }
  in->left -= got;
  in->at = 0;
  in->end = got;
  // Bits are turned once, as the bytes enter the buffer, so a change of the flag acts only from
  // the next refill. The directory is read with it off; DecodePicture sets it after loading the
  // piece table and before seeking to a piece.
  if (in->reverse_bits)
    for (uint32_t i = 0; i < got; ++i) in->buffer[i] = ReverseBits(in->buffer[i]);
  return true;
}

// On failure part of `out` may already be written and that input consumed.
bool TakeBytes(Input* in, uint8_t* out, uint32_t count) {
  while (count > 0) {
    if (in->at == in->end && !RefillInput(in)) return false;
    uint32_t n = in->end - in->at < count ? in->end - in->at : count;
    memcpy(out, in->buffer + in->at, n);
    in->at += n;
    out += n;
    count -= n;
  }
  return true;
}

// Reads `count` values starting at index `first`, widened to 32 bits. Values stored outside the
// field move the input, so a caller in the middle of a sequential read loses its place.
bool ReadFieldValues(Input* in, const Directory& dir, const Field& field, uint32_t first,
                     uint32_t count, uint32_t* out) {
  uint32_t size = TypeSize(field.type);
  // Comparing with field.count - first avoids the wrap that first + count could have.
  if (size == 0 || first > field.count || count > field.count - first) return false;
  uint64_t total = static_cast<uint64_t>(size) * field.count;
  const uint8_t* inline_values = field.value;
  // Up to four bytes sit in the field itself; beyond that it holds a file offset. Two shorts are
  // inline, three shorts (6 bytes) are not.
  if (total > 4) {
    uint32_t offset = Get32(field.value, dir.big_endian);
    // With the whole field inside the file, the 32-bit sums and products below cannot overflow.
    if (offset > dir.file_size || total > dir.file_size - offset) return false;
    if (!SeekInput(in, offset + first * size, count * size)) return false;
    inline_values = nullptr;
  } else {
    inline_values += first * size;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t bytes[4];
    const uint8_t* p = inline_values ? inline_values + i * size : bytes;
    if (!inline_values && !TakeBytes(in, bytes, size)) return false;
    out[i] = size == 1 ? p[0] : size == 2 ? Get16(p, dir.big_endian) : Get32(p, dir.big_endian);
  }
  return true;
}

uint16_t ReadDirectory(Input* in, Directory* dir) {
  // Zeroing marks every slot absent, the byte order little-endian and the palette empty, which the
  // code below relies on.
  memset(dir, 0, sizeof *dir);
  dir->file_size = in->file_size;
  uint8_t header[8];
  if (!SeekInput(in, 0, 8) || !TakeBytes(in, header, 8)) return Failure(*in);
  if (header[0] == 'M' && header[1] == 'M') {
    dir->big_endian = true;
  } else if (header[0] != 'I' || header[1] != 'I') {
    return kTsyeBadData;
  }
  if (Get16(header + 2, dir->big_endian) != 42) return kTsyeBadData;

  uint32_t directory = Get32(header + 4, dir->big_endian);
  uint8_t count_bytes[2];
  // The header read proved the file has at least 8 bytes, so file_size - 2 cannot wrap.
  if (directory < 8 || directory > in->file_size - 2 || !SeekInput(in, directory, 2) ||
      !TakeBytes(in, count_bytes, 2))
    return Failure(*in);
  uint32_t entries = Get16(count_bytes, dir->big_endian);
  if (entries == 0 || 12ull * entries > in->file_size - directory - 2) return kTsyeBadData;
  if (!SeekInput(in, directory + 2, 12 * entries)) return Failure(*in);
  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t entry[12];
    if (!TakeBytes(in, entry, 12)) return Failure(*in);
    int slot = SlotOf(Get16(entry, dir->big_endian));
    // A repeated tag keeps its first value.
    if (slot < 0 || dir->fields[slot].present) continue;
    Field& field = dir->fields[slot];
    field.present = true;
    field.type = Get16(entry + 2, dir->big_endian);
    field.count = Get32(entry + 4, dir->big_endian);
    // The four bytes stay in file order, since their meaning depends on type and count;
    // ReadFieldValues decodes them.
    memcpy(field.value, entry + 8, 4);
  }

  if (!dir->fields[kSlotWidth].present || !dir->fields[kSlotLength].present) return kTsyeBadData;
  bool has_map = dir->fields[kSlotColorMap].present;
  // These reads may seek away, so they wait until all entries are copied. A field that is present
  // with a count of zero fails rather than taking its default.
  if (!FirstValue(in, *dir, kSlotWidth, 0, &dir->width) ||
      !FirstValue(in, *dir, kSlotLength, 0, &dir->height) ||
      !FirstValue(in, *dir, kSlotBitsPerSample, 1, &dir->bits_per_sample) ||
      !FirstValue(in, *dir, kSlotSamplesPerPixel, 1, &dir->samples_per_pixel) ||
      !FirstValue(in, *dir, kSlotCompression, kNoCompression, &dir->compression) ||
      !FirstValue(in, *dir, kSlotFillOrder, 1, &dir->fill_order) ||
      !FirstValue(in, *dir, kSlotPredictor, 1, &dir->predictor) ||
      !FirstValue(in, *dir, kSlotRowsPerStrip, 0xFFFFFFFFu, &dir->rows_per_strip) ||
      !FirstValue(in, *dir, kSlotT4Options, 0, &dir->t4_options) ||
      !FirstValue(in, *dir, kSlotT6Options, 0, &dir->t6_options) ||
      !FirstValue(in, *dir, kSlotTileWidth, 0, &dir->tile_width) ||
      !FirstValue(in, *dir, kSlotTileLength, 0, &dir->tile_length))
    return Failure(*in);
  dir->tiled = dir->fields[kSlotTileOffsets].present;
  // Without the (required) tag, a colour map means a palette picture; otherwise bilevel
  // pictures take the old default, white is zero, and deeper ones black is zero.
  uint32_t photometric_default = has_map                     ? kPalette
                                 : dir->bits_per_sample == 1 ? kWhiteIsZero
                                                             : kBlackIsZero;
  if (!FirstValue(in, *dir, kSlotPhotometric, photometric_default, &dir->photometric))
    return Failure(*in);

  if (dir->width == 0 || dir->height == 0) return kTsyeBadData;
  if (dir->bits_per_sample < 1 || dir->bits_per_sample > 32) return kTsyeBadData;
  if (dir->samples_per_pixel < 1 || dir->samples_per_pixel > 8) return kTsyeBadData;
  // An absent tag arrives as 0xFFFFFFFF and becomes one strip of the full height. Zero passes
  // through and is refused by LayOut.
  if (dir->rows_per_strip > dir->height) dir->rows_per_strip = dir->height;

  // Other pictures keep palette_entries at zero. The limit of 8 bits also bounds the palette to
  // 256 colours.
  if (dir->samples_per_pixel == 1 && dir->bits_per_sample <= 8) {
    if (dir->photometric == kPalette) {
      if (!ReadColorMap(in, dir)) return Failure(*in);
    } else if (dir->photometric == kWhiteIsZero || dir->photometric == kBlackIsZero) {
      GreyRamp(dir);
    }
  }
  return kTsyeOk;
}

}  // namespace tif
