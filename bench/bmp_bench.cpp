// BMP decode and encode of a 4096 x 4096 16-colour picture through the driver's entries over
// the emulated DOS, each beside netpbm on the same file in the same run: bmptoppm decoding the
// file the driver wrote, ppmtobmp encoding the same picture from a PPM. `netpbm_ms` is the
// tool's time for one run (process start and its own file reading and writing included),
// `x_netpbm` the driver's time per operation divided by it.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/driver_bench_support.h"
#include "drivers/bmp/bmp_driver.h"

namespace {

using drivers_bench::Throughput;

// The picture (broad bands of every colour, with noise over a third of it) as a BMP file the driver
// wrote, as a PPM file for netpbm, and as the planar rows the program hands to the driver.
const drivers_bench::Workload& TheWorkload() {
  static const drivers_bench::Workload workload(kBmpDriver, drivers_bench::NoisyThirdPicture(),
                                                "BENCH.BMP");
  return workload;
}

void BM_BmpDecode(benchmark::State& state) {
  const drivers_bench::Workload& w = TheWorkload();
  drivers_bench::BenchLoad(
      state, kBmpDriver, w, "bmptoppm",
      "bmptoppm '" + w.file + "' > '" + w.dir.File("decoded.ppm") + "' 2>/dev/null",
      Throughput::kPixels);
}
BENCHMARK(BM_BmpDecode)->Unit(benchmark::kMillisecond);

void BM_BmpEncode(benchmark::State& state) {
  const drivers_bench::Workload& w = TheWorkload();
  drivers_bench::BenchSave(
      state, kBmpDriver, w, "ENCODED.BMP", "ppmtobmp",
      "ppmtobmp -bpp=4 '" + w.ppm + "' > '" + w.dir.File("netpbm.bmp") + "' 2>/dev/null",
      Throughput::kPixels);
}
BENCHMARK(BM_BmpEncode)->Unit(benchmark::kMillisecond);

}  // namespace
