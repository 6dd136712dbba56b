// The Edit menu's transformations of a selection of the whole windowed drawing area (536 x
// 448), in each kind of picture memory: Rotate 90, Scale 2.0, Smudge, Rotate 180 and Flip
// hor, each reported as a
// multiple ("x_copy") of CopyImage of the same selection in the same memory, measured in the
// same run right after it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "canvas/transfers.h"
#include "edit/transformations.h"
#include "imagestore/image_store.h"
#include "platform/machine.h"
#include "shell/config_block.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t kWidth = 536, kHeight = 448;

// Benchmark argument: the settings block's image-memory code.
const char* MemoryName(int64_t kind) {
  return kind == kEmsMemory ? "EMS" : kind == kXmsMemory ? "XMS" : "conventional";
}

struct Selection {
  explicit Selection(int64_t kind) {
    machine::PowerOn();
    g_config.image_memory = static_cast<uint16_t>(kind);
    ChooseBackend(static_cast<uint16_t>(kind), g_config.conventional_reserve_kb);
    source = AllocateCaptureBuffer(kWidth, kHeight);
    copy = AllocateCaptureBuffer(kWidth, kHeight);
    if (!source) return;
    std::vector<uint8_t> row(source->stride);
    for (int y = 0; y < kHeight; ++y) {
      for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 29 + y * 11);
      WriteRow(source, row.data(), y);
    }
  }
  ~Selection() {
    FreePicture(source);
    FreePicture(copy);
    machine::PowerOff();
  }
  bool Ready(benchmark::State& state) const {
    if (source && copy) return true;
    state.SkipWithError("no memory");
    return false;
  }
  // The time per iteration since `start` as a multiple of one CopyImage of the selection.
  void Report(benchmark::State& state, Clock::time_point start) {
    const double per_operation = std::chrono::duration<double>(Clock::now() - start).count() /
                                 static_cast<double>(state.iterations());
    constexpr int kCopies = 20;
    const auto copy_start = Clock::now();
    for (int i = 0; i < kCopies; ++i) CopyImage(copy, source);
    const double per_copy =
        std::chrono::duration<double>(Clock::now() - copy_start).count() / kCopies;
    state.counters["x_copy"] = per_operation / per_copy;
    state.SetLabel(MemoryName(state.range(0)));
  }
  ImageBuffer* source = nullptr;
  ImageBuffer* copy = nullptr;
};

// Times `run(source, result)` with a result picture of the size given.
template <typename Run>
void Measure(benchmark::State& state, int width, int height, Run run) {
  Selection selection(state.range(0));
  ImageBuffer* result =
      AllocateCaptureBuffer(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
  if (!selection.Ready(state)) {
    // reported
  } else if (!result) {
    state.SkipWithError("no memory");
  } else {
    const auto start = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(run(selection.source, result));
    selection.Report(state, start);
  }
  FreePicture(result);
}

void BM_Rotate90(benchmark::State& state) {
  Measure(state, kHeight, kWidth, [](ImageBuffer* source, ImageBuffer* result) {
    return QuarterTurn(source, result, false);
  });
}

void BM_Scale2(benchmark::State& state) {
  Measure(state, 2 * kWidth, 2 * kHeight,
          [](ImageBuffer* source, ImageBuffer* result) { return Scale(source, result, 2.0, 2.0); });
}

void BM_Smudge(benchmark::State& state) { Measure(state, kWidth, kHeight, Smudge); }

void BM_Rotate180(benchmark::State& state) { Measure(state, kWidth, kHeight, HalfTurn); }

// In place: each iteration mirrors the result of the one before.
void BM_FlipHorizontally(benchmark::State& state) {
  Measure(state, 1, 1, [](ImageBuffer* source, ImageBuffer*) { return MirrorRows(source); });
}

void BM_CopySelection(benchmark::State& state) {
  Selection selection(state.range(0));
  if (!selection.Ready(state)) return;
  const auto start = Clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(CopyImage(selection.copy, selection.source));
  selection.Report(state, start);
}

#define TSYE_EACH_MEMORY ->Arg(kConventionalMemory)->Arg(kEmsMemory)->Arg(kXmsMemory)
BENCHMARK(BM_Rotate90) TSYE_EACH_MEMORY;
BENCHMARK(BM_Scale2) TSYE_EACH_MEMORY;
BENCHMARK(BM_Smudge) TSYE_EACH_MEMORY;
BENCHMARK(BM_Rotate180) TSYE_EACH_MEMORY;
BENCHMARK(BM_FlipHorizontally) TSYE_EACH_MEMORY;
BENCHMARK(BM_CopySelection) TSYE_EACH_MEMORY;

}  // namespace
