// What the format drivers' benchmarks share: pictures as the program's planar rows and the
// record of a save, the driver's entries called as the program calls them, and the timing of a
// whole command.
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

// --- netpbm -------------------------------------------------------------------------------------

// Times `command` by hand once an iteration (for UseManualTime), `bytes` processed an
// iteration; skips the benchmark when it fails.
void TimeCommand(benchmark::State& state, const std::string& command, int64_t bytes);

}  // namespace drivers_bench
