// Pictures of one byte a pixel (8-bit palette or grey files, and the decoders that produce
// indices): which colours they use, the fewest planes that hold those colours, and the turn
// between index rows and the program's planar rows.
//
// A file of 8 bits a pixel that uses at most 16 colours opens as a picture of 1 to 4 planes.
// The information entry finds the colours the pixels use (a pass over them unless the palette
// alone has no more than two colours) and reports the planes and a palette of those colours; the
// read entry maps each file index to the record's entry of the same colour, and a pixel whose
// colour the record lacks is bad data, so a file changed between the two entries cannot put out
// wrong pixels.
#pragma once

#include <stdint.h>

namespace driver_indexed {

constexpr int kMostColours = 16;  // the program's pictures hold at most this many

// Which of the 256 index values the pixels take.
struct UsedIndices {
  uint8_t used[256];
};
void ClearUsed(UsedIndices* used);
void MarkUsed(UsedIndices* used, const uint8_t* pixels, uint32_t count);
// Marks indices 0 .. count - 1 (every palette entry).
void MarkFirst(UsedIndices* used, uint32_t count);

// The colours a picture uses, in the order of their first index.
struct Reduction {
  int colours = 0;  // distinct colours, counted up to kMostColours + 1
  int bits = 0;     // planes that hold them (1 to 4); 0 when there are too many
  uint8_t palette[3 * kMostColours] = {};
};
// The distinct colours among the used indices of a palette of `entries` entries. Indices at or
// beyond `entries` are left out: the read entry refuses their pixels.
void Reduce(const UsedIndices& used, const uint8_t* palette, uint32_t entries, Reduction* out);
// Reduce over every entry of the palette; the pixels need a pass (Reduce with the indices they
// use) when this does not already give one plane.
void ReducePalette(const uint8_t* palette, uint32_t entries, Reduction* out);
inline bool NeedsPixelPass(const Reduction& reduction) { return reduction.bits != 1; }

// The colours of a palette of `entries` entries that the pixels use: from the palette alone when
// it has no more than two, else from `pass`, which marks the indices the pixels take and
// returns false when it could not run (no memory), leaving the palette's own colours.
template <typename Pass>
void FindColours(const uint8_t* palette, uint32_t entries, Pass pass, Reduction* out) {
  ReducePalette(palette, entries, out);
  if (!NeedsPixelPass(*out)) return;
  UsedIndices used;
  ClearUsed(&used);
  if (pass(&used)) Reduce(used, palette, entries, out);
}

// Fills the record's width, height, bits per pixel, unpacked size and palette for a picture of
// indices stored in `file_bits` (5 to 8) bits: the reduction's planes and its colours sorted by
// brightness (with black for the entries past them) when it found few enough, else the file's
// bits and its palette of `entries` entries, for the host to refuse.
void PutIndexedPicture(uint8_t* info, const Reduction& reduction, const uint8_t* palette,
                       uint32_t entries, uint32_t file_bits, uint32_t width, uint32_t height);

// Sorts `count` palette entries darkest first, as the program's load orders a picture's palette
// (brightness R x 30 / 100 + G x 59 / 100 + B x 11 / 100, each quotient truncated; equal ones
// keep their order). A driver that maps its pixels anyway reports its palette so sorted: the
// program then finds its colour map the identity and stores the rows as they come.
void SortByBrightness(uint8_t* palette, uint32_t count);

// Index values to the bits of the program's planes, with a mark for indices no pixel may have.
struct PlaneMap {
  uint64_t spread[256];
  int planes = 0;
};
// Index i to the first of the record's 2^bits colours equal to entry i of the file's palette;
// an index whose colour is not there, or at or beyond `entries`, is marked.
void MapToRecord(const uint8_t* palette, uint32_t entries, const uint8_t* record_palette, int bits,
                 PlaneMap* map);
// The planes the record asks the read entry for (1 to 4), with `map` from the file's palette
// to the record's colours; 0 when the record asks for more (the host refuses those).
int PlanesOfRecord(const uint8_t* info, const uint8_t* palette, uint32_t entries, PlaneMap* map);
// Index i to itself for i below `entries` (at most 2^bits); the others are marked.
void MapIdentity(uint32_t entries, int bits, PlaneMap* map);

// `width` indices to map.planes planes of (width + 7) / 8 bytes, plane 0 first, pixel 0 in
// bit 7, the bits past the width cleared. False when a pixel has a marked index.
bool IndicesToPlanes(const uint8_t* pixels, uint32_t width, const PlaneMap& map, uint8_t* planar);

// `planes` (1 to 8) plane rows, `stride` bytes apart, of (width + 7) / 8 bytes (or more), to
// one index byte a pixel: plane p gives bit p. `indices` has room for whole groups of 8.
void PlanesToIndices(const uint8_t* planar, uint32_t stride, int planes, uint32_t width,
                     uint8_t* indices);

}  // namespace driver_indexed
