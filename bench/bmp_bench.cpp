// BMP decode and encode of a 4096 x 4096 16-colour picture through the driver's entries over
// the emulated DOS, each beside netpbm on the same file in the same run: bmptoppm decoding the
// file the driver wrote, ppmtobmp encoding the same picture from a PPM. `netpbm_ms` is the
// tool's time for one run (process start and its own file reading and writing included),
// `x_netpbm` the driver's time per operation divided by it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "drivers/bmp/bmp_driver.h"
#include "tests/support/driver_harness.h"
#include "tests/support/program_runner.h"

namespace {

constexpr int kSide = 4096;
constexpr int kPlaneBytes = kSide / 8;
constexpr int kRowBytes = 4 * kPlaneBytes;

using Clock = std::chrono::steady_clock;

// The picture: broad bands of every colour, with noise over a third of it, as the program's
// planar rows; the same picture as a PPM for netpbm, and the driver's BMP of it.
struct Workload {
  e2e::TempDir dir;
  std::vector<uint8_t> rows;
  std::vector<uint8_t> info;
  std::string bmp, ppm;
};

const Workload* workload = nullptr;

const uint8_t* Source(uint16_t row) {
  return workload->rows.data() + static_cast<size_t>(row) * kRowBytes;
}

volatile uint8_t sink_sum = 0;
int Sink(const uint8_t* row, uint16_t row_number) {
  sink_sum = static_cast<uint8_t>(sink_sum + row[0] + row[kRowBytes - 1] + row_number);
  return 1;
}

const Workload& Load() {
  static Workload w;  // its folder goes when the program ends
  if (workload) return w;
  workload = &w;
  drivers_test::Bind(kBmpDriver);
  drivers_test::Picture picture;
  picture.width = picture.height = kSide;
  picture.bits_per_pixel = 4;
  picture.indices.resize(static_cast<size_t>(kSide) * kSide);
  picture.palette.assign(768, 0);
  for (int i = 0; i < 16; ++i) {
    picture.palette[3 * i] = static_cast<uint8_t>(i & 1 ? 170 : 0) + (i & 8 ? 85 : 0);
    picture.palette[3 * i + 1] = static_cast<uint8_t>(i & 2 ? 170 : 0) + (i & 8 ? 85 : 0);
    picture.palette[3 * i + 2] = static_cast<uint8_t>(i & 4 ? 170 : 0) + (i & 8 ? 85 : 0);
  }
  std::mt19937 random(1992);
  w.rows.assign(static_cast<size_t>(kSide) * kRowBytes, 0);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      int index = x < kSide / 3 ? static_cast<int>(random() % 16) : (x / 96 + y / 64) % 16;
      picture.indices[static_cast<size_t>(y) * kSide + x] = static_cast<uint8_t>(index);
      for (int plane = 0; plane < 4; ++plane)
        if (index & (1 << plane))
          w.rows[static_cast<size_t>(y) * kRowBytes + plane * kPlaneBytes + x / 8] |=
              static_cast<uint8_t>(0x80 >> (x % 8));
    }
  w.info.assign(kTsyeInfoRecordSize, 0);
  w.info[kTsyeInfoWidth] = kSide & 0xFF;
  w.info[kTsyeInfoWidth + 1] = kSide >> 8;
  w.info[kTsyeInfoHeight] = kSide & 0xFF;
  w.info[kTsyeInfoHeight + 1] = kSide >> 8;
  w.info[kTsyeInfoBytesPerRow] = kRowBytes & 0xFF;
  w.info[kTsyeInfoBytesPerRow + 1] = kRowBytes >> 8;
  w.info[kTsyeInfoBitsPerPixel] = 4;
  std::copy(picture.palette.begin(), picture.palette.begin() + 48,
            w.info.begin() + kTsyeInfoPalette);
  w.bmp = w.dir.File("BENCH.BMP");
  w.ppm = w.dir.File("bench.ppm");
  drivers_test::WritePpm(w.ppm, picture);
  std::string path = drivers_test::DosPath(w.bmp);
  kBmpDriver.write(w.info.data(), path.c_str(), Source, 0x200);
  return w;
}

// One run of a netpbm command in milliseconds, or a negative number when it failed.
double NetpbmMilliseconds(const std::string& tool, const std::string& command) {
  if (!drivers_test::HaveTool(tool)) return -1;
  const auto start = Clock::now();
  int status = drivers_test::Run(command);
  const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
  return status == 0 ? elapsed.count() : -1;
}

void Report(benchmark::State& state, std::chrono::duration<double, std::milli> elapsed,
            double netpbm_ms, const std::string& tool) {
  const double per_operation = elapsed.count() / static_cast<double>(state.iterations());
  if (netpbm_ms > 0) {
    state.counters["netpbm_ms"] = netpbm_ms;
    state.counters["x_netpbm"] = per_operation / netpbm_ms;
  } else {
    state.SetLabel(tool + " not available");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide);
}

void BM_BmpDecode(benchmark::State& state) {
  const Workload& w = Load();
  std::string path = drivers_test::DosPath(w.bmp);
  std::vector<uint8_t> info(kTsyeInfoRecordSize, 0);
  const auto start = Clock::now();
  for (auto _ : state) {
    if (kBmpDriver.information(info.data(), path.c_str()) != kTsyeOk ||
        kBmpDriver.read(info.data(), path.c_str(), Sink, 0x200) != kTsyeOk) {
      state.SkipWithError("the driver could not read its own file");
      return;
    }
  }
  const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
  double netpbm = NetpbmMilliseconds(
      "bmptoppm", "bmptoppm '" + w.bmp + "' > '" + w.dir.File("decoded.ppm") + "' 2>/dev/null");
  Report(state, elapsed, netpbm, "bmptoppm");
}
BENCHMARK(BM_BmpDecode)->Unit(benchmark::kMillisecond);

void BM_BmpEncode(benchmark::State& state) {
  const Workload& w = Load();
  std::string path = drivers_test::DosPath(w.dir.File("ENCODED.BMP"));
  std::vector<uint8_t> info = w.info;
  const auto start = Clock::now();
  for (auto _ : state) {
    if (kBmpDriver.write(info.data(), path.c_str(), Source, 0x200) != kTsyeOk) {
      state.SkipWithError("the driver could not write");
      return;
    }
  }
  const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
  double netpbm = NetpbmMilliseconds("ppmtobmp", "ppmtobmp -bpp=4 '" + w.ppm + "' > '" +
                                                     w.dir.File("netpbm.bmp") + "' 2>/dev/null");
  Report(state, elapsed, netpbm, "ppmtobmp");
}
BENCHMARK(BM_BmpEncode)->Unit(benchmark::kMillisecond);

}  // namespace
