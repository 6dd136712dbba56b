// The whole-canvas transfers users wait for at every scroll, undo and tool action: redrawing
// the full windowed view (536 x 448) of a 16-colour picture in conventional memory, and
// storing it back. Each reports `x_memcpy`, its time per operation divided by the time memcpy
// takes for the bytes it moves (67 bytes x 448 rows x 4 planes), measured in the same run
// right after it; BM_MemcpyCanvasBytes shows that reference on its own line.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/memcpy_reference.h"
#include "bench/shown_picture.h"
#include "canvas/canvas.h"
#include "imagestore/image_store.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "shell/config_block.h"
#include "ui/interface_colours.h"
#include "ui/window.h"

namespace {

constexpr uint16_t kPlanes = 4;
constexpr size_t kViewBytes = size_t{67} * 448 * kPlanes;

using bench_reference::Clock;
using bench_reference::ReportAgainstMemcpy;

using bench_fixture::ShownPicture;

void BM_RedrawCanvas(benchmark::State& state) {
  ShownPicture shown;
  if (!shown.Ready(state)) return;
  const auto start = Clock::now();
  for (auto _ : state) {
    RedrawCanvas();
    benchmark::ClobberMemory();
  }
  ReportAgainstMemcpy(state, start, kViewBytes);
}
BENCHMARK(BM_RedrawCanvas);

void BM_StoreCanvas(benchmark::State& state) {
  ShownPicture shown;
  if (!shown.Ready(state)) return;
  const auto start = Clock::now();
  for (auto _ : state) {
    StoreCanvas();
    benchmark::ClobberMemory();
  }
  ReportAgainstMemcpy(state, start, kViewBytes);
}
BENCHMARK(BM_StoreCanvas);

void BM_MemcpyCanvasBytes(benchmark::State& state) {
  std::vector<uint8_t> from(kViewBytes, 0x5A), to(kViewBytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(from.data());
    std::memcpy(to.data(), from.data(), kViewBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kViewBytes));
}
BENCHMARK(BM_MemcpyCanvasBytes);

}  // namespace
