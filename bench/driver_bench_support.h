// What the format drivers' benchmarks share: the 4096 x 4096 16-colour pictures as the program's
// planar rows, the driver's file of a picture (saved through the harness) and a PPM of it for
// netpbm, the loops that time the driver's entries, and the timing of a netpbm tool beside them.
// The netpbm figures are one run of the whole command, so they include starting the program
// and its own file reading and writing, as the driver's include its file access.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/format_driver.h"
#include "tests/support/driver_harness.h"
#include "tests/support/program_runner.h"

namespace drivers_bench {

using Clock = std::chrono::steady_clock;

constexpr int kSide = 4096;
constexpr int kPlanes = 4;
constexpr int kPlaneBytes = kSide / 8;
constexpr int kRowBytes = kPlanes * kPlaneBytes;

// --- Pictures -----------------------------------------------------------------------------------

// Flat bands with one pixel in ten random, as drawn pictures go.
drivers_test::Picture ScatteredNoisePicture();
// Broad bands of every colour, with noise over the left third.
drivers_test::Picture NoisyThirdPicture();

// A picture's pixels as the planar rows the program hands a driver, `row_bytes` apart.
std::vector<uint8_t> PlanarRows(const drivers_test::Picture& picture, int row_bytes);

// The record entry 2 is given: the size, bytes per row and planes, the first 2^planes entries
// of `palette` (3 bytes each; fewer if it is shorter) and the creator text.
std::vector<uint8_t> WriteRecord(int width, int height, int row_bytes, int planes,
                                 const std::vector<uint8_t>& palette, const char* creator = "");

// --- The entries --------------------------------------------------------------------------------

// The rows SourceRow hands to entry 2, `row_bytes` apart.
void UseSourceRows(const std::vector<uint8_t>* rows, int row_bytes);
const uint8_t* SourceRow(uint16_t row);
// A sink that looks at every row it gets and goes on.
int TouchingSink(const uint8_t* row, uint16_t row_number);

// Entries 0 and 1 on a host file, as the program's load calls them; a result code.
uint16_t ReadWithDriver(const TsyeFormatDriver& driver, const std::string& host_path);
// Entry 2 from the record and SourceRow's rows; a result code.
uint16_t WriteWithDriver(const TsyeFormatDriver& driver, const std::vector<uint8_t>& record,
                         const std::string& host_path, uint16_t options);

// A file in a folder of the benchmark program's own, removed when it ends.
std::string BenchFile(const std::string& name);

// --- A picture's load and save beside netpbm ----------------------------------------------------

// A picture's files in a folder of their own: the driver's file of it and a PPM of it for
// netpbm, and the record and planar rows entry 2 is given to save it again.
struct Workload {
  Workload(const TsyeFormatDriver& driver, const drivers_test::Picture& picture,
           const std::string& file_name);
  e2e::TempDir dir;
  int row_bytes = 0;
  std::vector<uint8_t> rows;
  std::vector<uint8_t> record;
  int64_t pixels = 0;
  std::string file, ppm;
};

// What a benchmark counts as processed: the planar rows' bytes, or the pixels.
enum class Throughput { kPlanarBytes, kPixels };

// Times entries 0 and 1 on the workload's file every iteration, then `tool_command` once, and
// reports them side by side (see ReportBesideTool).
void BenchLoad(benchmark::State& state, const TsyeFormatDriver& driver, const Workload& workload,
               const std::string& tool, const std::string& tool_command, Throughput throughput);
// Times entry 2 saving the workload's picture again (to `file_name` in its folder) every
// iteration, then `tool_command` once, and reports them side by side.
void BenchSave(benchmark::State& state, const TsyeFormatDriver& driver, const Workload& workload,
               const std::string& file_name, const std::string& tool,
               const std::string& tool_command, Throughput throughput);

// --- netpbm -------------------------------------------------------------------------------------

// One run of a netpbm command in milliseconds; negative when the tool is missing or fails.
double ToolMilliseconds(const std::string& tool, const std::string& command);
// Counters netpbm_ms (the tool's time) and x_netpbm (ours divided by it) with the label
// "beside <tool>", or the label "<tool> not available".
void ReportBesideTool(benchmark::State& state, double ours_ms, double tool_ms,
                      const std::string& tool);
// Times `command` by hand once an iteration (for UseManualTime), `bytes` processed an
// iteration; skips the benchmark when it fails.
void TimeCommand(benchmark::State& state, const std::string& command, int64_t bytes);

}  // namespace drivers_bench
