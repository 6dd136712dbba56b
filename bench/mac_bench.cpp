// The MacPaint driver on its one picture size, the 576 x 720 page (a bigger picture would only
// be cropped to it): encoding and decoding a dithered-looking page, with and without the
// MacBinary header. Beside them, in the same run and on the same files, netpbm's macptopbm and
// pbmtomacp (BM_MacNetpbm*), timed around the whole command.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "bench/driver_bench_support.h"
#include "drivers/mac/mac_driver.h"

namespace {

using drivers_bench::BenchFile;
using drivers_bench::TimeCommand;

constexpr int kWidth = 576;
constexpr int kHeight = 720;
constexpr int kRowBytes = kWidth / 8;
constexpr int64_t kPageBytes = int64_t{kRowBytes} * kHeight;

// Ink in bands, with one pixel in four replaced by noise: a page that packs like a dithered
// picture.
const std::vector<uint8_t>& PageRows() {
  static const std::vector<uint8_t> rows = [] {
    std::vector<uint8_t> r(static_cast<size_t>(kRowBytes) * kHeight, 0);
    uint32_t noise = 88172645u;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        bool white = (noise & 3) == 0 ? (noise >> 8 & 1) : (x / 40 + y / 30) % 3 == 0;
        if (white)
          r[static_cast<size_t>(y) * kRowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    return r;
  }();
  return rows;
}

uint16_t WriteFile(const std::string& path, uint16_t options) {
  static const std::vector<uint8_t> record = drivers_bench::WriteRecord(
      kWidth, kHeight, kRowBytes, 1, {0, 0, 0, 255, 255, 255});  // colour 0 black, 1 white
  drivers_bench::UseSourceRows(&PageRows(), kRowBytes);
  return drivers_bench::WriteWithDriver(kMacDriver, record, path, options);
}

uint16_t ReadFile(const std::string& path) {
  return drivers_bench::ReadWithDriver(kMacDriver, path);
}

const std::string& DriverFile(uint16_t options) {
  static std::string with_header, plain;
  std::string& path = options & 2 ? plain : with_header;
  if (path.empty()) {
    path = BenchFile(options & 2 ? "PLAIN.MAC" : "BINARY.MAC");
    if (WriteFile(path, options) != kTsyeOk) path = "";
  }
  return path;
}

// The page as a PBM file (set bits black), for pbmtomacp.
const std::string& PbmFile() {
  static const std::string path = [] {
    std::string p = BenchFile("PAGE.PBM");
    std::ofstream out(p, std::ios::binary);
    out << "P4\n" << kWidth << " " << kHeight << "\n";
    for (uint8_t byte : PageRows()) out.put(static_cast<char>(~byte));
    return out ? p : std::string();
  }();
  return path;
}

void BM_MacEncode(benchmark::State& state) {
  drivers_test::Bind(kMacDriver);
  const uint16_t options = static_cast<uint16_t>(state.range(0));
  const std::string path = BenchFile("ENCODE.MAC");
  for (auto _ : state)
    if (WriteFile(path, options) != kTsyeOk) state.SkipWithError("the write failed");
  state.SetBytesProcessed(state.iterations() * kPageBytes);
}
BENCHMARK(BM_MacEncode)->ArgName("options")->Arg(0x201)->Arg(0x202)->Unit(benchmark::kMicrosecond);

void BM_MacDecode(benchmark::State& state) {
  drivers_test::Bind(kMacDriver);
  const std::string& path = DriverFile(static_cast<uint16_t>(state.range(0)));
  if (path.empty()) return state.SkipWithError("the driver could not write the file");
  for (auto _ : state)
    if (ReadFile(path) != kTsyeOk) state.SkipWithError("the read failed");
  state.SetBytesProcessed(state.iterations() * kPageBytes);
}
BENCHMARK(BM_MacDecode)->ArgName("options")->Arg(0x201)->Arg(0x202)->Unit(benchmark::kMicrosecond);

// macptopbm on the driver's files: 0x202 plain, 0x201 with the MacBinary header skipped.
void BM_MacNetpbmDecode(benchmark::State& state) {
  drivers_test::Bind(kMacDriver);
  if (!drivers_test::HaveTool("macptopbm"))
    return state.SkipWithError("macptopbm is not installed");
  const uint16_t options = static_cast<uint16_t>(state.range(0));
  const std::string& path = DriverFile(options);
  if (path.empty()) return state.SkipWithError("the driver could not write the file");
  TimeCommand(state,
              std::string("macptopbm ") + (options & 2 ? "" : "-extraskip 128 ") + "'" + path +
                  "' > /dev/null 2>&1",
              kPageBytes);
}
BENCHMARK(BM_MacNetpbmDecode)
    ->ArgName("options")
    ->Arg(0x201)
    ->Arg(0x202)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

void BM_MacNetpbmEncode(benchmark::State& state) {
  if (!drivers_test::HaveTool("pbmtomacp"))
    return state.SkipWithError("pbmtomacp is not installed");
  if (PbmFile().empty()) return state.SkipWithError("the page could not be written");
  TimeCommand(state, "pbmtomacp '" + PbmFile() + "' > /dev/null 2>&1", kPageBytes);
}
BENCHMARK(BM_MacNetpbmEncode)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace
