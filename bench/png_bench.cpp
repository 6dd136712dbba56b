// PNG decode and encode of a 4096 x 4096 16-colour picture through the driver's entries over
// the emulated DOS, each beside netpbm on the same file in the same run: pngtopam decoding the
// file the driver wrote, pnmtopng encoding the same picture from a PPM. `netpbm_ms` is the
// tool's time for one run (process start and its own file reading and writing included),
// `x_netpbm` the driver's time per operation divided by it.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/driver_bench_support.h"
#include "drivers/png/png_driver.h"

namespace {

using drivers_bench::Throughput;

// The picture (broad bands of every colour, with noise over a third of it) as a PNG file the driver
// wrote, as a PPM file for netpbm, and as the planar rows the program hands to the driver.
const drivers_bench::Workload& TheWorkload() {
  static const drivers_bench::Workload workload(kPngDriver, drivers_bench::NoisyThirdPicture(),
                                                "BENCH.PNG");
  return workload;
}

void BM_PngDecode(benchmark::State& state) {
  const drivers_bench::Workload& w = TheWorkload();
  drivers_bench::BenchLoad(
      state, kPngDriver, w, "pngtopam",
      "pngtopam '" + w.file + "' > '" + w.dir.File("decoded.ppm") + "' 2>/dev/null",
      Throughput::kPixels);
}
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond);

void BM_PngEncode(benchmark::State& state) {
  const drivers_bench::Workload& w = TheWorkload();
  drivers_bench::BenchSave(
      state, kPngDriver, w, "ENCODED.PNG", "pnmtopng",
      "pnmtopng '" + w.ppm + "' > '" + w.dir.File("netpbm.png") + "' 2>/dev/null",
      Throughput::kPixels);
}
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond);

}  // namespace
