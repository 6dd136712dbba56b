// Loading and saving a 4096 x 4096 16-colour GIF picture through the driver's entries, beside
// netpbm's giftopnm and pamtogif on the same file in the same run. Each benchmark reports the
// tool's time for one run (`netpbm_ms`) and its own time divided by it (`x_netpbm`); the tool's
// figure includes writing its output to /dev/null, as the driver's includes its file access.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "drivers/gif/gif_driver.h"
#include "tests/support/driver_harness.h"
#include "tests/support/program_runner.h"

namespace {

constexpr int kSize = 4096;
constexpr int kPlanes = 4;
constexpr int kPlaneBytes = kSize / 8;
constexpr int kStride = kPlanes * kPlaneBytes;

using Clock = std::chrono::steady_clock;

// The picture (flat bands with one pixel in ten random, as drawn pictures go) as a GIF file
// written by the driver, as a PPM file for pamtogif, and as the planar rows the program hands
// to the driver.
struct Files {
  e2e::TempDir dir;
  std::string gif, ppm;
  std::vector<uint8_t> rows;
  Files() {
    drivers_test::Picture picture;
    picture.width = picture.height = kSize;
    picture.bits_per_pixel = kPlanes;
    picture.indices.resize(static_cast<size_t>(kSize) * kSize);
    std::mt19937 random(1);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        picture.indices[static_cast<size_t>(y) * kSize + x] =
            static_cast<uint8_t>(random() % 10 == 0 ? random() % 16 : (x / 32 + y / 64) % 16);
    picture.palette.assign(768, 0);
    for (int i = 0; i < 16; ++i) {
      picture.palette[3 * i] = static_cast<uint8_t>(i * 17);
      picture.palette[3 * i + 1] = static_cast<uint8_t>(255 - i * 17);
      picture.palette[3 * i + 2] = static_cast<uint8_t>(i * 8);
    }
    rows.assign(static_cast<size_t>(kStride) * kSize, 0);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        for (int p = 0; p < kPlanes; ++p)
          if (picture.At(x, y) >> p & 1)
            rows[static_cast<size_t>(y) * kStride + p * kPlaneBytes + x / 8] |=
                static_cast<uint8_t>(0x80 >> (x % 8));
    gif = dir.File("BENCH.GIF");
    ppm = dir.File("bench.ppm");
    drivers_test::Bind(kGifDriver);
    drivers_test::Encode(kGifDriver, picture, kPlanes, 0x200, gif);
    drivers_test::WritePpm(ppm, picture);
  }
};

Files& TheFiles() {
  static Files files;
  return files;
}

const Files* source_files = nullptr;
const uint8_t* Source(uint16_t y) {
  return source_files->rows.data() + static_cast<size_t>(y) * kStride;
}

volatile uint8_t sink_touch;
int Sink(const uint8_t* row, uint16_t) {
  sink_touch = row[0];
  return 1;
}

// One run of a netpbm tool in milliseconds; negative when the tool is missing or fails.
double ToolMilliseconds(const std::string& tool, const std::string& command) {
  if (!drivers_test::HaveTool(tool)) return -1;
  const auto start = Clock::now();
  int status = drivers_test::Run(command);
  const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
  return status == 0 ? elapsed.count() : -1;
}

// Milliseconds per iteration of the loop that started at `start` and has just ended.
double OursMilliseconds(const benchmark::State& state, Clock::time_point start) {
  const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
  return elapsed.count() / static_cast<double>(state.iterations());
}

void Report(benchmark::State& state, double ours, double tool_ms, const std::string& tool) {
  if (tool_ms <= 0) {
    state.SetLabel(tool + " not available");
    return;
  }
  state.counters["netpbm_ms"] = tool_ms;
  state.counters["x_netpbm"] = ours / tool_ms;
  state.SetLabel("beside " + tool);
}

void BM_GifLoad(benchmark::State& state) {
  Files& files = TheFiles();
  drivers_test::Bind(kGifDriver);
  std::string path = drivers_test::DosPath(files.gif);
  std::vector<uint8_t> info(kTsyeInfoRecordSize, 0);
  const auto start = Clock::now();
  for (auto _ : state) {
    if (kGifDriver.information(info.data(), path.c_str()) != kTsyeOk ||
        kGifDriver.read(info.data(), path.c_str(), Sink, 0x200) != kTsyeOk) {
      state.SkipWithError("the driver could not read its own file");
      return;
    }
  }
  const double ours = OursMilliseconds(state, start);
  Report(state, ours, ToolMilliseconds("giftopnm", "giftopnm '" + files.gif + "' > /dev/null 2>&1"),
         "giftopnm");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStride * kSize);
}
BENCHMARK(BM_GifLoad)->Unit(benchmark::kMillisecond);

void BM_GifSave(benchmark::State& state) {
  Files& files = TheFiles();
  drivers_test::Bind(kGifDriver);
  std::string path = drivers_test::DosPath(files.dir.File("SAVED.GIF"));
  std::vector<uint8_t> info(kTsyeInfoRecordSize, 0);
  info[kTsyeInfoWidth] = kSize & 0xFF;
  info[kTsyeInfoWidth + 1] = kSize >> 8;
  info[kTsyeInfoHeight] = kSize & 0xFF;
  info[kTsyeInfoHeight + 1] = kSize >> 8;
  info[kTsyeInfoBytesPerRow] = kStride & 0xFF;
  info[kTsyeInfoBytesPerRow + 1] = kStride >> 8;
  info[kTsyeInfoBitsPerPixel] = kPlanes;
  source_files = &files;
  const auto start = Clock::now();
  for (auto _ : state) {
    if (kGifDriver.write(info.data(), path.c_str(), Source, 0x200) != kTsyeOk) {
      state.SkipWithError("the driver could not write");
      return;
    }
  }
  const double ours = OursMilliseconds(state, start);
  Report(state, ours, ToolMilliseconds("pamtogif", "pamtogif '" + files.ppm + "' > /dev/null 2>&1"),
         "pamtogif");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kStride * kSize);
}
BENCHMARK(BM_GifSave)->Unit(benchmark::kMillisecond);

}  // namespace
