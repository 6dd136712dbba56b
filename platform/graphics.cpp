// The graphics library's EGA/VGA driver, drawing straight into the emulated planes.
//
// How a shape reaches the planes
// ------------------------------
// The library never goes through the adapter's registers: the program keeps its own
// register state (map mask, bit mask, latches) across library calls, and the library must
// not disturb it. It works on vga::MutablePlaneWords(), where one 32-bit word holds the
// four plane bytes of eight pixels, and calls vga::MarkChanged() once per operation.
//
// Outlines (line, rectangle, drawpoly) are first rasterised into a one-bit shape buffer
// the size of the screen, then the shape is applied to the planes in one pass over the
// bytes it touched: copy mode stores the colour under the shape, XOR mode flips the colour
// bits under it. Going through the shape means a pixel that two edges share (a rectangle's
// corner, a polyline's vertex, the overlap of a thick line's three strokes) is changed
// once, so drawing any outline twice in XOR mode restores the screen exactly; that is how
// rubber bands and the marquee are erased.
//
// Lines are Bresenham lines. Along the major axis (x when |dx| >= |dy|) step t = 0..n
// places the minor coordinate at round(t * dminor / dmajor), halves rounded away from the
// start; the incremental error term gives the same values, and the closed form lets a
// clipped line start at the first step that is on the screen. A 3-wide line is the same
// line drawn three times, offset by -1, 0 and +1 across its major axis.
//
// Filled shapes (bar) and images (putimage) are written a byte column at a time: the
// pixels a byte column receives form an 8-bit mask, repeated into the four plane bytes,
// and the combine mode is one word operation under that mask. Everything is clipped to
// the screen.
#include "platform/graphics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/host_link.h"
#include "platform/vga.h"
#include "platform/video_bios.h"

const char kEgaVgaDriver[] = "EGAVGA 640x480x16 planar";

namespace {

constexpr int kMaxX = vga::kScreenWidth - 1;
constexpr int kMaxY = vga::kScreenHeight - 1;
constexpr int kRowBytes = vga::kBytesPerRow;
// Coordinates are clamped to this range before any arithmetic, so that no product in the
// line stepping can overflow 64 bits. It is far beyond any point the program uses.
constexpr int64_t kCoordinateLimit = int64_t{1} << 24;

struct Settings {
  int colour = 15;
  int fill_pattern = SOLID_FILL;
  int fill_colour = 15;
  int thickness = NORM_WIDTH;
  int write_mode = COPY_PUT;
};

struct State {
  Settings settings;
  int result = grOk;
  bool active = false;
  bool screen_open = false;
};

State state;

constexpr uint32_t Repeat(uint8_t byte) { return byte * 0x01010101u; }

// Colour index -> FFh in the plane bytes of its set bits.
uint32_t ColourWord(int colour) {
  return ((colour & 1) ? 0x000000FFu : 0) | ((colour & 2) ? 0x0000FF00u : 0) |
         ((colour & 4) ? 0x00FF0000u : 0) | ((colour & 8) ? 0xFF000000u : 0);
}

// The bits of pixels first..last (0..7, inclusive) of a byte, pixel 0 in bit 7.
uint8_t PixelSpan(int first, int last) {
  return static_cast<uint8_t>((0xFFu >> first) & (0xFFu << (7 - last)));
}

int64_t ClampCoordinate(int64_t v) { return std::clamp(v, -kCoordinateLimit, kCoordinateLimit); }

// --- The shape buffer ------------------------------------------------------------------

// Working storage of the shape drawing, like video memory beside the adapter's state: the pixels
// a shape covers before they are drawn.
struct Shape {
  uint8_t bits[vga::kScreenHeight][kRowBytes];
  int top = vga::kScreenHeight, bottom = -1;  // rows touched
  int left = kRowBytes, right = -1;           // byte columns touched
};

Shape shape;

void ShapePlot(int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x > kMaxX || y > kMaxY) return;
  const int column = static_cast<int>(x >> 3);
  const int row = static_cast<int>(y);
  shape.bits[row][column] |= static_cast<uint8_t>(0x80u >> (x & 7));
  shape.top = std::min(shape.top, row);
  shape.bottom = std::max(shape.bottom, row);
  shape.left = std::min(shape.left, column);
  shape.right = std::max(shape.right, column);
}

// Stores the shape into the planes in `colour` (copy) or flips the colour's bits under it
// (XOR), then empties the shape buffer.
void ShapeApply(int colour, bool exclusive_or) {
  if (shape.bottom < 0) return;
  uint32_t* words = vga::MutablePlaneWords();
  const uint32_t colour_word = ColourWord(colour);
  for (int row = shape.top; row <= shape.bottom; ++row) {
    uint8_t* bits = shape.bits[row];
    uint32_t* line = words + row * kRowBytes;
    for (int column = shape.left; column <= shape.right; ++column) {
      const uint8_t m = bits[column];
      if (!m) continue;
      const uint32_t mask = Repeat(m);
      if (exclusive_or) {
        line[column] ^= colour_word & mask;
      } else {
        line[column] = (line[column] & ~mask) | (colour_word & mask);
      }
      bits[column] = 0;
    }
  }
  shape.top = vga::kScreenHeight;
  shape.bottom = -1;
  shape.left = kRowBytes;
  shape.right = -1;
  vga::MarkChanged();
}

// One pixel-wide Bresenham line into the shape buffer, only its on-screen steps visited.
void ShapeLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  const bool x_major = std::abs(x2 - x1) >= std::abs(y2 - y1);
  // Name the axes a (major) and b (minor).
  const int64_t a1 = x_major ? x1 : y1, a2 = x_major ? x2 : y2;
  const int64_t b1 = x_major ? y1 : x1, b2 = x_major ? y2 : x2;
  const int64_t a_limit = x_major ? kMaxX : kMaxY;
  const int64_t b_limit = x_major ? kMaxY : kMaxX;
  const int64_t n = std::abs(a2 - a1);
  const int64_t d_minor = std::abs(b2 - b1);
  const int64_t sa = a2 >= a1 ? 1 : -1, sb = b2 >= b1 ? 1 : -1;

  // Steps whose major coordinate lies on the screen.
  int64_t lo, hi;
  if (sa > 0) {
    lo = std::max<int64_t>(0, -a1);
    hi = std::min(n, a_limit - a1);
  } else {
    lo = std::max<int64_t>(0, a1 - a_limit);
    hi = std::min(n, a1);
  }
  if (lo > hi) return;

  const int64_t twice_major = 2 * std::max<int64_t>(n, 1);
  const int64_t numerator = 2 * lo * d_minor + std::max<int64_t>(n, 1);
  int64_t q = numerator / twice_major;
  int64_t r = numerator % twice_major;
  for (int64_t t = lo; t <= hi; ++t) {
    const int64_t a = a1 + sa * t, b = b1 + sb * q;
    if (b >= 0 && b <= b_limit) {
      if (x_major) {
        ShapePlot(a, b);
      } else {
        ShapePlot(b, a);
      }
    }
    r += 2 * d_minor;
    if (r >= twice_major) {
      r -= twice_major;
      ++q;
    }
  }
}

// A line in the current thickness: 3 wide is three strokes across the major axis.
void ShapeThickLine(int x1, int y1, int x2, int y2) {
  const int64_t ax = ClampCoordinate(x1), ay = ClampCoordinate(y1);
  const int64_t bx = ClampCoordinate(x2), by = ClampCoordinate(y2);
  if (state.settings.thickness != THICK_WIDTH) {
    ShapeLine(ax, ay, bx, by);
    return;
  }
  const bool more_horizontal = std::abs(bx - ax) > std::abs(by - ay);
  for (int64_t d = -1; d <= 1; ++d) {
    if (more_horizontal) {
      ShapeLine(ax, ay + d, bx, by + d);
    } else {
      ShapeLine(ax + d, ay, bx + d, by);
    }
  }
}

void ApplyOutline() { ShapeApply(state.settings.colour, state.settings.write_mode == XOR_PUT); }

// --- Images -----------------------------------------------------------------------------

uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void WriteLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Eight bits of a row of `length` bytes starting at bit `offset` (which may be negative);
// bits outside the row are 0. `fetch(j)` returns byte j of the row, 0 <= j < length.
template <typename Fetch>
uint8_t BitsAt(Fetch fetch, int64_t length, int64_t offset) {
  if (offset <= -8 || offset >= 8 * length) return 0;
  if (offset < 0) return static_cast<uint8_t>(fetch(0) >> -offset);
  const int64_t j = offset >> 3;
  const int s = static_cast<int>(offset & 7);
  const unsigned high = fetch(j);
  const unsigned low = j + 1 < length ? fetch(j + 1) : 0;
  return static_cast<uint8_t>((high << s) | (low >> (8 - s)));
}

// The mask of the pixels k (bit 7 - k) for which 0 <= offset + k < width.
uint8_t SpanMask(int64_t offset, int64_t width) {
  const int64_t first = std::max<int64_t>(0, -offset);
  const int64_t last = std::min<int64_t>(7, width - 1 - offset);
  if (first > last) return 0;
  return PixelSpan(static_cast<int>(first), static_cast<int>(last));
}

uint32_t Combine(uint32_t screen, uint32_t image, uint32_t mask, int operation) {
  switch (operation) {
    case XOR_PUT:
      return screen ^ (image & mask);
    case OR_PUT:
      return screen | (image & mask);
    case AND_PUT:
      return screen & (image | ~mask);
    case NOT_PUT:
      return (screen & ~mask) | (~image & mask);
    default:  // COPY_PUT
      return (screen & ~mask) | (image & mask);
  }
}

}  // namespace

int registerbgidriver(const void* driver) {
  if (driver != static_cast<const void*>(kEgaVgaDriver)) {
    state.result = grInvalidDriver;
    return grInvalidDriver;
  }
  return VGA;
}

void detectgraph(int* driver, int* mode) {
  if (!state.screen_open) state.screen_open = Host().open_screen();
  if (!state.screen_open) {
    if (driver) *driver = grNotDetected;
    state.result = grNotDetected;
    return;
  }
  if (driver) *driver = VGA;
  if (mode) *mode = VGAHI;
}

void initgraph(int* driver, int* mode, const char* path) {
  if (!driver || !mode) {
    state.result = grInvalidDriver;
    return;
  }
  if (*driver == DETECT) {
    detectgraph(driver, mode);
    if (*driver == grNotDetected) return;
  }
  // The one driver has the one mode.
  if (*driver != VGA || *mode != VGAHI) {
    *driver = grInvalidDriver;
    state.result = grInvalidDriver;
    return;
  }
  if (!state.screen_open) state.screen_open = Host().open_screen();
  if (!state.screen_open) {
    *driver = grNotDetected;
    state.result = grNotDetected;
    return;
  }
  // The mode set: cleared planes, default registers, default colours.
  vga::Reset();
  video_bios::Reset();
  state.settings = Settings{};
  state.active = true;
  state.result = grOk;
}

int graphresult() {
  const int result = state.result;
  state.result = grOk;
  return result;
}

void closegraph() {
  if (state.screen_open) Host().close_screen();
  state.screen_open = false;
  state.active = false;
}

bool GraphicsActive() { return state.active; }

int getmaxx() { return kMaxX; }
int getmaxy() { return kMaxY; }

void setcolor(int colour) { state.settings.colour = colour & 15; }
int getcolor() { return state.settings.colour; }

void setfillstyle(int pattern, int colour) {
  state.settings.fill_pattern = pattern;
  state.settings.fill_colour = colour & 15;
}

void setlinestyle(int style, unsigned pattern, int thickness) {
  state.settings.thickness = thickness == THICK_WIDTH ? THICK_WIDTH : NORM_WIDTH;
}

void setwritemode(int mode) {
  if (mode == COPY_PUT || mode == XOR_PUT) state.settings.write_mode = mode;
}

void bar(int left, int top, int right, int bottom) {
  int colour;
  if (state.settings.fill_pattern == SOLID_FILL) {
    colour = state.settings.fill_colour;
  } else if (state.settings.fill_pattern == EMPTY_FILL) {
    colour = 0;  // the background colour
  } else {
    return;
  }
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, kMaxX);
  bottom = std::min(bottom, kMaxY);
  if (left > right || top > bottom) return;

  uint32_t* words = vga::MutablePlaneWords();
  const uint32_t colour_word = ColourWord(colour);
  const int first = left >> 3, last = right >> 3;
  const uint32_t first_mask = Repeat(PixelSpan(left & 7, first == last ? right & 7 : 7));
  const uint32_t last_mask = Repeat(PixelSpan(0, right & 7));
  for (int y = top; y <= bottom; ++y) {
    uint32_t* line = words + y * kRowBytes;
    line[first] = (line[first] & ~first_mask) | (colour_word & first_mask);
    if (last == first) continue;
    for (int column = first + 1; column < last; ++column) line[column] = colour_word;
    line[last] = (line[last] & ~last_mask) | (colour_word & last_mask);
  }
  vga::MarkChanged();
}

void rectangle(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  ShapeThickLine(left, top, right, top);
  ShapeThickLine(right, top, right, bottom);
  ShapeThickLine(left, bottom, right, bottom);
  ShapeThickLine(left, top, left, bottom);
  ApplyOutline();
}

void line(int x1, int y1, int x2, int y2) {
  ShapeThickLine(x1, y1, x2, y2);
  ApplyOutline();
}

void drawpoly(int point_count, const int* points) {
  if (!points || point_count < 1) return;
  if (point_count == 1) {
    ShapeThickLine(points[0], points[1], points[0], points[1]);
  }
  for (int i = 0; i + 1 < point_count; ++i) {
    ShapeThickLine(points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3]);
  }
  ApplyOutline();
}

void putpixel(int x, int y, int colour) {
  vga::SetPixelDirect(x, y, static_cast<uint8_t>(colour & 15));
}

unsigned getpixel(int x, int y) { return vga::PixelAt(x, y); }

unsigned imagesize(int left, int top, int right, int bottom) {
  const int64_t width = std::abs(int64_t{right} - left) + 1;
  const int64_t height = std::abs(int64_t{bottom} - top) + 1;
  const int64_t size = 4 + 4 * ((width + 7) / 8) * height;
  return size > 0xFFFF ? 0xFFFFu : static_cast<unsigned>(size);
}

void getimage(int left, int top, int right, int bottom, void* image) {
  if (!image || imagesize(left, top, right, bottom) == 0xFFFFu) return;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const int width = right - left + 1, height = bottom - top + 1;
  const int b = (width + 7) / 8;
  uint8_t* out = static_cast<uint8_t*>(image);
  WriteLe16(out, static_cast<uint16_t>(width - 1));
  WriteLe16(out + 2, static_cast<uint16_t>(height - 1));
  out += 4;

  const uint32_t* words = vga::PlaneWords();
  const uint8_t last_mask = PixelSpan(0, (width - 1) & 7);
  for (int r = 0; r < height; ++r) {
    const int y = top + r;
    const bool row_on_screen = y >= 0 && y <= kMaxY;
    for (int plane = 3; plane >= 0; --plane) {
      if (!row_on_screen) {
        std::memset(out, 0, b);
        out += b;
        continue;
      }
      const uint32_t* line = words + y * kRowBytes;
      const unsigned shift = 8u * plane;
      auto fetch = [line, shift](int64_t column) {
        return static_cast<uint8_t>(line[column] >> shift);
      };
      // Pixels off the screen read as colour 0.
      for (int j = 0; j < b; ++j) out[j] = BitsAt(fetch, kRowBytes, int64_t{left} + 8 * j);
      out[b - 1] &= last_mask;
      out += b;
    }
  }
}

void putimage(int left, int top, const void* image, int operation) {
  if (!image) return;
  const uint8_t* in = static_cast<const uint8_t*>(image);
  const int64_t width = int64_t{ReadLe16(in)} + 1;
  const int64_t height = int64_t{ReadLe16(in + 2)} + 1;
  const int64_t b = (width + 7) / 8;
  const uint8_t* rows = in + 4;

  const int64_t y_first = std::max<int64_t>(top, 0);
  const int64_t y_last = std::min<int64_t>(int64_t{top} + height - 1, kMaxY);
  const int64_t x_first = std::max<int64_t>(left, 0);
  const int64_t x_last = std::min<int64_t>(int64_t{left} + width - 1, kMaxX);
  if (y_first > y_last || x_first > x_last) return;

  uint32_t* words = vga::MutablePlaneWords();
  for (int64_t y = y_first; y <= y_last; ++y) {
    const uint8_t* row = rows + (y - top) * 4 * b;
    uint32_t* line = words + y * kRowBytes;
    for (int64_t column = x_first >> 3; column <= x_last >> 3; ++column) {
      // Image pixel index of the byte column's first pixel.
      const int64_t offset = column * 8 - left;
      uint32_t image_word = 0;
      for (int plane = 0; plane < 4; ++plane) {
        const uint8_t* plane_row = row + (3 - plane) * b;
        auto fetch = [plane_row](int64_t j) { return plane_row[j]; };
        image_word |= uint32_t{BitsAt(fetch, b, offset)} << (8 * plane);
      }
      const uint32_t mask = Repeat(SpanMask(offset, width));
      line[column] = Combine(line[column], image_word, mask, operation);
    }
  }
  vga::MarkChanged();
}
