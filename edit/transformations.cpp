#include "edit/transformations.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Paths for SSSE3, AVX2 and AVX-512, chosen when the program starts by what the processor has.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TSYE_EDIT_X86_PATHS 1
#include <immintrin.h>
#else
#define TSYE_EDIT_X86_PATHS 0
#endif

#include "canvas/canvas.h"
#include "canvas/selection.h"
#include "canvas/transfers.h"
#include "colour/settings_dialog.h"
#include "imagestore/image_store.h"
#include "platform/cpu_features.h"
#include "platform/farheap.h"
#include "shell/program_state.h"
#include "ui/alerts.h"
#include "ui/dialog.h"
#include "ui/input.h"
#include "ui/message_table.h"

namespace {

constexpr uint16_t kErrorAllocatingMemory = 7;
constexpr int kPlanes = 4;  // capture buffers

#if TSYE_EDIT_X86_PATHS
const bool kShuffles = cpu_features::HasSsse3();
#endif

// Smudge's generator: a 32-bit xorshift whose top bit after each step is one random bit.
uint32_t g_random = 0x9E3779B9u;  // never reseeded

inline int StepRandom(uint32_t* state) {
  uint32_t x = *state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  *state = x;
  return static_cast<int>(x >> 31);
}

// The selection's picture, when a rectangular selection floats and a picture is open.
ImageBuffer* RectangularSelection() {
  if (!g_document_open || !FloatingSelectionExists() || FloatingSelectionMask()) return nullptr;
  return FloatingSelectionPicture();
}

// A scratch row of the picture's row size from the far heap, zeroed.
uint8_t* ScratchRow(const ImageBuffer* picture) {
  return static_cast<uint8_t*>(farheap::AllocateZeroed(1, picture->stride));
}

// Copies row `y` of the picture into `scratch`: a row pointer lasts only until the next row
// operation. False when the row cannot be had.
bool ReadRow(ImageBuffer* picture, int y, uint8_t* scratch) {
  const uint8_t* row = RowAddress(picture, y);
  if (!row) return false;
  std::memcpy(scratch, row, picture->stride);
  return true;
}

// Plane bits as 64-bit words: pixel 0 of eight bytes in the word's bit 63.
inline uint64_t LoadWord(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}
inline void StoreWord(uint8_t* bytes, uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  std::memcpy(bytes, &word, sizeof word);
}
inline uint64_t ShiftLeft(uint64_t word, int bits) { return bits >= 64 ? 0 : word << bits; }
inline uint64_t ShiftRight(uint64_t word, int bits) { return bits >= 64 ? 0 : word >> bits; }

// Entry v is the byte v with its eight bits in the opposite order.
constexpr std::array<uint8_t, 256> kMirroredByte = [] {
  std::array<uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) {
    int mirrored = 0;
    for (int bit = 0; bit < 8; ++bit) mirrored |= ((v >> bit) & 1) << (7 - bit);
    table[v] = static_cast<uint8_t>(mirrored);
  }
  return table;
}();

#if TSYE_EDIT_X86_PATHS
// The sixteen bytes from `at` in the opposite order, each with its bits in the opposite order.
__attribute__((target("ssse3"))) inline __m128i MirroredBytes(const uint8_t* at) {
  const __m128i backwards = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  // Nibble n with its four bits in the opposite order, in the high and in the low half.
  const __m128i high = _mm_setr_epi8(0x00, static_cast<char>(0x80), 0x40, static_cast<char>(0xC0),
                                     0x20, static_cast<char>(0xA0), 0x60, static_cast<char>(0xE0),
                                     0x10, static_cast<char>(0x90), 0x50, static_cast<char>(0xD0),
                                     0x30, static_cast<char>(0xB0), 0x70, static_cast<char>(0xF0));
  const __m128i low =
      _mm_setr_epi8(0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i bytes =
      _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), backwards);
  return _mm_or_si128(_mm_shuffle_epi8(high, _mm_and_si128(bytes, nibble)),
                      _mm_shuffle_epi8(low, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble)));
}

// MirrorPlaneRow sixteen bytes a step, for rows of at least sixteen bytes: byte j of the result
// is byte bytes - 1 - j mirrored, shifted up by the unused bits with the top bits of the next
// (0 past the end). The last step overlaps the one before, ending at the row's end.
__attribute__((target("ssse3"))) void MirrorPlaneRowShuffled(const uint8_t* in, uint8_t* out,
                                                             int bytes, int shift) {
  const __m128i count = _mm_cvtsi32_si128(shift), rest = _mm_cvtsi32_si128(8 - shift);
  const __m128i kept = _mm_set1_epi8(static_cast<char>(0xFF << shift));
  const __m128i below = _mm_set1_epi8(static_cast<char>(0xFF >> (8 - shift)));
  for (int j = 0;; j += 16) {
    const bool last = j + 16 >= bytes;
    if (last) j = bytes - 16;
    __m128i mirrored = MirroredBytes(in + bytes - 16 - j);
    if (shift) {
      const __m128i next = last ? _mm_srli_si128(mirrored, 1) : MirroredBytes(in + bytes - 17 - j);
      mirrored = _mm_or_si128(_mm_and_si128(_mm_sll_epi16(mirrored, count), kept),
                              _mm_and_si128(_mm_srl_epi16(next, rest), below));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), mirrored);
    if (last) return;
  }
}
#endif

// Writes into `out` the `bytes` bytes of one plane row `in`, `width` pixels, mirrored: pixel
// width - 1 - x of `out` is pixel x of `in`; the bits past `width` are 0.
void MirrorPlaneRow(const uint8_t* in, uint8_t* out, int bytes, int width) {
  const int shift = 8 * bytes - width;  // 0..7 unused bits at the end of the last byte
#if TSYE_EDIT_X86_PATHS
  if (kShuffles && bytes >= 16) return MirrorPlaneRowShuffled(in, out, bytes, shift);
#endif
  int j = 0;
  // Eight bytes at a time: the word that ends at in[bytes - 1 - j] with all 64 bits in the
  // opposite order, shifted up, and the top bits of the byte before it below.
  for (; bytes - 9 - j >= 0; j += 8) {
    uint64_t word = __builtin_bswap64(LoadWord(in + bytes - 8 - j));
    word = ((word >> 1) & 0x5555555555555555ull) | ((word & 0x5555555555555555ull) << 1);
    word = ((word >> 2) & 0x3333333333333333ull) | ((word & 0x3333333333333333ull) << 2);
    word = ((word >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((word & 0x0F0F0F0F0F0F0F0Full) << 4);
    const uint64_t below = shift ? kMirroredByte[in[bytes - 9 - j]] >> (8 - shift) : 0;
    StoreWord(out + j, (word << shift) | below);
  }
  for (; j < bytes; ++j) {
    const int high = kMirroredByte[in[bytes - 1 - j]];
    const int low = shift && j + 1 < bytes ? kMirroredByte[in[bytes - 2 - j]] : 0;
    out[j] = static_cast<uint8_t>((high << shift) | (low >> (8 - shift)));
  }
}

// The bits of the last byte of a plane row `width` pixels wide that hold pixels.
inline uint8_t LastByteMask(int width) {
  return static_cast<uint8_t>(0xFF00u >> (((width - 1) & 7) + 1));
}

// Transposes an 8 x 8 bit block held as eight bytes from the most significant: bit 7 - j of
// byte i of the result is bit 7 - i of byte j.
inline uint64_t Transpose8(uint64_t x) {
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x ^= t ^ (t << 28);
  return x;
}

// Smudge's bits for 64 pixels at once: 128 steps of the generator are linear in its state,
// so their bits and the state after them are XORs of one table entry per state byte.
struct RandomBlock {
  uint64_t column_bits;  // the first bit of each pixel, pixel 0 in bit 63
  uint64_t row_bits;     // the second bit of each pixel
  uint32_t state;        // the state after the 128 steps
};
constexpr int kBlockPixels = 64;

struct RandomBlockTable {
  RandomBlock entries[4][256];
  // The state after four blocks (512 steps), likewise one entry per state byte: the states
  // of a row's blocks hang on a chain of these jumps rather than on one long chain of blocks.
  uint32_t jumps[4][256];
  RandomBlockTable() {
    RandomBlock basis[32];
    for (int bit = 0; bit < 32; ++bit) {
      uint32_t state = 1u << bit;
      RandomBlock block{0, 0, 0};
      for (int pixel = 0; pixel < kBlockPixels; ++pixel) {
        block.column_bits |= static_cast<uint64_t>(StepRandom(&state)) << (63 - pixel);
        block.row_bits |= static_cast<uint64_t>(StepRandom(&state)) << (63 - pixel);
      }
      block.state = state;
      basis[bit] = block;
    }
    for (int byte = 0; byte < 4; ++byte) {
      for (int value = 0; value < 256; ++value) {
        RandomBlock sum{0, 0, 0};
        for (int bit = 0; bit < 8; ++bit) {
          if (!((value >> bit) & 1)) continue;
          const RandomBlock& part = basis[8 * byte + bit];
          sum.column_bits ^= part.column_bits;
          sum.row_bits ^= part.row_bits;
          sum.state ^= part.state;
        }
        entries[byte][value] = sum;
      }
    }
    for (int byte = 0; byte < 4; ++byte) {
      for (int value = 0; value < 256; ++value) {
        uint32_t state = static_cast<uint32_t>(value) << (8 * byte);
        for (int block = 0; block < 4; ++block) state = Next(state).state;
        jumps[byte][value] = state;
      }
    }
  }
  RandomBlock Next(uint32_t state) const {
    RandomBlock block{0, 0, 0};
    for (int byte = 0; byte < 4; ++byte) {
      const RandomBlock& part = entries[byte][(state >> (8 * byte)) & 0xFF];
      block.column_bits ^= part.column_bits;
      block.row_bits ^= part.row_bits;
      block.state ^= part.state;
    }
    return block;
  }
  uint32_t Jump(uint32_t state) const {
    return jumps[0][state & 0xFF] ^ jumps[1][(state >> 8) & 0xFF] ^ jumps[2][(state >> 16) & 0xFF] ^
           jumps[3][state >> 24];
  }
};

// The generator's bits in pixel order, a row of pixels at a time, drawn ahead in runs of
// blocks (whose work overlaps, the state hanging on a chain of jumps); Finish leaves the
// generator exactly where drawing the bits one by one would have left it.
class RandomRows {
 public:
  RandomRows() = default;
  ~RandomRows() { farheap::Free(blocks_); }
  RandomRows(const RandomRows&) = delete;
  RandomRows& operator=(const RandomRows&) = delete;

  // For rows of up to `width` pixels; false without the memory.
  bool Start(uint32_t state, int width) {
    state_ = state;
    capacity_ = width / kBlockPixels + 2 + kRunBlocks;
    blocks_ = static_cast<Block*>(
        farheap::AllocateZeroed(static_cast<uint32_t>(capacity_) + 1, sizeof(Block)));
    return blocks_ != nullptr;
  }

  // Hands the next `width` pixels' bits to `take(k, column_bits, row_bits)` for each word k of
  // (width + 63) / 64, pixel 64 k in bit 63; 0 past the width.
  template <typename Take>
  void Row(int width, Take take) {
    if (position_ + width > kBlockPixels * count_) Refill();
    const Block* blocks = blocks_ + position_ / kBlockPixels;
    const int shift = position_ % kBlockPixels;
    const int words = (width + 63) / 64;
    const uint64_t keep = ~ShiftRight(~0ull, width - 64 * (words - 1));
    const auto last = [&](uint64_t column_bits, uint64_t row_bits) {
      take(words - 1, column_bits & keep, row_bits & keep);
    };
    if (shift == 0) {
      for (int k = 0; k + 1 < words; ++k) take(k, blocks[k].column_bits, blocks[k].row_bits);
      last(blocks[words - 1].column_bits, blocks[words - 1].row_bits);
    } else {
      const int back = 64 - shift;
      for (int k = 0; k + 1 < words; ++k) {
        const Block& here = blocks[k];
        const Block& next = blocks[k + 1];
        take(k, (here.column_bits << shift) | (next.column_bits >> back),
             (here.row_bits << shift) | (next.row_bits >> back));
      }
      const Block& here = blocks[words - 1];
      const Block& next = blocks[words];
      last((here.column_bits << shift) | (next.column_bits >> back),
           (here.row_bits << shift) | (next.row_bits >> back));
    }
    position_ += width;
  }
  uint32_t Finish() const {
    const int block = position_ / kBlockPixels;
    if (block == count_) return state_;
    uint32_t state = blocks_[block].start;
    for (int step = 0; step < 2 * (position_ % kBlockPixels); ++step) StepRandom(&state);
    return state;
  }

 private:
  static constexpr int kRunBlocks = 64;
  struct Block {
    uint64_t column_bits, row_bits;
    uint32_t start;  // the state before the block
  };

  // Keeps the blocks not yet used up and draws the rest of the room; the block after the
  // last stays 0.
  void Refill() {
    static const RandomBlockTable table;
    const int first = position_ / kBlockPixels;
    std::memmove(blocks_, blocks_ + first, static_cast<size_t>(count_ - first) * sizeof(Block));
    count_ -= first;
    position_ -= kBlockPixels * first;
    // Each group of four from the jump before; only the blocks after the last whole group
    // hang on the blocks before them.
    const auto draw = [&](int k, uint32_t state) {
      const RandomBlock block = table.Next(state);
      blocks_[k] = {block.column_bits, block.row_bits, state};
      return block.state;
    };
    uint32_t group = state_;
    int i = count_;
    for (; i + 4 <= capacity_; i += 4) {
      const uint32_t next_group = table.Jump(group);
      draw(i + 3, draw(i + 2, draw(i + 1, draw(i, group))));
      group = next_group;
    }
    for (; i < capacity_; ++i) group = draw(i, group);
    state_ = group;
    count_ = capacity_;
  }

  uint32_t state_ = 0;  // before block count_
  Block* blocks_ = nullptr;
  int capacity_ = 0;
  int count_ = 0;     // blocks drawn
  int position_ = 0;  // the next pixel, counted from block 0
};

// Runs `change(row, y)` on every row in place.
template <typename Change>
bool ChangeRows(ImageBuffer* picture, Change change) {
  uint8_t* row = ScratchRow(picture);
  if (!row) {
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  SetBusyPointer();
  for (int y = 0; y < picture->height; ++y) {
    if (!ReadRow(picture, y, row)) continue;
    change(row, y);
    WriteRow(picture, row, y);
  }
  farheap::Free(row);
  SetArrowPointer();
  RedisplayFloatingSelection();
  return true;
}

// The top-left corner of a new width x height result: moved left (up) when it would reach
// the drawing area's right (bottom) edge. False ("Area too large" shown) when it then does not
// fit inside; a result on the area's left or top edge does, so that a selection just pasted
// into the area's corner can be turned and scaled where it floats.
bool Place(int width, int height, Point* place) {
  const Rect area = CanvasDrawingArea();
  const Rect rect = FloatingSelectionRect();
  int left = rect.left, top = rect.top;
  if (static_cast<uint16_t>(left + width) >= static_cast<uint16_t>(area.right)) {
    left = area.right - 1 - width;
  }
  if (static_cast<uint16_t>(top + height) >= static_cast<uint16_t>(area.bottom)) {
    top = area.bottom - 1 - height;
  }
  if (left < area.left || top < area.top) {
    ShowMessage(MessageText(kMsgAreaTooLarge));
    return false;
  }
  *place = {static_cast<int16_t>(left), static_cast<int16_t>(top)};
  return true;
}

// The old selection's place shows what was under it again; the new picture floats at `place`.
// Without memory for its save-under it stays on the screen there instead, as a dragged
// selection does, since the old selection's pixels are gone by then.
void FinishResize(ImageBuffer* result, Point place) {
  LiftFloatingSelection();
  if (!MakeFloatingSelection(result, place.x, place.y, place.x + result->width - 1,
                             place.y + result->height - 1)) {
    StampPicture(result, place.x, place.y);
    FreePicture(result);
    ShowError(kErrorAllocatingMemory);
    return;
  }
  RedisplayFloatingSelection();
}

// Rows held in memory at once: as many as the far heap gives up to `rows`, a multiple of
// `unit` (itself a divisor of `rows`) and at least `unit`, with `spare` bytes after them.
struct Band {
  uint8_t* rows = nullptr;
  int count = 0;
  ~Band() { farheap::Free(rows); }
};
bool AllocateBand(int rows, int row_bytes, int unit, int spare, Band* band) {
  for (int count = rows; count >= unit; count = count / 2 / unit * unit) {
    band->rows = static_cast<uint8_t*>(
        farheap::Allocate(static_cast<uint32_t>(count) * static_cast<uint32_t>(row_bytes) + spare));
    if (band->rows) {
      band->count = count;
      return true;
    }
    if (count == unit) break;
  }
  return false;
}

bool RotateQuarter(bool clockwise) {
  ImageBuffer* source = RectangularSelection();
  if (!source) return false;
  ImageBuffer* result = AllocateCaptureBuffer(static_cast<uint16_t>(source->height),
                                              static_cast<uint16_t>(source->width));
  if (!result) {
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  Point place;
  if (!Place(result->width, result->height, &place)) {
    FreePicture(result);
    return false;
  }
  SetBusyPointer();
  const bool computed = QuarterTurn(source, result, clockwise);
  SetArrowPointer();
  if (!computed) {
    FreePicture(result);
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  FinishResize(result, place);
  return true;
}

// The "Set scale factor" dialog: false on Cancel or a bad value.
uint16_t FactorFilter(uint16_t key) { return (key >= '0' && key <= '9') || key == '.' ? key : 0; }

bool AskScaleFactors(double* horizontal, double* vertical) {
  Window window;
  const Rect inner = {56, 48, 288, 180};
  if (!OpenWindow(&window, inner, kDialogStyle)) {
    Beep();
    return false;
  }
  const auto at_x = [&](int x) { return static_cast<int16_t>(inner.left + x); };
  const auto at_y = [&](int y) { return static_cast<int16_t>(inner.top + y); };
  ButtonControl buttons[2];
  const uint16_t slots[] = {kMsgOk, kMsgCancel};
  AddButtonRow(&window, buttons, slots, 2, at_x(8), static_cast<int16_t>(inner.bottom - 23));
  StaticTextControl title, horizontal_label, vertical_label;
  AddStaticText(&window, &title, at_x(8), at_y(10), MessageText(kMsgSetScaleFactor), kEnabled);
  DrawSunkenFrame(at_x(8), at_y(28), static_cast<int16_t>(inner.right - 8), at_y(96));
  constexpr int kFieldBytes = 8;  // 7 characters
  char texts[2][kFieldBytes];
  double factors[2] = {1.0, 1.0};
  EditFieldControl fields[2];
  for (int i = 0; i < 2; ++i) {
    std::snprintf(texts[i], kFieldBytes, "%3.1f", factors[i]);
    AddEditField(&window, &fields[i], at_x(16), at_y(40 + 20 * i), kFieldBytes, texts[i],
                 FactorFilter, kEnabled);
  }
  AddStaticText(&window, &horizontal_label, at_x(80), at_y(40), MessageText(kMsgHorizontal),
                kEnabled);
  AddStaticText(&window, &vertical_label, at_x(80), at_y(60), MessageText(kMsgVertical), kEnabled);
  CheckBoxControl anamorphic;
  AddCheckBox(&window, &anamorphic, at_x(16), at_y(80), MessageText(kMsgAnamorphic), 0, kEnabled);
  const auto show = [&](int i) {
    std::snprintf(texts[i], kFieldBytes, "%3.1f", factors[i]);
    const auto length = static_cast<int16_t>(std::strlen(texts[i]));
    if (fields[i].cursor > length) fields[i].cursor = length;
    DrawEditField(&fields[i]);
  };
  bool ok = false;
  for (;;) {
    DialogKeys(&window);
    Point point;
    if (PollMouse(&point) == 0) continue;
    const uint16_t flags = HitTest(point, &window);
    if (flags & kHitButton) {
      const Control* pressed = PressButton(FindButton(&window, point));
      if (pressed == &buttons[0].header || pressed == &buttons[1].header) {
        ok = pressed == &buttons[0].header;
        break;
      }
    } else if (flags & kHitCheckBox) {
      auto* box = As<CheckBoxControl>(FindCheckBox(&window, point));
      if (box) {
        PressCheckBox(box);
        box->checked = box->checked ? 0 : 0xFF;
        DrawCheckBox(box);
      }
    } else if (flags & kHitEditField) {
      auto* field = As<EditFieldControl>(FindEditField(&window, point));
      if (field && ActivateEditField(field)) {
        if (!anamorphic.checked) {
          const double value = std::atof(field->text);
          factors[0] = factors[1] = value;
          show(0);
          show(1);
        }
        DrawEditField(field);
      }
    } else {
      Beep();
    }
  }
  CloseWindow(&window);
  if (!ok) return false;
  for (int i = 0; i < 2; ++i) {
    factors[i] = std::atof(texts[i]);
    if (factors[i] < 0.1 || factors[i] > 10.0) {
      ShowMessage(MessageText(kMsgBadValue));
      factors[i] = 1.0;
      ok = false;
    }
  }
  *horizontal = factors[0];
  *vertical = factors[1];
  return ok;
}

}  // namespace

namespace {

// A strip of result rows: eight for each of up to kStripColumnBytes bytes of source columns.
constexpr int kStripColumnBytes = 16;

// Where a quarter turn takes its bits: `rows` rows of the band, `source_stride` apart, holding
// the source's planes; each plane's bytes `source_bytes` long. The result strip's rows are
// `strip_stride` apart with the planes `result_bytes` long, and byte `first_byte` of a plane
// row is where the band's first row lands.
struct TurnBlocks {
  const uint8_t* band;  // the first row
  ptrdiff_t row_step;   // from one row to the next
  int source_bytes;
  uint8_t* strip;
  size_t strip_stride;
  int result_bytes;
  int first_byte;
  int groups;          // of eight rows
  int readable_bytes;  // of a row, from its start, that a tile may read

  // Every block of the columns [first_column, end_column) of one plane.
  void Columns(int plane, int first_column, int end_column) const {
    int done = 0;
#if defined(__SSE2__)
    // Whole tiles; their columns past the source's bytes land in rows not written.
    if (plane * source_bytes + first_column + kStripColumnBytes <= readable_bytes) {
      for (; done + 8 <= groups; done += 8) Tile(plane, first_column, done);
    }
#endif
    Scalar(plane, first_column, end_column, done);
  }

  // The blocks of columns [first_column, end_column) from group `first_group` on of one
  // plane, one 8 x 8 bit block at a time.
  void Scalar(int plane, int first_column, int end_column, int first_group) const {
    for (int column = first_column; column < end_column; ++column) {
      const uint8_t* in = band + plane * source_bytes + column;
      uint8_t* out =
          strip + (8 * (column - first_column)) * strip_stride + plane * result_bytes + first_byte;
      for (int group = first_group; group < groups; ++group) {
        const uint8_t* block = in + 8 * group * row_step;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | block[i * row_step];
        bits = Transpose8(bits);
        for (int m = 0; m < 8; ++m) {
          out[m * strip_stride + group] = static_cast<uint8_t>(bits >> (56 - 8 * m));
        }
      }
    }
  }

#if defined(__SSE2__)
  // 64 rows (eight groups from `group`) by sixteen column bytes from `column`: each group's
  // eight rows bit-transposed in every byte column at once, then the eight groups' bytes of
  // each result row gathered into one word.
  void Tile(int plane, int column, int group) const {
    const uint8_t* in = band + plane * source_bytes + column + 8 * group * row_step;
    const __m128i nibbles = _mm_set1_epi8(0x0F), pairs = _mm_set1_epi8(0x33),
                  singles = _mm_set1_epi8(0x55);
    __m128i t[8][8];  // [group][m]: byte c is result row 8 c + m's byte of the group
#pragma GCC unroll 8
    for (int g = 0; g < 8; ++g) {
      __m128i* x = t[g];
#pragma GCC unroll 8
      for (int i = 0; i < 8; ++i) {
        x[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (8 * g + i) * row_step));
      }
      // Swaps bit blocks between rows i and i + s: the 4 x 4, then 2 x 2, then single bits.
      const auto swap = [x](int i, int s, __m128i mask) {
        const __m128i d = _mm_and_si128(_mm_xor_si128(x[i], _mm_srli_epi16(x[i + s], s)), mask);
        x[i] = _mm_xor_si128(x[i], d);
        x[i + s] = _mm_xor_si128(x[i + s], _mm_slli_epi16(d, s));
      };
#pragma GCC unroll 8
      for (int i = 0; i < 4; ++i) swap(i, 4, nibbles);
      swap(0, 2, pairs), swap(1, 2, pairs), swap(4, 2, pairs), swap(5, 2, pairs);
      swap(0, 1, singles), swap(2, 1, singles), swap(4, 1, singles), swap(6, 1, singles);
    }
    uint8_t* out = strip + plane * result_bytes + first_byte + group;
#pragma GCC unroll 8
    for (int m = 0; m < 8; ++m) {
      // Bytes [g][c] to [c][g]: eight groups by sixteen columns.
      __m128i a[8], b[8];
#pragma GCC unroll 8
      for (int k = 0; k < 4; ++k) {
        a[k] = _mm_unpacklo_epi8(t[2 * k][m], t[2 * k + 1][m]);      // columns 0..7
        a[4 + k] = _mm_unpackhi_epi8(t[2 * k][m], t[2 * k + 1][m]);  // columns 8..15
      }
#pragma GCC unroll 8
      for (int half = 0; half < 2; ++half) {
        const __m128i* p = a + 4 * half;
        b[4 * half] = _mm_unpacklo_epi16(p[0], p[1]);      // groups 0..3, 4 columns
        b[4 * half + 1] = _mm_unpackhi_epi16(p[0], p[1]);  // groups 0..3, next 4
        b[4 * half + 2] = _mm_unpacklo_epi16(p[2], p[3]);  // groups 4..7
        b[4 * half + 3] = _mm_unpackhi_epi16(p[2], p[3]);
      }
#pragma GCC unroll 8
      for (int half = 0; half < 2; ++half) {
#pragma GCC unroll 8
        for (int q = 0; q < 2; ++q) {
          const int c = 8 * half + 4 * q;
          const __m128i low = _mm_unpacklo_epi32(b[4 * half + q], b[4 * half + 2 + q]);
          const __m128i high = _mm_unpackhi_epi32(b[4 * half + q], b[4 * half + 2 + q]);
          const auto store = [&](int column_at, __m128i words) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (8 * column_at + m) * strip_stride),
                             words);
          };
          store(c, low);
          store(c + 1, _mm_unpackhi_epi64(low, low));
          store(c + 2, high);
          store(c + 3, _mm_unpackhi_epi64(high, high));
        }
      }
    }
  }
#endif
};

}  // namespace

bool QuarterTurn(ImageBuffer* source, ImageBuffer* result, bool clockwise) {
  const int w = source->width, h = source->height;
  if (result->width != h || result->height != w) return false;
  const int source_bytes = source->bytes_per_plane_row, result_bytes = result->bytes_per_plane_row;
  const size_t source_stride = source->stride, result_stride = result->stride;
  // Source rows are taken in the order of the result's columns (bottom to top when turning
  // clockwise), padded with zero rows to whole bytes of the result's rows. Eight of them
  // across one byte of a plane are an 8 x 8 bit block, whose transpose is one byte in each of
  // eight result rows: a strip of result rows is built whole from a band of source rows and
  // written once per band (with every source row in one band, once).
  const int padded_rows = 8 * result_bytes;
  const uint32_t strip_rows = 8 * kStripColumnBytes;
  // Rows of conventional memory lying one after the other are read where they are (they stay
  // put while the picture lives); only a last group of fewer than eight is copied.
  const uint8_t* top = RowInPlace(source, 0);
  const bool in_place =
      top && RowInPlace(source, h - 1) == top + static_cast<size_t>(h - 1) * source_stride;
  const int view_groups = in_place ? h / 8 : 0;
  const auto step = static_cast<ptrdiff_t>(source_stride);
  // Zeroed once: every plane byte of a strip row is built before it is written, and the
  // bytes past the planes stay 0.
  auto* strip = static_cast<uint8_t*>(farheap::AllocateZeroed(strip_rows, result->stride));
  Band band;
  // 16 spare bytes after the band: a tile may read past the last plane's bytes.
  if (!strip || (8 * view_groups < padded_rows &&
                 !AllocateBand(padded_rows - 8 * view_groups, source->stride, 8, 16, &band))) {
    farheap::Free(strip);
    return false;
  }
  const auto result_row = [&](int x) { return clockwise ? x : w - 1 - x; };
  bool first_pass = true;
  for (int first = 8 * view_groups; first_pass || first < padded_rows; first_pass = false) {
    const int rows = band.count < padded_rows - first ? band.count : padded_rows - first;
    for (int k = 0; k < rows; ++k) {
      const int y = clockwise ? h - 1 - (first + k) : first + k;
      uint8_t* row = band.rows + k * source_stride;
      if (y < 0 || y >= h || !ReadRow(source, y, row)) std::memset(row, 0, source_stride);
    }
    TurnBlocks parts[2];
    int part_count = 0;
    if (first_pass && view_groups > 0) {
      parts[part_count++] = {clockwise ? top + (h - 1) * step : top,
                             clockwise ? -step : step,
                             source_bytes,
                             strip,
                             result_stride,
                             result_bytes,
                             0,
                             view_groups,
                             source->stride};
    }
    if (rows > 0) {
      parts[part_count++] = {band.rows,    step,      source_bytes, strip,  result_stride,
                             result_bytes, first / 8, rows / 8,     INT_MAX};
    }
    for (int first_column = 0; first_column < source_bytes; first_column += kStripColumnBytes) {
      const int end_column = first_column + kStripColumnBytes < source_bytes
                                 ? first_column + kStripColumnBytes
                                 : source_bytes;
      const int end_x = 8 * end_column < w ? 8 * end_column : w;
      bool readable[strip_rows];
      std::fill(readable, readable + strip_rows, true);
      if (!first_pass) {
        for (int x = 8 * first_column; x < end_x; ++x) {
          const int m = x - 8 * first_column;
          readable[m] = ReadRow(result, result_row(x), strip + m * result_stride);
        }
      }
      for (int plane = 0; plane < kPlanes; ++plane) {
        for (int i = 0; i < part_count; ++i) parts[i].Columns(plane, first_column, end_column);
      }
      for (int x = 8 * first_column; x < end_x; ++x) {
        const int m = x - 8 * first_column;
        if (readable[m]) WriteRow(result, strip + m * result_stride, result_row(x));
      }
    }
    first += rows;
  }
  farheap::Free(strip);
  return true;
}

bool HalfTurn(ImageBuffer* source, ImageBuffer* result) {
  const int w = source->width, h = source->height;
  if (result->width != w || result->height != h) return false;
  uint8_t* in = ScratchRow(source);
  uint8_t* out = in ? ScratchRow(result) : nullptr;
  if (!out) {
    farheap::Free(in);
    return false;
  }
  // Rows of conventional memory are read and written where they are; the bytes past the
  // planes are 0.
  const int bytes = source->bytes_per_plane_row;
  const size_t planes_bytes = static_cast<size_t>(kPlanes) * bytes;
  for (int y = 0; y < h; ++y) {
    const uint8_t* from = RowInPlace(source, y);
    if (!from && !ReadRow(source, y, in)) continue;
    if (!from) from = in;
    uint8_t* target = RowInPlace(result, h - 1 - y);
    if (target)
      std::memset(target + planes_bytes, 0, result->stride - planes_bytes);
    else
      target = out;
    for (int plane = 0; plane < kPlanes; ++plane) {
      MirrorPlaneRow(from + plane * bytes, target + plane * bytes, bytes, w);
    }
    if (target == out) WriteRow(result, out, h - 1 - y);
  }
  farheap::Free(in);
  farheap::Free(out);
  return true;
}

bool MirrorRows(ImageBuffer* picture) {
  uint8_t* row = ScratchRow(picture);
  uint8_t* mirrored = row ? ScratchRow(picture) : nullptr;
  if (!mirrored) {
    farheap::Free(row);
    return false;
  }
  // The bits past the last pixel stay as they were.
  const int w = picture->width, bytes = picture->bytes_per_plane_row;
  const uint8_t keep = static_cast<uint8_t>(~LastByteMask(w));
  for (int y = 0; y < picture->height; ++y) {
    if (!ReadRow(picture, y, row)) continue;
    for (int plane = 0; plane < kPlanes; ++plane) {
      uint8_t* bits = row + plane * bytes;
      MirrorPlaneRow(bits, mirrored, bytes, w);
      mirrored[bytes - 1] = static_cast<uint8_t>(mirrored[bytes - 1] | (bits[bytes - 1] & keep));
      std::memcpy(bits, mirrored, bytes);
    }
    WriteRow(picture, row, y);
  }
  farheap::Free(row);
  farheap::Free(mirrored);
  return true;
}

bool InvertSelection() {
  ImageBuffer* picture = RectangularSelection();
  if (!picture) return false;
  // Every pixel becomes 15 - value: all four plane bits complemented.
  const int bytes = kPlanes * picture->bytes_per_plane_row;
  return ChangeRows(picture, [&](uint8_t* row, int) {
    for (int i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
  });
}

bool FlipSelectionHorizontally() {
  ImageBuffer* picture = RectangularSelection();
  if (!picture) return false;
  SetBusyPointer();
  const bool done = MirrorRows(picture);
  SetArrowPointer();
  if (!done) {
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  RedisplayFloatingSelection();
  return true;
}

bool FlipSelectionVertically() {
  ImageBuffer* picture = RectangularSelection();
  if (!picture) return false;
  uint8_t* top = ScratchRow(picture);
  uint8_t* bottom = top ? ScratchRow(picture) : nullptr;
  if (!bottom) {
    farheap::Free(top);
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  SetBusyPointer();
  const int h = picture->height;
  for (int r = 0; r < h / 2; ++r) {
    if (!ReadRow(picture, r, top) || !ReadRow(picture, h - 1 - r, bottom)) continue;
    WriteRow(picture, bottom, r);
    WriteRow(picture, top, h - 1 - r);
  }
  farheap::Free(top);
  farheap::Free(bottom);
  SetArrowPointer();
  RedisplayFloatingSelection();
  return true;
}

namespace {

// A command whose result has the selection's size: `compute` fills a new picture from the
// selection's, which it then replaces, shown at once.
bool ReplaceBySameSize(bool (*compute)(ImageBuffer* source, ImageBuffer* result)) {
  ImageBuffer* source = RectangularSelection();
  if (!source) return false;
  ImageBuffer* result = AllocateCaptureBuffer(source->width, source->height);
  SetBusyPointer();
  const bool done = result && compute(source, result);
  SetArrowPointer();
  if (!done) {
    FreePicture(result);
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  ReplaceFloatingSelectionPicture(result);
  RedisplayFloatingSelection();
  return true;
}

}  // namespace

bool RotateSelection90() { return RotateQuarter(false); }
bool RotateSelection270() { return RotateQuarter(true); }

bool RotateSelection180() { return ReplaceBySameSize(HalfTurn); }

uint32_t SmudgeGeneratorState() { return g_random; }
void SetSmudgeGeneratorState(uint32_t state) { g_random = state; }
int NextSmudgeBit() { return StepRandom(&g_random); }

namespace {

// One row of Smudge, plane by plane: `current` and `above` are the source rows. The choices
// per pixel come as the generator's words (pixel order, 0 past the pixels), for the wide path,
// or as masks of stored bytes built from them (own: stays in its column, taken from above;
// moved: drawn from above; left: the pixel to the right lands here). A pixel's right neighbour
// is the next lower bit of its byte, or the top bit of the next byte. Pieces of a plane are
// done from the last down and reach up to kSmudgeReach - 1 bytes past its bytes (the masks
// are 0 there).
constexpr int kSmudgeReach = 64;

struct SmudgeRow {
  const uint8_t* current;
  const uint8_t* above;
  const uint64_t* column_words;  // the column bits, 8 words of 0 after them
  const uint64_t* row_words;     // the row bits, likewise
  const uint8_t* pixel_mask;     // the bits of the pixels as stored bytes, 0 after them
  bool first;                    // the first row: nothing comes from above
  uint8_t* own_mask;
  uint8_t* moved_mask;
  uint8_t* left_mask;
  uint8_t* target;
  int bytes;  // of a plane
  int words;
};

#if TSYE_EDIT_X86_PATHS
__attribute__((target("avx2"))) inline __m256i LoadWide(const void* at) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}

// Bit 7 - (t & 7) of byte t / 8 is pixel t's bit of `bits`, for every byte: a pixel's right
// neighbour's bit, `next` holding the next piece's.
__attribute__((target("avx2"))) inline __m256i RightNeighbours(__m256i bits, __m256i next) {
  // Each byte's next byte: bytes 1..31, then the next piece's byte 0.
  const __m256i next_bytes =
      _mm256_alignr_epi8(_mm256_permute2x128_si256(bits, next, 0x21), bits, 1);
  return _mm256_or_si256(
      _mm256_and_si256(_mm256_slli_epi16(bits, 1), _mm256_set1_epi8(static_cast<char>(0xFE))),
      _mm256_and_si256(_mm256_srli_epi16(next_bytes, 7), _mm256_set1_epi8(1)));
}

// The masks are made here, 256 pixels at a time, from the generator's words.
__attribute__((target("avx2"))) void SmudgeRowWide(const SmudgeRow& row) {
  // The words' bytes in stored order, pixel 0 first.
  const __m256i stored_order =
      _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                       15, 14, 13, 12, 11, 10, 9, 8);
  const __m256i from_above = row.first ? _mm256_setzero_si256() : _mm256_set1_epi8(-1);
  __m256i next_moved[kPlanes] = {};
  __m256i next_moves = _mm256_setzero_si256();
  for (int piece = (row.bytes + 31) / 32 - 1; piece >= 0; --piece) {
    const __m256i stays = _mm256_shuffle_epi8(LoadWide(row.column_words + 4 * piece), stored_order);
    const __m256i rows = _mm256_shuffle_epi8(LoadWide(row.row_words + 4 * piece), stored_order);
    const __m256i pixels = LoadWide(row.pixel_mask + 32 * piece);
    const __m256i up = _mm256_andnot_si256(rows, pixels);
    const __m256i moved_up = _mm256_and_si256(up, from_above);
    const __m256i own_up = _mm256_and_si256(stays, moved_up);
    // On the first row a pixel taken from above is not drawn.
    __m256i moves = _mm256_andnot_si256(stays, pixels);
    if (row.first) moves = _mm256_andnot_si256(up, moves);
    const __m256i left = RightNeighbours(moves, next_moves);
    next_moves = moves;
#pragma GCC unroll 4
    for (int plane = 0; plane < kPlanes; ++plane) {
      const size_t at = static_cast<size_t>(plane) * row.bytes + 32 * piece;
      const __m256i here = LoadWide(row.current + at);
      const __m256i change = _mm256_xor_si256(here, LoadWide(row.above + at));
      const __m256i own = _mm256_xor_si256(here, _mm256_and_si256(change, own_up));
      const __m256i moved = _mm256_xor_si256(here, _mm256_and_si256(change, moved_up));
      const __m256i arriving = RightNeighbours(moved, next_moved[plane]);
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(row.target + at),
          _mm256_xor_si256(own, _mm256_and_si256(_mm256_xor_si256(own, arriving), left)));
      next_moved[plane] = moved;
    }
  }
}

#define TSYE_AVX512 __attribute__((target("avx512f,avx512bw")))
TSYE_AVX512 inline __m512i LoadWidest(const void* at) { return _mm512_loadu_si512(at); }

// RightNeighbours for 64 bytes.
TSYE_AVX512 inline __m512i RightNeighboursWidest(__m512i bits, __m512i next) {
  // Each 16-byte lane followed by the next lane's first byte, then each byte's next byte.
  // (Masked forms with every lane set: the plain ones start from an undefined vector.)
  const __m512i next_lanes =
      _mm512_mask_alignr_epi32(bits, static_cast<__mmask16>(0xFFFF), next, bits, 4);
  const __m512i next_bytes = _mm512_alignr_epi8(next_lanes, bits, 1);
  // The bits shifted up within their byte, the next byte's top bit below: (a & b) | (~a & c).
  return _mm512_ternarylogic_epi32(_mm512_set1_epi8(static_cast<char>(0xFE)),
                                   _mm512_slli_epi16(bits, 1), _mm512_srli_epi16(next_bytes, 7),
                                   0xCA);
}

// SmudgeRowWide with 64-byte vectors; x ^ (y & z) and choices in one step each.
// ~a & b.
TSYE_AVX512 inline __m512i AndNot(__m512i a, __m512i b) {
  return _mm512_ternarylogic_epi32(a, b, b, 0x0C);
}

TSYE_AVX512 void SmudgeRowWidest(const SmudgeRow& row) {
  const __m512i stored_order = _mm512_set4_epi32(0x08090A0B, 0x0C0D0E0F, 0x00010203, 0x04050607);
  const __m512i from_above = row.first ? _mm512_setzero_si512() : _mm512_set1_epi8(-1);
  __m512i next_moved[kPlanes] = {};
  __m512i next_moves = _mm512_setzero_si512();
  for (int piece = (row.bytes + 63) / 64 - 1; piece >= 0; --piece) {
    const __m512i stays =
        _mm512_shuffle_epi8(LoadWidest(row.column_words + 8 * piece), stored_order);
    const __m512i rows = _mm512_shuffle_epi8(LoadWidest(row.row_words + 8 * piece), stored_order);
    const __m512i pixels = LoadWidest(row.pixel_mask + 64 * piece);
    const __m512i up = AndNot(rows, pixels);
    const __m512i moved_up = _mm512_and_si512(up, from_above);
    const __m512i own_up = _mm512_and_si512(stays, moved_up);
    // On the first row a pixel taken from above is not drawn.
    __m512i moves = AndNot(stays, pixels);
    if (row.first) moves = AndNot(up, moves);
    const __m512i left = RightNeighboursWidest(moves, next_moves);
    next_moves = moves;
#pragma GCC unroll 4
    for (int plane = 0; plane < kPlanes; ++plane) {
      const size_t at = static_cast<size_t>(plane) * row.bytes + 64 * piece;
      const __m512i here = LoadWidest(row.current + at);
      const __m512i change = _mm512_xor_si512(here, LoadWidest(row.above + at));
      const __m512i own = _mm512_ternarylogic_epi32(here, change, own_up, 0x78);
      const __m512i moved = _mm512_ternarylogic_epi32(here, change, moved_up, 0x78);
      const __m512i arriving = RightNeighboursWidest(moved, next_moved[plane]);
      _mm512_storeu_si512(row.target + at, _mm512_ternarylogic_epi32(left, arriving, own, 0xCA));
      next_moved[plane] = moved;
    }
  }
}
#undef TSYE_AVX512

// (The 64-byte path needs only AVX-512 Foundation and Byte and Word; the processors that have
// them without VBMI take the 32-byte path.)
const int kWidestVectorBytes = cpu_features::HasAvx512Vbmi() ? 64
                               : cpu_features::HasAvx2()     ? 32
                                                             : 16;
int g_vector_bytes = 64;
#endif

void SmudgeRowNarrow(const SmudgeRow& row) {
  // The masks first, a word at a time.
  uint64_t moves_before = 0;  // the word before's
  for (int k = 0; k < row.words; ++k) {
    const uint64_t pixels = LoadWord(row.pixel_mask + 8 * k);
    const uint64_t stays = row.column_words[k];
    const uint64_t up = ~row.row_words[k] & pixels;
    const uint64_t drawn_up = row.first ? 0 : up;
    // On the first row a pixel taken from above is not drawn.
    const uint64_t moves = ~stays & pixels & (row.first ? ~up : ~0ull);
    StoreWord(row.own_mask + 8 * k, stays & drawn_up);
    StoreWord(row.moved_mask + 8 * k, drawn_up);
    if (k > 0) StoreWord(row.left_mask + 8 * (k - 1), (moves_before << 1) | (moves >> 63));
    moves_before = moves;
  }
  StoreWord(row.left_mask + 8 * (row.words - 1), moves_before << 1);
#if defined(__SSE2__)
  const auto load = [](const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  const __m128i high_bits = _mm_set1_epi8(static_cast<char>(0xFE)), low_bit = _mm_set1_epi8(1);
  __m128i next_moved[kPlanes] = {};
  for (int piece = (row.bytes + 15) / 16 - 1; piece >= 0; --piece) {
    const __m128i own_up = load(row.own_mask + 16 * piece);
    const __m128i moved_up = load(row.moved_mask + 16 * piece);
    const __m128i left = load(row.left_mask + 16 * piece);
#pragma GCC unroll 4
    for (int plane = 0; plane < kPlanes; ++plane) {
      const size_t at = static_cast<size_t>(plane) * row.bytes + 16 * piece;
      const __m128i here = load(row.current + at);
      const __m128i change = _mm_xor_si128(here, load(row.above + at));
      const __m128i own = _mm_xor_si128(here, _mm_and_si128(change, own_up));
      const __m128i moved = _mm_xor_si128(here, _mm_and_si128(change, moved_up));
      const __m128i next_bytes =
          _mm_or_si128(_mm_srli_si128(moved, 1), _mm_slli_si128(next_moved[plane], 15));
      const __m128i arriving = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(moved, 1), high_bits),
                                            _mm_and_si128(_mm_srli_epi16(next_bytes, 7), low_bit));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row.target + at),
                       _mm_xor_si128(own, _mm_and_si128(_mm_xor_si128(own, arriving), left)));
      next_moved[plane] = moved;
    }
  }
#else
  // Eight bytes at a time in pixel order: pixel 0 of the eight in bit 63.
  uint64_t next_moved[kPlanes] = {};
  for (int k = (row.bytes + 7) / 8 - 1; k >= 0; --k) {
    const uint64_t own_up = LoadWord(row.own_mask + 8 * k);
    const uint64_t moved_up = LoadWord(row.moved_mask + 8 * k);
    const uint64_t left = LoadWord(row.left_mask + 8 * k);
    for (int plane = 0; plane < kPlanes; ++plane) {
      const size_t at = static_cast<size_t>(plane) * row.bytes + 8 * k;
      const uint64_t here = LoadWord(row.current + at);
      const uint64_t change = here ^ LoadWord(row.above + at);
      const uint64_t own = here ^ (change & own_up);
      const uint64_t moved = here ^ (change & moved_up);
      const uint64_t arriving = (moved << 1) | (next_moved[plane] >> 63);
      StoreWord(row.target + at, own ^ ((own ^ arriving) & left));
      next_moved[plane] = moved;
    }
  }
#endif
}

}  // namespace

void LimitVectorBytes(int bytes) {
#if TSYE_EDIT_X86_PATHS
  g_vector_bytes = bytes;
#else
  (void)bytes;
#endif
}

bool Smudge(ImageBuffer* source, ImageBuffer* result) {
  const int w = source->width, h = source->height;
  if (result->width != w || result->height != h) return false;
  // Per pixel x of row y the generator gives a column bit c and a row bit r: with c = 0 the
  // pixel lands one column left, with r = 0 it comes from the row above, and a pixel that would
  // land outside is not drawn. Drawn from left to right, a result pixel t ends up as pixel
  // t + 1 moved left if that one moves, else pixel t itself if it stays in its column (from
  // above or not), else the source pixel t. Those choices are masks over 64 pixels at once,
  // the same for every plane; all reads come from the unchanged source, held as the current
  // row and the one above it.
  const int words = (w + 63) / 64;
  const int bytes = source->bytes_per_plane_row;
  const size_t planes_bytes = static_cast<size_t>(kPlanes) * bytes;
  const size_t stride = source->stride;
  // What the last plane writes past its bytes is the source's bytes (the masks are 0 past the
  // pixels), what another plane writes there is written again with the next plane's first
  // piece. Rows of conventional memory are read and written where they are while the reach
  // stays inside the picture's memory; the last rows go through rows with spare bytes.
  const size_t row_bytes = stride + kSmudgeReach;
  auto* memory =
      static_cast<uint8_t*>(farheap::AllocateZeroed(3, static_cast<uint32_t>(row_bytes)));
  // The masks as stored bytes and the bits of the pixels; zero past the words.
  const uint32_t mask_bytes = 8 * static_cast<uint32_t>(words) + kSmudgeReach;
  auto* byte_masks = static_cast<uint8_t*>(farheap::AllocateZeroed(4, mask_bytes));
  // The generator's words, 8 words of 0 after each kind.
  const auto word_room = static_cast<uint32_t>(words) + 8;
  auto* random_words = static_cast<uint64_t*>(farheap::AllocateZeroed(2 * word_room, 8));
  RandomRows random;
  if (!memory || !byte_masks || !random_words || !random.Start(g_random, w)) {
    farheap::Free(memory);
    farheap::Free(byte_masks);
    farheap::Free(random_words);
    return false;
  }
  uint8_t* const spare_rows[2] = {memory, memory + row_bytes};
  uint8_t* const out = memory + 2 * row_bytes;
  uint8_t* const pixel_mask = byte_masks + 3 * mask_bytes;
  std::memset(pixel_mask, 0xFF, static_cast<size_t>(bytes));
  pixel_mask[bytes - 1] = LastByteMask(w);
  SmudgeRow row{nullptr,
                nullptr,
                random_words,
                random_words + word_room,
                pixel_mask,
                true,
                byte_masks,
                byte_masks + mask_bytes,
                byte_masks + 2 * mask_bytes,
                nullptr,
                bytes,
                words};
  uint64_t* const column_words = random_words;
  uint64_t* const row_words = random_words + word_room;
  const auto reach_inside = [&](int y) {
    return static_cast<size_t>(y) * stride + planes_bytes + kSmudgeReach <= h * stride;
  };
  void (*smudge_row)(const SmudgeRow&) = SmudgeRowNarrow;
#if TSYE_EDIT_X86_PATHS
  const int vector_bytes = std::min(kWidestVectorBytes, g_vector_bytes);
  if (vector_bytes >= 64) {
    smudge_row = SmudgeRowWidest;
  } else if (vector_bytes >= 32) {
    smudge_row = SmudgeRowWide;
  }
#endif
  const uint8_t* current = nullptr;
  int next_spare = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* above = current;
    const uint8_t* in_place = reach_inside(y) ? RowInPlace(source, y) : nullptr;
    if (in_place) {
      current = in_place;
    } else {
      uint8_t* spare = spare_rows[next_spare];
      next_spare ^= 1;
      if (!ReadRow(source, y, spare)) std::memset(spare, 0, stride);
      current = spare;
    }
    uint8_t* target = reach_inside(y) ? RowInPlace(result, y) : nullptr;
    if (!target) target = out;
    random.Row(w, [&](int k, uint64_t column_bits, uint64_t row_bits) {
      column_words[k] = column_bits;
      row_words[k] = row_bits;
    });
    row.current = current;
    row.above = above ? above : current;  // the first row takes nothing from above
    row.first = y == 0;
    row.target = target;
    smudge_row(row);
    // The bytes past the planes (fewer than 16) are the source row's.
    for (size_t i = planes_bytes; i < stride; ++i) target[i] = current[i];
    if (target == out) WriteRow(result, out, y);
  }
  g_random = random.Finish();
  farheap::Free(memory);
  farheap::Free(byte_masks);
  farheap::Free(random_words);
  return true;
}

bool SmudgeSelection() { return ReplaceBySameSize(Smudge); }

namespace {

// Row building for Scale. An integer horizontal factor k repeats each pixel k times: each
// source byte of a plane becomes k whole bytes, looked up.
constexpr int kLargestTableFactor = 16;

// Entry v: the byte v with each of its bits twice, as the two bytes stored.
constexpr std::array<std::array<uint8_t, 2>, 256> kDoubledByte = [] {
  std::array<std::array<uint8_t, 2>, 256> table{};
  for (int value = 0; value < 256; ++value) {
    int doubled = 0;
    for (int bit = 0; bit < 8; ++bit) doubled |= ((value >> bit) & 1) * (3 << (2 * bit));
    table[value] = {static_cast<uint8_t>(doubled >> 8), static_cast<uint8_t>(doubled)};
  }
  return table;
}();

#if TSYE_EDIT_X86_PATHS
// Sixteen bytes a step: each nibble looked up as its doubled byte, the high and low nibbles'
// bytes interleaved. The number of bytes done, a multiple of sixteen.
__attribute__((target("ssse3"))) int DoubleBytesShuffled(const uint8_t* in, int count,
                                                         uint8_t* out) {
  const __m128i doubled_nibble =
      _mm_setr_epi8(0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F, static_cast<char>(0xC0),
                    static_cast<char>(0xC3), static_cast<char>(0xCC), static_cast<char>(0xCF),
                    static_cast<char>(0xF0), static_cast<char>(0xF3), static_cast<char>(0xFC),
                    static_cast<char>(0xFF));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i high =
        _mm_shuffle_epi8(doubled_nibble, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
    const __m128i low = _mm_shuffle_epi8(doubled_nibble, _mm_and_si128(bytes, nibble));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(high, low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), _mm_unpackhi_epi8(high, low));
  }
  return i;
}
#endif

// Writes the 2 x `count` bytes of `count` bytes with each bit twice.
void DoubleBytes(const uint8_t* in, int count, uint8_t* out) {
  int i = 0;
#if TSYE_EDIT_X86_PATHS
  if (kShuffles) i = DoubleBytesShuffled(in, count, out);
#endif
  for (; i < count; ++i) std::memcpy(out + 2 * i, kDoubledByte[in[i]].data(), 2);
}

// A result row twice as wide as the source row, `out_bytes` per plane: all planes in one run
// when the result's plane rows are exactly twice as long, else plane by plane with the last
// source byte giving one byte.
void DoubleRow(const uint8_t* in, int in_bytes, uint8_t* out, int out_bytes, int out_width) {
  if (out_bytes == 2 * in_bytes) {
    DoubleBytes(in, kPlanes * in_bytes, out);
  } else {
    for (int plane = 0; plane < kPlanes; ++plane) {
      const uint8_t* source = in + plane * in_bytes;
      uint8_t* row = out + plane * out_bytes;
      DoubleBytes(source, in_bytes - 1, row);
      row[out_bytes - 1] = kDoubledByte[source[in_bytes - 1]][0];
    }
  }
  for (int plane = 0; plane < kPlanes; ++plane) {
    out[plane * out_bytes + out_bytes - 1] &= LastByteMask(out_width);
  }
}

struct RepeatTable {
  // Entry v holds the factor bytes of v in a slot of kLargestTableFactor bytes, zero after
  // them, so that one fixed-size copy moves it.
  explicit RepeatTable(int repeats) : factor(repeats) {
    std::memset(entries, 0, sizeof entries);
    for (int value = 0; value < 256; ++value) {
      uint8_t* bytes = entries[value];
      int bit = 0;
      for (int m = 0; m < 8; ++m) {
        const bool set = (value >> (7 - m)) & 1;
        for (int q = 0; q < repeats; ++q, ++bit) {
          if (set) bytes[bit >> 3] |= static_cast<uint8_t>(0x80 >> (bit & 7));
        }
      }
    }
  }
  void Build(const uint8_t* in, int in_bytes, uint8_t* out, int out_bytes, int out_width) const {
    switch (factor) {
      case 1:
        return Build<1>(in, in_bytes, out, out_bytes, out_width);
      case 4:
        return Build<4>(in, in_bytes, out, out_bytes, out_width);
      case 8:
        return Build<8>(in, in_bytes, out, out_bytes, out_width);
      default:
        if (factor < 8) return Build<8>(in, in_bytes, out, out_bytes, out_width);
        return Build<kLargestTableFactor>(in, in_bytes, out, out_bytes, out_width);
    }
  }
  // Copies `kCopy` bytes of each entry (at least the factor; the next entry overwrites the
  // rest) while they stay inside the plane row, then the last entries byte by byte.
  template <int kCopy>
  void Build(const uint8_t* in, int in_bytes, uint8_t* out, int out_bytes, int out_width) const {
    const int step = factor;  // held apart from the rows being written
    const int whole = out_bytes >= kCopy ? (out_bytes - kCopy) / step + 1 : 0;
    const int end = whole < in_bytes ? whole : in_bytes;
    for (int plane = 0; plane < kPlanes; ++plane) {
      const uint8_t* source = in + plane * in_bytes;
      uint8_t* row = out + plane * out_bytes;
      int i = 0, j = 0;
      for (; i < end; ++i, j += step) std::memcpy(row + j, entries[source[i]], kCopy);
      for (; i < in_bytes && j < out_bytes; ++i) {
        const uint8_t* bytes = entries[source[i]];
        for (int q = 0; q < step && j < out_bytes; ++q) row[j++] = bytes[q];
      }
      row[out_bytes - 1] &= LastByteMask(out_width);  // what the source's spare bits gave
    }
  }
  int factor;
  uint8_t entries[256][kLargestTableFactor];
};

// Any other column table: the source row spread to one byte per pixel (bit k from plane k),
// looked up by the table eight result pixels at a time, and packed back into plane bytes.
constexpr std::array<uint64_t, 256> kSpreadBits = [] {
  std::array<uint64_t, 256> table{};
  for (int value = 0; value < 256; ++value) {
    uint64_t spread = 0;
    for (int m = 0; m < 8; ++m) {
      const uint64_t bit = (value >> (7 - m)) & 1;
      spread |= bit << (8 * (std::endian::native == std::endian::little ? m : 7 - m));
    }
    table[value] = spread;
  }
  return table;
}();

// Bit 7 - m of the result is bit `plane` of byte m (in memory order) of `pixels`.
inline uint8_t PackPlane(uint64_t pixels, int plane) {
  if constexpr (std::endian::native == std::endian::big) pixels = __builtin_bswap64(pixels);
  const uint64_t bits = (pixels >> plane) & 0x0101010101010101ull;
  return static_cast<uint8_t>((bits * 0x8040201008040201ull) >> 56);
}

void BuildSpreadRow(const uint8_t* in, int in_bytes, uint8_t* pixels) {
  for (int i = 0; i < in_bytes; ++i) {
    const uint64_t spread = kSpreadBits[in[i]] | kSpreadBits[in[in_bytes + i]] << 1 |
                            kSpreadBits[in[2 * in_bytes + i]] << 2 |
                            kSpreadBits[in[3 * in_bytes + i]] << 3;
    std::memcpy(pixels + 8 * i, &spread, sizeof spread);
  }
}

void BuildPickedRow(const uint8_t* pixels, const uint16_t* columns, int out_width, int out_bytes,
                    uint8_t* out) {
  for (int j = 0; j < out_bytes; ++j) {
    uint8_t picked[8] = {};
    const int count = out_width - 8 * j < 8 ? out_width - 8 * j : 8;
    for (int m = 0; m < count; ++m) picked[m] = pixels[columns[8 * j + m]];
    uint64_t eight;
    std::memcpy(&eight, picked, sizeof eight);
    for (int plane = 0; plane < kPlanes; ++plane)
      out[plane * out_bytes + j] = PackPlane(eight, plane);
  }
}

// The k for which column i of the table is i / k for every i, or 0.
int RepeatFactor(const uint16_t* columns, int out_width, int width) {
  if (out_width % width != 0) return 0;
  const int factor = out_width / width;
  if (factor > kLargestTableFactor) return 0;
  for (int x = 0; x < width; ++x, columns += factor) {
    for (int q = 0; q < factor; ++q) {
      if (columns[q] != x) return 0;
    }
  }
  return factor;
}

}  // namespace

int Scale(ImageBuffer* source, ImageBuffer* result, double fx, double fy) {
  const int w = source->width, h = source->height;
  const int new_width = result->width, new_height = result->height;
  auto* columns = static_cast<uint16_t*>(
      farheap::Allocate(static_cast<uint32_t>(new_width) * sizeof(uint16_t)));
  if (!columns) return -1;
  uint8_t* in = ScratchRow(source);
  uint8_t* out = in ? ScratchRow(result) : nullptr;
  if (!out) {
    farheap::Free(in);
    farheap::Free(columns);
    return 0;
  }
  // Nearest neighbours: the source index of each column and row is an accumulated sum of the
  // step, truncated.
  const double step_x = 1.0 / fx, step_y = 1.0 / fy;
  double accumulator = 0.0;
  for (int i = 0; i < new_width; ++i) {
    const auto column = static_cast<int>(accumulator);
    columns[i] = static_cast<uint16_t>(column < w ? column : w - 1);
    accumulator += step_x;
  }
  const int in_bytes = source->bytes_per_plane_row, out_bytes = result->bytes_per_plane_row;
  const int factor = RepeatFactor(columns, new_width, w);
  RepeatTable* repeat = nullptr;
  uint8_t* pixels = nullptr;
  if (factor > 2) {
    repeat = static_cast<RepeatTable*>(farheap::Allocate(sizeof(RepeatTable)));
    if (repeat) new (repeat) RepeatTable(factor);
  } else if (factor == 0) {
    pixels = static_cast<uint8_t*>(farheap::Allocate(8 * static_cast<uint32_t>(in_bytes)));
  }
  if (factor != 1 && factor != 2 && !repeat && !pixels) {
    farheap::Free(in);
    farheap::Free(out);
    farheap::Free(columns);
    return 0;
  }
  const auto build = [&](const uint8_t* from, uint8_t* to) {
    if (factor == 1) {
      std::memcpy(to, from, static_cast<size_t>(kPlanes) * in_bytes);
      for (int plane = 0; plane < kPlanes; ++plane) {
        to[plane * out_bytes + out_bytes - 1] &= LastByteMask(new_width);
      }
    } else if (factor == 2) {
      DoubleRow(from, in_bytes, to, out_bytes, new_width);
    } else if (repeat) {
      repeat->Build(from, in_bytes, to, out_bytes, new_width);
    } else {
      BuildSpreadRow(from, in_bytes, pixels);
      BuildPickedRow(pixels, columns, new_width, out_bytes, to);
    }
  };
  // A result row is built once for each run of result rows taken from the same source row.
  // Rows of conventional memory are read and built where they are, the repeats copied from
  // the row built; the bytes past the planes are 0.
  const size_t planes_bytes = static_cast<size_t>(kPlanes) * out_bytes;
  const uint8_t* from = in;
  const uint8_t* built_row = nullptr;
  accumulator = 0.0;
  int loaded = -1, built = -2;
  for (int j = 0; j < new_height; ++j) {
    int source_row = static_cast<int>(accumulator);
    if (source_row >= h) source_row = h - 1;
    if (source_row != loaded) {
      if (const uint8_t* stored = RowInPlace(source, source_row)) {
        from = stored;
        loaded = source_row;
      } else if (ReadRow(source, source_row, in)) {
        from = in;
        loaded = source_row;
      }
    }
    uint8_t* target = RowInPlace(result, j);
    if (!target) target = out;
    if (loaded != built || j == 0) {
      build(from, target);
      if (target != out) std::memset(target + planes_bytes, 0, result->stride - planes_bytes);
      built = loaded;
      built_row = target;
    } else if (target != built_row) {
      std::memcpy(target, built_row, result->stride);
    }
    if (target == out) WriteRow(result, out, j);
    accumulator += step_y;
  }
  farheap::Free(repeat);
  farheap::Free(pixels);
  farheap::Free(in);
  farheap::Free(out);
  farheap::Free(columns);
  return 1;
}

bool ScaleSelection() {
  ImageBuffer* source = RectangularSelection();
  if (!source) return false;
  double fx = 1.0, fy = 1.0;
  if (!AskScaleFactors(&fx, &fy)) return false;
  const auto new_width = static_cast<int>(source->width * fx);
  const auto new_height = static_cast<int>(source->height * fy);
  // A result under two pixels wide or tall could not float (its corners would make no proper
  // rectangle), and the selection would be gone by the time that shows: refused beforehand.
  if (new_width < 2 || new_height < 2 || new_width > 0xFFFF || new_height > 0xFFFF) {
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  Point place;
  if (!Place(new_width, new_height, &place)) return false;
  ImageBuffer* result =
      AllocateCaptureBuffer(static_cast<uint16_t>(new_width), static_cast<uint16_t>(new_height));
  if (!result) {
    ShowError(kErrorAllocatingMemory);
    return false;
  }
  SetBusyPointer();
  const int scaled = Scale(source, result, fx, fy);
  SetArrowPointer();
  if (scaled <= 0) {
    // Without its scratch rows Scale ends silently.
    FreePicture(result);
    if (scaled < 0) ShowError(kErrorAllocatingMemory);
    return false;
  }
  FinishResize(result, place);
  return true;
}
