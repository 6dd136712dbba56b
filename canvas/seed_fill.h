// The scanline seed fill shared by the fill tool (screen pixels) and the lasso's mask (bitmap
// pixels): 4-connected segments of pixels with the seed's value, kept on a stack of segments.
//
// The stack starts at 8192 bytes from the far heap and doubles whenever it is full, so that
// every region is filled completely however convoluted it is; only when a larger stack cannot be
// had is a segment dropped (the region may then be filled partly).
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/farheap.h"

namespace seed_fill {

struct Segment {
  int16_t y, left, right, dy;
};

constexpr uint32_t kFirstStackBytes = 8192;

// Fills from (x, y) inside the window 0..width - 1 by 0..height - 1: `fillable(x, y)` tells a
// pixel with the seed's value, `fill(x, y)` changes it so that it is no longer fillable. False
// when the first stack could not be allocated (nothing is filled then).
template <typename Fillable, typename Fill>
bool Run(int x, int y, int width, int height, Fillable fillable, Fill fill) {
  uint32_t capacity = kFirstStackBytes / sizeof(Segment);
  auto* stack = static_cast<Segment*>(farheap::Allocate(capacity * sizeof(Segment)));
  if (!stack) return false;
  uint32_t count = 0;
  const auto push = [&](int row, int left, int right, int dy) {
    if (row + dy < 0 || row + dy >= height) return;
    if (count == capacity) {
      auto* larger = static_cast<Segment*>(farheap::Allocate(2 * capacity * sizeof(Segment)));
      if (!larger) return;  // out of memory: the segment is dropped
      std::memcpy(larger, stack, capacity * sizeof(Segment));
      farheap::Free(stack);
      stack = larger;
      capacity *= 2;
    }
    stack[count++] = {static_cast<int16_t>(row), static_cast<int16_t>(left),
                      static_cast<int16_t>(right), static_cast<int16_t>(dy)};
  };
  if (x < 0 || x >= width || y < 0 || y >= height || !fillable(x, y)) {
    farheap::Free(stack);
    return true;
  }
  push(y, x, x, 1);
  push(y + 1, x, x, -1);
  const int right_edge = width - 1;
  while (count > 0) {
    const Segment segment = stack[--count];
    const int row = segment.y + segment.dy;
    const int x1 = segment.left, x2 = segment.right, dy = segment.dy;
    int at = x1;
    while (at >= 0 && fillable(at, row)) fill(at--, row);
    int left = at + 1;
    bool skip = at >= x1;  // nothing left of x1 was filled: look for the next run
    if (!skip) {
      if (left < x1) push(row, left, x1 - 1, -dy);
      at = x1 + 1;
    } else {
      at = x1;
    }
    for (;;) {
      if (!skip) {
        while (at <= right_edge && fillable(at, row)) fill(at++, row);
        push(row, left, at - 1, dy);
        if (at > x2 + 1) push(row, x2 + 1, at - 1, -dy);
      }
      skip = false;
      for (++at; at <= x2 && !fillable(at, row); ++at) {
      }
      left = at;
      if (at > x2) break;
    }
  }
  farheap::Free(stack);
  return true;
}

}  // namespace seed_fill
