/*
 * Reduces pictures of one index byte a pixel to at most 16 distinct colours, and turns their rows
 * into bit planes and back. MarkUsed gathers the indices, Reduce makes a colour list of them, and
 * PutIndexedPicture stores that list, sorted, in the record. PlanesOfRecord then builds a PlaneMap
 * from the record's palette, and IndicesToPlanes applies it to a row. Because sorting moves the
 * colours, the map is found by comparing colours, not by their place in the reduction. Both row
 * conversions work on eight pixels at a time in a 64-bit word.
 */
#include "drivers/common/indexed_rows.h"

#include <string.h>

#include <bit>

#include "drivers/common/bytes.h"
#include "drivers/common/record.h"
#include "drivers/format_driver.h"

namespace driver_indexed {

namespace {

// A plane-map entry: bit p of the picture's colour at bit 7 of byte p, so that a pixel's entry
// shifted right by its place in a group of 8 lands on its bit in each plane byte; a marked
// index sets bit 7 of byte 4.
constexpr uint64_t kMarked = uint64_t{0x80} << 32;

// Colour 5 (binary 101) gives 0x00800080: bit 7 of bytes 0 and 2, for planes 0 and 2.
uint64_t Spread(uint32_t colour) {
  uint64_t entry = 0;
  for (int p = 0; p < 4; ++p)
    if (colour >> p & 1) entry |= uint64_t{0x80} << (8 * p);
  return entry;
}

// The eight pixels of a plane byte as bit 0 of eight bytes in memory order, the first pixel
// (bit 7) in the first byte.
struct ByteTable {
  uint64_t entry[256];
};

constexpr ByteTable MakeSpreadBits() {
  ByteTable table = {};
  for (uint32_t b = 0; b < 256; ++b) {
    uint64_t word = 0;
    for (int k = 0; k < 8; ++k) {
      // The word is later copied to memory whole, so on a big-endian host the first pixel must sit
      // in the top byte to come out first.
      int byte = std::endian::native == std::endian::little ? k : 7 - k;
      word |= uint64_t{(b >> (7 - k)) & 1} << (8 * byte);
    }
    table.entry[b] = word;
  }
  return table;
}

constexpr ByteTable kSpreadBits = MakeSpreadBits();

// Pixel k's entry is shifted right by k, which moves its bits from bit 7 to bit 7 - k without
// leaving their byte. A mark starts at bit 39 and ends no lower than bit 32, so it never reaches a
// plane byte. The OR of all words is returned, which lets the caller test the marks once a row
// instead of once a pixel.
template <int kPlanes>
uint64_t GroupsToPlanes(const uint8_t* pixels, uint32_t groups, uint32_t plane_bytes,
                        const uint64_t* s, uint8_t* planar) {
  uint64_t seen = 0;
  for (uint32_t j = 0; j < groups; ++j, pixels += 8) {
    uint64_t w = s[pixels[0]] | s[pixels[1]] >> 1 | s[pixels[2]] >> 2 | s[pixels[3]] >> 3 |
                 s[pixels[4]] >> 4 | s[pixels[5]] >> 5 | s[pixels[6]] >> 6 | s[pixels[7]] >> 7;
    seen |= w;
    planar[j] = static_cast<uint8_t>(w);
    if constexpr (kPlanes > 1) planar[plane_bytes + j] = static_cast<uint8_t>(w >> 8);
    if constexpr (kPlanes > 2) planar[2 * plane_bytes + j] = static_cast<uint8_t>(w >> 16);
    if constexpr (kPlanes > 3) planar[3 * plane_bytes + j] = static_cast<uint8_t>(w >> 24);
  }
  return seen;
}

// Plane bytes `from` .. `plane_bytes` - 1 of kPlanes planes to their pixels' indices, eight a
// byte (the plane count fixed, so that the loop over the planes unrolls).
template <int kPlanes>
void PlaneBytesToIndices(const uint8_t* planar, uint32_t stride, uint32_t from,
                         uint32_t plane_bytes, uint8_t* indices) {
  const uint64_t* t = kSpreadBits.entry;
  for (uint32_t j = from; j < plane_bytes; ++j) {
    uint64_t word = t[planar[j]];
    // Each byte of a table word is 0 or 1, so a shift of up to 7 stays inside its byte and plane p
    // lands in bit p of all eight indices.
    for (int p = 1; p < kPlanes; ++p) word |= t[planar[p * stride + j]] << p;
    memcpy(indices + 8 * j, &word, 8);
  }
}

// PlaneBytesToIndices for 1 to 8 planes.
using PlaneTurn = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*);
constexpr PlaneTurn kPlaneTurns[8] = {
    PlaneBytesToIndices<1>, PlaneBytesToIndices<2>, PlaneBytesToIndices<3>, PlaneBytesToIndices<4>,
    PlaneBytesToIndices<5>, PlaneBytesToIndices<6>, PlaneBytesToIndices<7>, PlaneBytesToIndices<8>};

// No colours at all also gives 1, so an empty palette still counts as a one-plane picture.
int BitsFor(int colours) {
  if (colours <= 2) return 1;
  if (colours <= 4) return 2;
  if (colours <= 8) return 3;
  return 4;
}

}  // namespace

void SortByBrightness(uint8_t* palette, uint32_t count) {
  auto brightness = [](const uint8_t* c) {
    // Each product is divided on its own, so white comes to 76 + 150 + 28 = 254.
    return c[0] * 30 / 100 + c[1] * 59 / 100 + c[2] * 11 / 100;
  };
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (uint32_t i = 0; i + 1 < count; ++i) {
      uint8_t* a = palette + 3 * i;
      // The comparison must be strict: swapping equal neighbours would set `swapped` on every pass
      // and the loop would not end.
      if (brightness(a) > brightness(a + 3)) {
        uint8_t t[3] = {a[0], a[1], a[2]};
        memcpy(a, a + 3, 3);
        memcpy(a + 3, t, 3);
        swapped = true;
      }
    }
  }
}

void ClearUsed(UsedIndices* used) { memset(used->used, 0, sizeof used->used); }

void MarkUsed(UsedIndices* used, const uint8_t* pixels, uint32_t count) {
  // Eight pixels a turn: a group equal to the one before it marks nothing new, and a group of
  // one index marks it once (flat areas, and the repeats of a dither's pattern).
  constexpr uint64_t kEveryByte = 0x0101010101010101u;
  uint8_t* flags = used->used;
  uint32_t i = 0;
  uint64_t last = 0;
  if (count >= 8) {
    memcpy(&last, pixels, 8);
    // The first group is marked here because it also becomes `last`; a group equal to `last` is
    // skipped below, so `last` must hold indices that are already marked.
    for (; i < 8; ++i) flags[pixels[i]] = 1;
  }
  for (; i + 8 <= count; i += 8) {
    uint64_t group;
    memcpy(&group, pixels + i, 8);
    if (group == last) continue;
    last = group;
    // Multiplying the low byte by kEveryByte repeats it eight times: 7 gives 0x0707070707070707.
    // The test does not depend on byte order, since all bytes are equal when it holds.
    if (group == (group & 0xFF) * kEveryByte) {
      flags[group & 0xFF] = 1;
      continue;
    }
    for (uint32_t k = 0; k < 8; ++k) flags[pixels[i + k]] = 1;
  }
  for (; i < count; ++i) flags[pixels[i]] = 1;
}

void MarkFirst(UsedIndices* used, uint32_t count) {
  memset(used->used, 1, count < 256 ? count : 256);
}

void Reduce(const UsedIndices& used, const uint8_t* palette, uint32_t entries, Reduction* out) {
  *out = Reduction();
  if (entries > 256) entries = 256;
  for (uint32_t i = 0; i < entries; ++i) {
    if (!used.used[i]) continue;
    const uint8_t* colour = palette + 3 * i;
    // Several indices may hold the same colour; it is entered once, at its first used index.
    int k = 0;
    while (k < out->colours && memcmp(out->palette + 3 * k, colour, 3) != 0) ++k;
    if (k < out->colours) continue;
    // The seventeenth distinct colour ends the search: `colours` becomes 17 and `bits` 0, while
    // the palette keeps the first 16.
    if (out->colours == kMostColours) {
      out->colours = kMostColours + 1;
      out->bits = 0;
      return;
    }
    memcpy(out->palette + 3 * out->colours++, colour, 3);
  }
  out->bits = BitsFor(out->colours);
}

void ReducePalette(const uint8_t* palette, uint32_t entries, Reduction* out) {
  UsedIndices used;
  ClearUsed(&used);
  MarkFirst(&used, entries);
  Reduce(used, palette, entries, out);
}

void PutIndexedPicture(uint8_t* info, const Reduction& reduction, const uint8_t* palette,
                       uint32_t entries, uint32_t file_bits, uint32_t width, uint32_t height) {
  // Larger sides are held at 0xFFFF; Put16 alone would drop the high bits and turn 65536 into 0.
  Put16(info + kTsyeInfoWidth, width < 0xFFFF ? width : 0xFFFF);
  Put16(info + kTsyeInfoHeight, height < 0xFFFF ? height : 0xFFFF);
  uint8_t* colours = info + kTsyeInfoPalette;
  memset(colours, 0, 3 * 256);
  if (reduction.bits > 0) {
    Put16(info + kTsyeInfoBitsPerPixel, static_cast<uint32_t>(reduction.bits));
    driver_record::PutUnpackedSize(info, uint64_t{(width + 7) / 8} * uint32_t(reduction.bits),
                                   height);
    memcpy(colours, reduction.palette, 3 * static_cast<size_t>(reduction.colours));
    // Sorts all 2^bits entries, not just the colours found. Five colours need 3 planes and so 8
    // entries; the three left at zero move ahead of the brighter colours.
    SortByBrightness(colours, 1u << reduction.bits);
  } else {
    Put16(info + kTsyeInfoBitsPerPixel, file_bits);
    driver_record::PutUnpackedSize(info, (uint64_t{width} * file_bits + 7) / 8, height);
    memcpy(colours, palette, 3 * (entries < 256 ? entries : 256));
  }
}

void MapToRecord(const uint8_t* palette, uint32_t entries, const uint8_t* record_palette, int bits,
                 PlaneMap* map) {
  map->planes = bits;
  uint32_t record_entries = 1u << bits;
  for (uint32_t i = 0; i < 256; ++i) {
    // Marked first, so an index past the palette or without an equal colour in the record stays
    // marked.
    map->spread[i] = kMarked;
    if (i >= entries) continue;
    for (uint32_t k = 0; k < record_entries; ++k) {
      if (memcmp(record_palette + 3 * k, palette + 3 * i, 3) == 0) {
        map->spread[i] = Spread(k);
        // The first equal entry wins, so a colour that the record lists twice maps to the lower
        // index.
        break;
      }
    }
  }
}

int PlanesOfRecord(const uint8_t* info, const uint8_t* palette, uint32_t entries, PlaneMap* map) {
  int planes = Get16(info + kTsyeInfoBitsPerPixel);
  // Returns before the map is filled, so a caller must check for 0 before using it.
  if (planes < 1 || planes > 4) return 0;
  MapToRecord(palette, entries, info + kTsyeInfoPalette, planes, map);
  return planes;
}

void MapIdentity(uint32_t entries, int bits, PlaneMap* map) {
  map->planes = bits;
  uint32_t limit = 1u << bits;
  // An index of 2^bits or more would need a plane the picture does not have, so those are marked
  // too.
  if (entries > limit) entries = limit;
  for (uint32_t i = 0; i < 256; ++i) map->spread[i] = i < entries ? Spread(i) : kMarked;
}

bool IndicesToPlanes(const uint8_t* pixels, uint32_t width, const PlaneMap& map, uint8_t* planar) {
  const uint32_t plane_bytes = (width + 7) / 8;
  const uint32_t groups = width / 8;
  const uint64_t* s = map.spread;
  uint64_t seen;
  switch (map.planes) {
    case 1:
      seen = GroupsToPlanes<1>(pixels, groups, plane_bytes, s, planar);
      break;
    case 2:
      seen = GroupsToPlanes<2>(pixels, groups, plane_bytes, s, planar);
      break;
    case 3:
      seen = GroupsToPlanes<3>(pixels, groups, plane_bytes, s, planar);
      break;
    default:
      seen = GroupsToPlanes<4>(pixels, groups, plane_bytes, s, planar);
      break;
  }
  // The last, partial group reads just the pixels that exist. With a width of 13, plane_bytes is 2
  // and groups is 1: five pixels fill bits 7 to 3 of the second byte, and bits 2 to 0 stay clear.
  if (groups < plane_bytes) {
    uint64_t w = 0;
    for (uint32_t k = 0; k < width % 8; ++k) w |= s[pixels[8 * groups + k]] >> k;
    seen |= w;
    for (int p = 0; p < map.planes; ++p)
      planar[p * plane_bytes + groups] = static_cast<uint8_t>(w >> (8 * p));
  }
  // The marks are tested after the whole row is converted, so `planar` has been written even when
  // this is false.
  return (seen >> 32) == 0;
}

void PlanesToIndices(const uint8_t* planar, uint32_t stride, int planes, uint32_t width,
                     uint8_t* indices) {
  const uint32_t plane_bytes = (width + 7) / 8;
  const uint64_t* t = kSpreadBits.entry;
  uint32_t j = 0;
  if (planes == 4) {
    // Sixteen pixels a turn, from two bytes of each plane.
    const uint8_t *p0 = planar, *p1 = planar + stride, *p2 = p1 + stride, *p3 = p2 + stride;
    for (; j + 2 <= plane_bytes; j += 2) {
      uint64_t first = t[p0[j]] | t[p1[j]] << 1 | t[p2[j]] << 2 | t[p3[j]] << 3;
      uint64_t second = t[p0[j + 1]] | t[p1[j + 1]] << 1 | t[p2[j + 1]] << 2 | t[p3[j + 1]] << 3;
      memcpy(indices + 8 * j, &first, 8);
      memcpy(indices + 8 * j + 8, &second, 8);
    }
  }
  // Held to 1 to 8 so that the table index below stays within its eight entries.
  const int turn = planes < 1 ? 1 : planes > 8 ? 8 : planes;
  // Finishes what the four-plane loop left, one byte of each plane when plane_bytes is odd; for
  // other plane counts j is still 0 and the whole row is done here. Whole groups are written, so a
  // width of 10 fills 16 index bytes.
  kPlaneTurns[turn - 1](planar, stride, j, plane_bytes, indices);
}

}  // namespace driver_indexed
