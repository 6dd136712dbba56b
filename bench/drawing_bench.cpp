// The drawing tools users wait for, on the windowed drawing area of a 640 x 480 picture
// (536 x 448 pixels): the flood fill of the whole area and of a lattice maze, an 11-pixel thick
// line and an 11-pixel thick ellipse across the area, and the gradient box over all of it.
// Each reports `x_plot`: its time per operation divided by the time the program's own pixel
// write (PlotPixel) takes to set the same number of pixels one by one, measured in the same
// run right after it. The goal for the fill is at most 2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "bench/shown_picture.h"
#include "canvas/canvas.h"
#include "canvas/flood_fill.h"
#include "canvas/rasterisers.h"
#include "canvas/transfers.h"
#include "imagestore/image_store.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "shell/config_block.h"
#include "ui/interface_colours.h"
#include "ui/window.h"

namespace {

using Clock = std::chrono::steady_clock;

// A zero (black) picture shown in the windowed canvas, and its drawing area.
struct DrawingArea : bench_fixture::ShownPicture {
  DrawingArea() : ShownPicture(bench_fixture::Fill::kZero), area(CanvasDrawingArea()) {}
  int64_t Pixels() const {
    return int64_t{area.right - area.left + 1} * (area.bottom - area.top + 1);
  }
  Rect area;
};

// Nanoseconds PlotPixel takes for `pixels` pixels of the drawing area in row order.
double PlotNanoseconds(const Rect& area, int64_t pixels) {
  const int width = area.right - area.left + 1;
  int64_t passes = 0;
  const auto start = Clock::now();
  auto elapsed = Clock::duration::zero();
  do {
    for (int64_t k = 0; k < pixels; ++k)
      PlotPixel(area.left + static_cast<int>(k % width), area.top + static_cast<int>(k / width),
                static_cast<int>(passes & 15));
    ++passes;
    elapsed = Clock::now() - start;
  } while (elapsed < std::chrono::milliseconds(200));
  return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(passes);
}

void ReportAgainstPlotting(benchmark::State& state, Clock::time_point start, const Rect& area,
                           int64_t pixels) {
  const double per_operation =
      std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
      static_cast<double>(state.iterations());
  state.counters["x_plot"] = per_operation / PlotNanoseconds(area, pixels);
  state.counters["pixels"] = static_cast<double>(pixels);
}

void BM_FillDrawingArea(benchmark::State& state) {
  DrawingArea shown;
  if (!shown.Ready(state)) return;
  const Point seed = {300, 200};
  int colour = 4;
  FloodFill(seed, shown.area, colour);
  const auto start = Clock::now();
  for (auto _ : state) {
    colour ^= 1;  // every pass recolours the whole area
    FloodFill(seed, shown.area, colour);
  }
  ReportAgainstPlotting(state, start, shown.area, shown.Pixels());
}
BENCHMARK(BM_FillDrawingArea)->Unit(benchmark::kMillisecond);

// Walls at every odd column of every odd row: a region of single-pixel runs on every other
// row that keeps tens of thousands of segments pending.
void BM_FillLatticeMaze(benchmark::State& state) {
  DrawingArea shown;
  if (!shown.Ready(state)) return;
  const Rect& a = shown.area;
  int64_t open = 0;
  for (int y = a.top; y <= a.bottom; ++y)
    for (int x = a.left; x <= a.right; ++x) {
      const bool wall = (x - a.left) % 2 == 1 && (y - a.top) % 2 == 1;
      vga::SetPixelDirect(x, y, wall ? 0 : 4);
      open += wall ? 0 : 1;
    }
  const Point seed = {a.left, a.top};
  int colour = 4;
  const auto start = Clock::now();
  for (auto _ : state) {
    colour ^= 1;
    FloodFill(seed, a, colour);
  }
  ReportAgainstPlotting(state, start, a, open);
}
BENCHMARK(BM_FillLatticeMaze)->Unit(benchmark::kMillisecond);

void BM_ThickLine11(benchmark::State& state) {
  DrawingArea shown;
  if (!shown.Ready(state)) return;
  const Rect& a = shown.area;
  const auto start = Clock::now();
  for (auto _ : state) ThickLine({a.left, a.top}, {a.right, a.bottom}, 0, 11);
  ReportAgainstPlotting(state, start, a, int64_t{a.right - a.left + 1} * 11);
}
BENCHMARK(BM_ThickLine11)->Unit(benchmark::kMicrosecond);

void BM_ThickEllipse11(benchmark::State& state) {
  DrawingArea shown;
  if (!shown.Ready(state)) return;
  const Rect& a = shown.area;
  const Point top_left = {static_cast<int16_t>(a.left + 6), static_cast<int16_t>(a.top + 6)};
  const Point bottom_right = {static_cast<int16_t>(a.right - 5),
                              static_cast<int16_t>(a.bottom - 5)};
  int64_t emits = 0;
  WalkEllipse((bottom_right.x - top_left.x + 11) >> 1, (bottom_right.y - top_left.y + 11) >> 1,
              [&](int32_t, int32_t, int) { ++emits; });
  const auto start = Clock::now();
  for (auto _ : state) ThickEllipse(top_left, bottom_right, 0, 11);
  ReportAgainstPlotting(state, start, a, emits * 4 * 11);
}
BENCHMARK(BM_ThickEllipse11)->Unit(benchmark::kMicrosecond);

void BM_GradientBoxOverTheDrawingArea(benchmark::State& state) {
  DrawingArea shown;
  if (!shown.Ready(state)) return;
  const Rect& a = shown.area;
  const Point top_left = {a.left, a.top};
  const Point bottom_right = {a.right, a.bottom};
  const auto start = Clock::now();
  for (auto _ : state) {
    ImageBuffer* image = MakeGradient(top_left, bottom_right);
    if (!image) {
      state.SkipWithError("no memory for the gradient");
      return;
    }
    DrawImage(a.left, a.top, image, kDrawReplace);
    FreePicture(image);
  }
  ReportAgainstPlotting(state, start, a, int64_t{a.right - a.left} * (a.bottom - a.top));
}
BENCHMARK(BM_GradientBoxOverTheDrawingArea)->Unit(benchmark::kMillisecond);

}  // namespace
