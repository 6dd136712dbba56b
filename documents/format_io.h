// The host side of the format drivers: loading a picture file into a new picture, saving one
// through the driver of the path's extension, the palette normalisation both New and Open use,
// and the creator text every write carries.
//
// Neither load nor save shows a message: the caller turns the result code into the error box.
#pragma once

#include <cstdint>

#include "colour/palette.h"
#include "drivers/format_driver.h"

struct ImageBuffer;

// Sorts the first n = `colours` entries by brightness (R 30 / 100 + G 59 / 100 + B 11 / 100,
// each quotient truncated), darkest first, with passes of adjacent swaps; map[i] becomes the
// index of the sorted entry nearest to the unsorted entry i (map[i] = i beyond n); then the n
// entries are repeated to fill 16 and, below 16 colours, entries 12..15 become the greys 64,
// 128, 182 and 255. `colours` is 2, 4, 8 or 16.
void NormalisePalette(uint8_t palette[kPaletteBytes], int colours, uint8_t map[kPaletteEntries]);

// What a successful load gives its caller.
struct LoadedPicture {
  ImageBuffer* picture;            // the caller's to free through the image store
  uint8_t palette[kPaletteBytes];  // normalised for the picture's planes
  uint8_t map[kPaletteEntries];    // file colour index -> picture colour index
};

// Loads `path` through the driver of its extension (every other driver unloaded first): the
// information entry (any failure 1), then 10 for more than 4 bits per pixel and 4000h for a
// side beyond 32760, both before anything is allocated (13 for a zero side or depth); the
// picture (width rounded up to 8, room for 4 planes a row) filled by the read entry through a
// sink that maps the colours, shows the progress window and stops at Esc. `info` holds at
// least kTsyeInfoRecordSize bytes. 5 when no driver has the extension, 7 when memory runs out,
// otherwise the read entry's result; only a result of 0 leaves a picture in *loaded.
uint16_t LoadPictureFile(uint8_t* info, const char* path, LoadedPicture* loaded);
// The same with a given driver (its module loaded and bound).
uint16_t LoadWithDriver(const TsyeFormatDriver* driver, uint8_t* info, const char* path,
                        LoadedPicture* loaded);

// Writes `path` through the driver of its extension (every other driver unloaded first), with
// the busy pointer and the option word of the driver's capabilities. 5 when no driver has the
// extension, otherwise the write's result (see WriteReplacing).
uint16_t SavePictureFile(const char* path, uint8_t* info, TsyeRowSource source);

// The driver's write entry through SaveReplacing (documents/safe_save.h): aimed at a fresh file
// of `path`'s name beside it, which takes the place of `path` only when the driver returned 0,
// keeping the old file's mode, links and other names; a failing write (full disk, driver
// error) leaves whatever file `path` named exactly as it was and removes what the driver wrote.
uint16_t WriteReplacing(const TsyeFormatDriver* driver, const char* path, uint8_t* info,
                        TsyeRowSource source, uint16_t options);

// 200h plus the one settings field the capability bits name, tested in the order MacBinary
// (10h), IFF (40h), TIFF (20h), GIF (400h).
uint16_t WriteOptionWord(uint16_t capabilities);

// "Tessary 16 1.0e": the product, the major and minor version as digits and the revision's
// low byte as a character, with `gap` between the product and the version (the clipboard
// viewer's exports have two blanks). `out` holds kTsyeInfoCreatorSize bytes.
void BuildCreatorText(char out[kTsyeInfoCreatorSize], const char* gap = " ");

// Little-endian fields of the information record.
uint16_t InfoWord(const uint8_t* info, int offset);
uint32_t InfoLong(const uint8_t* info, int offset);
void SetInfoWord(uint8_t* info, int offset, uint16_t value);
void SetInfoLong(uint8_t* info, int offset, uint32_t value);

// True while a driver entry called by load or save is running (its module must stay loaded).
bool FormatDriverBusy();

// A colour map applied to planar rows, whole plane bytes at a time. Four planes go 128 pixels at
// a time through the map as logic on the plane bits: each output plane is the union, over the
// colours whose mapped colour has that plane's bit, of the pixels of that colour (the
// intersection of each plane or its complement). The rest of a row, and pictures of fewer
// planes, go 8 pixels at a time through tables: the planes' bits are spread into one nibble a
// pixel, each pair of nibbles goes through a table of the mapped pair's plane bits, and the
// results are gathered back into plane bytes. A map that leaves every colour of the planes in
// place copies the rows unchanged.
class RowMapper {
 public:
  RowMapper() = default;
  RowMapper(const uint8_t map[kPaletteEntries], int planes);

  // The driver's row of the planes of `plane_bytes` each rewritten through the map into `out`
  // (the same layout): every plane byte that holds one of the pixels 0..width - 1, the bits
  // past the last pixel mapped as pixels too.
  void Map(const uint8_t* row, uint8_t* out, int width, int plane_bytes) const;

 private:
  int planes_ = 0;
  bool identity_ = true;
  uint32_t pairs_[256] = {};  // two pixels' indices -> both mapped pixels' bits, a byte a plane
  // [k][j][i][lane]: all ones when bit k of the mapped colour 4j + i is set, in both 64-bit
  // lanes of a 128-bit word.
  alignas(16) uint64_t slices_[4][4][4][2] = {};
};

// The progress window of a load: the progress box of printing/progress_box.h with the file name
// as its message. Open returns false, with nothing drawn, when the window cannot be opened;
// Advance and Close are then harmless.
bool OpenProgressWindow(const char* file_name);
void AdvanceProgressWindow(uint32_t row, uint32_t height);
void CloseProgressWindow();
