// Loading and saving a 4096 x 4096 16-colour GIF picture through the driver's entries, beside
// netpbm's giftopnm and pamtogif on the same file in the same run. Each benchmark reports the
// tool's time for one run (`netpbm_ms`) and its own time divided by it (`x_netpbm`); the tool's
// figure includes writing its output to /dev/null, as the driver's includes its file access.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/driver_bench_support.h"
#include "drivers/gif/gif_driver.h"

namespace {

using drivers_bench::Throughput;

// The picture (flat bands with one pixel in ten random, as drawn pictures go) as a GIF file the
// driver wrote, as a PPM file for netpbm, and as the planar rows the program hands to the driver.
const drivers_bench::Workload& TheWorkload() {
  static const drivers_bench::Workload workload(kGifDriver, drivers_bench::ScatteredNoisePicture(),
                                                "BENCH.GIF");
  return workload;
}

void BM_GifLoad(benchmark::State& state) {
  const drivers_bench::Workload& w = TheWorkload();
  drivers_bench::BenchLoad(state, kGifDriver, w, "giftopnm",
                           "giftopnm '" + w.file + "' > /dev/null 2>&1", Throughput::kPlanarBytes);
}
BENCHMARK(BM_GifLoad)->Unit(benchmark::kMillisecond);

void BM_GifSave(benchmark::State& state) {
  const drivers_bench::Workload& w = TheWorkload();
  drivers_bench::BenchSave(state, kGifDriver, w, "SAVED.GIF", "pamtogif",
                           "pamtogif '" + w.ppm + "' > /dev/null 2>&1", Throughput::kPlanarBytes);
}
BENCHMARK(BM_GifSave)->Unit(benchmark::kMillisecond);

}  // namespace
