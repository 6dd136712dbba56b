// Loading and saving a 4096 x 4096 16-colour PCX picture through the driver's entries, beside
// netpbm's pcxtoppm and ppmtopcx on the same file in the same run. Each benchmark reports the
// tool's time for one run (`netpbm_ms`) and its own time divided by it (`x_netpbm`); the tool's
// figure includes writing its output to /dev/null, as the driver's includes its file access.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/driver_bench_support.h"
#include "drivers/pcx/pcx_driver.h"

namespace {

using drivers_bench::Throughput;

// The picture (flat bands with one pixel in ten random, as drawn pictures go) as a PCX file the
// driver wrote, as a PPM file for netpbm, and as the planar rows the program hands to the driver.
const drivers_bench::Workload& TheWorkload() {
  static const drivers_bench::Workload workload(kPcxDriver, drivers_bench::ScatteredNoisePicture(),
                                                "BENCH.PCX");
  return workload;
}

void BM_PcxLoad(benchmark::State& state) {
  const drivers_bench::Workload& w = TheWorkload();
  drivers_bench::BenchLoad(state, kPcxDriver, w, "pcxtoppm",
                           "pcxtoppm '" + w.file + "' > /dev/null 2>&1", Throughput::kPlanarBytes);
}
BENCHMARK(BM_PcxLoad)->Unit(benchmark::kMillisecond);

void BM_PcxSave(benchmark::State& state) {
  const drivers_bench::Workload& w = TheWorkload();
  drivers_bench::BenchSave(state, kPcxDriver, w, "SAVED.PCX", "ppmtopcx",
                           "ppmtopcx '" + w.ppm + "' > /dev/null 2>&1", Throughput::kPlanarBytes);
}
BENCHMARK(BM_PcxSave)->Unit(benchmark::kMillisecond);

}  // namespace
