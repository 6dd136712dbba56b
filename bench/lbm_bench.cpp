// Loading and saving a 4096 x 4096 16-colour IFF/LBM picture (ByteRun1) through the driver's
// entries, beside netpbm's ilbmtoppm and ppmtoilbm on the same file in the same run. Each
// benchmark reports the tool's time for one run (`netpbm_ms`) and its own time divided by it
// (`x_netpbm`); the tool's figure includes writing its output to /dev/null, as the driver's
// includes its file access.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/driver_bench_support.h"
#include "drivers/lbm/lbm_driver.h"

namespace {

using drivers_bench::Throughput;

// The picture (flat bands with one pixel in ten random, as drawn pictures go) as a LBM file the
// driver wrote, as a PPM file for netpbm, and as the planar rows the program hands to the driver.
const drivers_bench::Workload& TheWorkload() {
  static const drivers_bench::Workload workload(kLbmDriver, drivers_bench::ScatteredNoisePicture(),
                                                "BENCH.LBM");
  return workload;
}

void BM_LbmLoad(benchmark::State& state) {
  const drivers_bench::Workload& w = TheWorkload();
  drivers_bench::BenchLoad(state, kLbmDriver, w, "ilbmtoppm",
                           "ilbmtoppm '" + w.file + "' > /dev/null 2>&1", Throughput::kPlanarBytes);
}
BENCHMARK(BM_LbmLoad)->Unit(benchmark::kMillisecond);

void BM_LbmSave(benchmark::State& state) {
  const drivers_bench::Workload& w = TheWorkload();
  drivers_bench::BenchSave(state, kLbmDriver, w, "SAVED.LBM", "ppmtoilbm",
                           "ppmtoilbm '" + w.ppm + "' > /dev/null 2>&1", Throughput::kPlanarBytes);
}
BENCHMARK(BM_LbmSave)->Unit(benchmark::kMillisecond);

}  // namespace
