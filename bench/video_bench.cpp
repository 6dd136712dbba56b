// The video paths users wait for: presenting a frame, and the whole-plane copies of every
// canvas redraw and window save. Each benchmark reports `x_memcpy`, its time per operation
// divided by the time memcpy takes for the same number of bytes, measured in the same run
// right after it; the plain memcpy benchmarks below show the reference on its own line.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/memcpy_reference.h"
#include "platform/presenter.h"
#include "platform/vga.h"

namespace {

constexpr size_t kPlaneSetBytes = vga::kBytesPerRow * vga::kScreenHeight;  // 38400
constexpr size_t kFrameBytes = sizeof(uint32_t) * presenter::kFrameWidth * presenter::kFrameHeight;

using bench_reference::Clock;
using bench_reference::ReportAgainstMemcpy;

// Every pixel a different neighbour, so no plane byte repeats its neighbour.
void PaintTestPicture() {
  vga::Reset();
  for (int y = 0; y < vga::kScreenHeight; ++y) {
    for (int x = 0; x < vga::kScreenWidth; ++x) {
      vga::SetPixelDirect(x, y, static_cast<uint8_t>((x * 5 + y * 3 + (x >> 4)) & 15));
    }
  }
}

void BM_RenderFrame(benchmark::State& state) {
  PaintTestPicture();
  std::vector<uint32_t> frame(presenter::kFrameWidth * presenter::kFrameHeight);
  const auto start = Clock::now();
  for (auto _ : state) {
    presenter::RenderFrame(frame.data(), false);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  ReportAgainstMemcpy(state, start, kFrameBytes);
}
BENCHMARK(BM_RenderFrame);

// One plane's 480 rows written through the map mask, write mode 0, bit mask FFh: the
// canvas redraw.
void BM_WriteBytesPlaneSet(benchmark::State& state) {
  vga::Reset();
  std::vector<uint8_t> rows(kPlaneSetBytes);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 13);
  unsigned plane = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    vga::SetMapMask(static_cast<uint8_t>(1u << plane));
    vga::WriteBytes(0, rows.data(), rows.size());
    plane = (plane + 1) & 3;
    benchmark::ClobberMemory();
  }
  ReportAgainstMemcpy(state, start, kPlaneSetBytes);
  vga::ResetRegisters();
}
BENCHMARK(BM_WriteBytesPlaneSet);

// One plane's 480 rows read through read map select: the canvas store and window saves.
void BM_ReadBytesPlaneSet(benchmark::State& state) {
  PaintTestPicture();
  std::vector<uint8_t> rows(kPlaneSetBytes);
  uint8_t plane = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    vga::SetReadMap(plane);
    vga::ReadBytes(0, rows.data(), rows.size());
    plane = (plane + 1) & 3;
    benchmark::DoNotOptimize(rows.data());
    benchmark::ClobberMemory();
  }
  ReportAgainstMemcpy(state, start, kPlaneSetBytes);
  vga::ResetRegisters();
}
BENCHMARK(BM_ReadBytesPlaneSet);

// The references on their own.
void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(from.data());
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Memcpy)->Arg(kPlaneSetBytes)->Arg(kFrameBytes);

}  // namespace
