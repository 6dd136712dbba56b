// The print jobs users wait for: a 640 x 480 16-colour picture as a LaserJet 300 DPI raster job
// (dithered rows) and as a PostScript job (two hexadecimal digits a pixel), sent byte by byte
// through the printer port to /dev/null. Each reports `x_memcpy`, its time per job divided by
// the time memcpy takes for the bytes the job sends, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/memcpy_reference.h"
#include "imagestore/image_store.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "printing/print_job.h"
#include "resources/resource_file.h"
#include "shell/config_block.h"
#include "shell/program_state.h"
#include "tests/support/program_runner.h"
#include "ui/interface_colours.h"
#include "ui/window.h"

namespace {

constexpr uint16_t kWidth = 640, kHeight = 480, kPlanes = 4;

using bench_reference::Clock;
using bench_reference::ReportAgainstMemcpy;

// The machine with the build's resource file on drive Y: and LPT1 going nowhere.
struct PrintBench {
  PrintBench() {
    setenv("TSYE_DRIVE_Y", e2e::DistDir().c_str(), 1);
    setenv("TSYE_LPT1", "/dev/null", 1);
    machine::PowerOn();
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    SetInterfaceColours(15, 0, 7, 12, 3);
    InitMainWindow();
    g_config.image_memory = 1;
    g_config.printer_port = 0;
    ChooseBackend(1, g_config.conventional_reserve_kb);
    g_resource_file = resources::OpenResourceFile("Y:\\TSYE.RES");
    picture = AllocatePicture(kWidth, kHeight, kWidth / 8, kPlanes * kWidth / 8, kPlanes, 0);
    if (!picture) return;
    std::vector<uint8_t> row(picture->stride);
    for (int y = 0; y < kHeight; ++y) {
      for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 13 + y * 7);
      WriteRow(picture, row.data(), y);
    }
    for (int i = 0; i < 16; ++i) {
      palette[3 * i] = static_cast<uint8_t>(16 * i);
      palette[3 * i + 1] = static_cast<uint8_t>(255 - 16 * i);
      palette[3 * i + 2] = static_cast<uint8_t>(i * 37);
    }
  }
  ~PrintBench() {
    picture = FreePicture(picture);
    resources::CloseResourceFile(g_resource_file);
    g_resource_file = 0;
    closegraph();
    machine::PowerOff();
    unsetenv("TSYE_LPT1");
    unsetenv("TSYE_DRIVE_Y");
  }
  bool ready() const { return picture && g_resource_file != 0; }
  ImageBuffer* picture = nullptr;
  uint8_t palette[kPaletteBytes] = {};
};

void Job(benchmark::State& state, int printer, size_t bytes_sent) {
  PrintBench bench;
  if (!bench.ready()) {
    state.SkipWithError("no picture or no TSYE.RES");
    return;
  }
  const auto start = Clock::now();
  for (auto _ : state) {
    if (PrintPicture(bench.picture, bench.palette, printer, nullptr, 1) != 0) {
      state.SkipWithError("the job failed");
      return;
    }
  }
  ReportAgainstMemcpy(state, start, bytes_sent);
}

// A row: "ESC * b 80 W" and 80 bytes.
void BM_LaserJet300Job(benchmark::State& state) { Job(state, 3, size_t{kHeight} * (7 + 80)); }
BENCHMARK(BM_LaserJet300Job)->Unit(benchmark::kMillisecond);

// A row: 1280 digits and 21 line ends.
void BM_PostScriptJob(benchmark::State& state) { Job(state, 7, size_t{kHeight} * (1280 + 42)); }
BENCHMARK(BM_PostScriptJob)->Unit(benchmark::kMillisecond);

}  // namespace
