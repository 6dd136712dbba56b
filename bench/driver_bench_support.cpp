/*
 * Turns an indexed picture into the planar rows and the information record a format driver works
 * on, then calls the driver's entries with them. A save needs UseSourceRows first, because the
 * driver fetches pixels through SourceRow, which gets only a row number and finds its data in
 * file-level state. A load goes the other way, its rows ending in TouchingSink.
 */
#include "bench/driver_bench_support.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "drivers/common/bytes.h"

namespace drivers_bench {
namespace {

// Borrowed, not copied: the vector must outlive every write that reads from it.
const std::vector<uint8_t>* source_rows = nullptr;
size_t source_row_bytes = 0;

// Volatile, so the compiler can't drop the store and with it the read of the row.
volatile uint8_t sink_touch;

}  // namespace

// --- Pictures -----------------------------------------------------------------------------------

std::vector<uint8_t> PlanarRows(const drivers_test::Picture& picture, int row_bytes) {
  // A row holds its planes one after another, leftmost pixel in the top bit. With width 4096,
  // colour 5 at x = 10 sets mask 0x20 in bytes 1 (plane 0) and 1025 (plane 2). `row_bytes` must
  // hold all planes, or bits spill into the next row.
  const int plane_bytes = (picture.width + 7) / 8;
  std::vector<uint8_t> rows(static_cast<size_t>(row_bytes) * picture.height, 0);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      for (int p = 0; p < picture.bits_per_pixel; ++p)
        if (picture.At(x, y) >> p & 1)
          rows[static_cast<size_t>(y) * row_bytes + p * plane_bytes + x / 8] |=
              static_cast<uint8_t>(0x80 >> (x % 8));
  return rows;
}

std::vector<uint8_t> WriteRecord(int width, int height, int row_bytes, int planes,
                                 const std::vector<uint8_t>& palette, const char* creator) {
  std::vector<uint8_t> info(1024, 0);
  Put16(info.data() + kTsyeInfoWidth, width);
  Put16(info.data() + kTsyeInfoHeight, height);
  Put16(info.data() + kTsyeInfoBytesPerRow, row_bytes);
  Put16(info.data() + kTsyeInfoBitsPerPixel, planes);
  // Three bytes for each of 2^planes colours: 48 for 4 planes.
  std::copy_n(palette.begin(), std::min<size_t>(3u << planes, palette.size()),
              info.begin() + kTsyeInfoPalette);
  // Stops one byte short of the field, so a long text keeps a terminating zero.
  for (size_t i = 0; creator[i] != 0 && i + 1 < kTsyeInfoCreatorSize; ++i)
    info[kTsyeInfoCreator + i] = static_cast<uint8_t>(creator[i]);
  return info;
}

// --- The entries --------------------------------------------------------------------------------

void UseSourceRows(const std::vector<uint8_t>* rows, int row_bytes) {
  source_rows = rows;
  source_row_bytes = static_cast<size_t>(row_bytes);
}

const uint8_t* SourceRow(uint16_t row) { return source_rows->data() + row * source_row_bytes; }

int TouchingSink(const uint8_t* row, uint16_t) {
  sink_touch = row[0];
  return 1;
}

uint16_t ReadWithDriver(const TsyeFormatDriver& driver, const std::string& host_path) {
  std::vector<uint8_t> info(1024, 0);
  std::string dos = drivers_test::DosPath(host_path);
  // Both entries share one record, so this call must precede the read; any failure here becomes
  // kTsyeErrorOpening.
  if (driver.information(info.data(), dos.c_str()) != kTsyeOk) return kTsyeErrorOpening;
  return driver.read(info.data(), dos.c_str(), TouchingSink, 0x200);
}

uint16_t WriteWithDriver(const TsyeFormatDriver& driver, const std::vector<uint8_t>& record,
                         const std::string& host_path, uint16_t options) {
  // The entry takes a writable record, so it gets a copy and the caller's stays reusable.
  std::vector<uint8_t> info = record;
  std::string dos = drivers_test::DosPath(host_path);
  return driver.write(info.data(), dos.c_str(), SourceRow, options);
}

std::string BenchFile(const std::string& name) {
  static const e2e::TempDir dir;  // removed when the program ends
  return dir.File(name);
}

// --- netpbm -------------------------------------------------------------------------------------

void TimeCommand(benchmark::State& state, const std::string& command, int64_t bytes) {
  for (auto _ : state) {
    const auto start = Clock::now();
    if (drivers_test::Run(command) != 0) return state.SkipWithError("the command failed");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

}  // namespace drivers_bench
