// The MacPaint driver on its one picture size, the 576 x 720 page (a bigger picture would only
// be cropped to it): encoding and decoding a dithered-looking page, with and without the
// MacBinary header. Beside them, in the same run and on the same files, netpbm's macptopbm and
// pbmtomacp (BM_MacNetpbm*), timed around the whole command.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drivers/mac/mac_driver.h"
#include "tests/support/driver_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

const uint8_t* SourceRow(uint16_t row) { return PageRows().data() + size_t{row} * kRowBytes; }

int TouchingSink(const uint8_t* row, uint16_t) {
  benchmark::DoNotOptimize(row[0] ^ row[kRowBytes - 1]);
  return 1;
}

std::string BenchFile(const std::string& name) {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tsye_mac_bench_" + std::to_string(getpid()));
    fs::create_directories(d);
    std::atexit([] {
      fs::remove_all(fs::temp_directory_path() / ("tsye_mac_bench_" + std::to_string(getpid())));
    });
    return d;
  }();
  return (dir / name).string();
}

uint16_t WriteFile(const std::string& path, uint16_t options) {
  std::vector<uint8_t> info(1024, 0);
  info[kTsyeInfoWidth] = kWidth & 0xFF;
  info[kTsyeInfoWidth + 1] = kWidth >> 8;
  info[kTsyeInfoHeight] = kHeight & 0xFF;
  info[kTsyeInfoHeight + 1] = kHeight >> 8;
  info[kTsyeInfoBytesPerRow] = kRowBytes;
  info[kTsyeInfoBitsPerPixel] = 1;
  std::memset(info.data() + kTsyeInfoPalette + 3, 255, 3);  // colour 0 black, 1 white
  std::string dos = drivers_test::DosPath(path);
  return kMacDriver.write(info.data(), dos.c_str(), SourceRow, options);
}

uint16_t ReadFile(const std::string& path) {
  std::vector<uint8_t> info(1024, 0);
  std::string dos = drivers_test::DosPath(path);
  if (kMacDriver.information(info.data(), dos.c_str()) != 0) return kTsyeErrorOpening;
  return kMacDriver.read(info.data(), dos.c_str(), TouchingSink, 0x200);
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

void TimeCommand(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    const auto start = Clock::now();
    if (drivers_test::Run(command) != 0) return state.SkipWithError("the command failed");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetBytesProcessed(state.iterations() * kPageBytes);
}

// macptopbm on the driver's files: 0x202 plain, 0x201 with the MacBinary header skipped.
void BM_MacNetpbmDecode(benchmark::State& state) {
  drivers_test::Bind(kMacDriver);
  if (!drivers_test::HaveTool("macptopbm"))
    return state.SkipWithError("macptopbm is not installed");
  const uint16_t options = static_cast<uint16_t>(state.range(0));
  const std::string& path = DriverFile(options);
  if (path.empty()) return state.SkipWithError("the driver could not write the file");
  TimeCommand(state, std::string("macptopbm ") + (options & 2 ? "" : "-extraskip 128 ") + "'" +
                         path + "' > /dev/null 2>&1");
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
  TimeCommand(state, "pbmtomacp '" + PbmFile() + "' > /dev/null 2>&1");
}
BENCHMARK(BM_MacNetpbmEncode)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace
