#include "bench/driver_bench_support.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "drivers/common/bytes.h"

namespace drivers_bench {
namespace {

const std::vector<uint8_t>* source_rows = nullptr;
size_t source_row_bytes = 0;

volatile uint8_t sink_touch;

// Reports the loop that started at `start` and has just ended beside one run of the tool, and
// what it processed.
void FinishBesideTool(benchmark::State& state, Clock::time_point start, const Workload& workload,
                      const std::string& tool, const std::string& tool_command,
                      Throughput throughput) {
  const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
  const double ours = elapsed.count() / static_cast<double>(state.iterations());
  ReportBesideTool(state, ours, ToolMilliseconds(tool, tool_command), tool);
  const int64_t iterations = static_cast<int64_t>(state.iterations());
  if (throughput == Throughput::kPlanarBytes) {
    state.SetBytesProcessed(iterations * static_cast<int64_t>(workload.rows.size()));
  } else {
    state.SetItemsProcessed(iterations * workload.pixels);
  }
}

}  // namespace

// --- Pictures -----------------------------------------------------------------------------------

drivers_test::Picture ScatteredNoisePicture() {
  drivers_test::Picture picture;
  picture.width = picture.height = kSide;
  picture.bits_per_pixel = kPlanes;
  picture.indices.resize(static_cast<size_t>(kSide) * kSide);
  std::mt19937 random(1);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      picture.indices[static_cast<size_t>(y) * kSide + x] =
          static_cast<uint8_t>(random() % 10 == 0 ? random() % 16 : (x / 32 + y / 64) % 16);
  picture.palette.assign(768, 0);
  for (int i = 0; i < 16; ++i) {
    picture.palette[3 * i] = static_cast<uint8_t>(i * 17);
    picture.palette[3 * i + 1] = static_cast<uint8_t>(255 - i * 17);
    picture.palette[3 * i + 2] = static_cast<uint8_t>(i * 8);
  }
  return picture;
}

drivers_test::Picture NoisyThirdPicture() {
  drivers_test::Picture picture;
  picture.width = picture.height = kSide;
  picture.bits_per_pixel = kPlanes;
  picture.indices.resize(static_cast<size_t>(kSide) * kSide);
  picture.palette.assign(768, 0);
  for (int i = 0; i < 16; ++i) {
    picture.palette[3 * i] = static_cast<uint8_t>((i & 1 ? 170 : 0) + (i & 8 ? 85 : 0));
    picture.palette[3 * i + 1] = static_cast<uint8_t>((i & 2 ? 170 : 0) + (i & 8 ? 85 : 0));
    picture.palette[3 * i + 2] = static_cast<uint8_t>((i & 4 ? 170 : 0) + (i & 8 ? 85 : 0));
  }
  std::mt19937 random(1992);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      int index = x < kSide / 3 ? static_cast<int>(random() % 16) : (x / 96 + y / 64) % 16;
      picture.indices[static_cast<size_t>(y) * kSide + x] = static_cast<uint8_t>(index);
    }
  return picture;
}

std::vector<uint8_t> PlanarRows(const drivers_test::Picture& picture, int row_bytes) {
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
  std::copy_n(palette.begin(), std::min<size_t>(3u << planes, palette.size()),
              info.begin() + kTsyeInfoPalette);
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
  if (driver.information(info.data(), dos.c_str()) != kTsyeOk) return kTsyeErrorOpening;
  return driver.read(info.data(), dos.c_str(), TouchingSink, 0x200);
}

uint16_t WriteWithDriver(const TsyeFormatDriver& driver, const std::vector<uint8_t>& record,
                         const std::string& host_path, uint16_t options) {
  std::vector<uint8_t> info = record;
  std::string dos = drivers_test::DosPath(host_path);
  return driver.write(info.data(), dos.c_str(), SourceRow, options);
}

std::string BenchFile(const std::string& name) {
  static const e2e::TempDir dir;  // removed when the program ends
  return dir.File(name);
}

// --- A picture's load and save beside netpbm ----------------------------------------------------

Workload::Workload(const TsyeFormatDriver& driver, const drivers_test::Picture& picture,
                   const std::string& file_name) {
  row_bytes = picture.bits_per_pixel * ((picture.width + 7) / 8);
  rows = PlanarRows(picture, row_bytes);
  record = WriteRecord(picture.width, picture.height, row_bytes, picture.bits_per_pixel,
                       picture.palette);
  pixels = int64_t{picture.width} * picture.height;
  file = dir.File(file_name);
  ppm = dir.File("bench.ppm");
  drivers_test::Bind(driver);
  drivers_test::Encode(driver, picture, picture.bits_per_pixel, 0x200, file);
  drivers_test::WritePpm(ppm, picture);
}

void BenchLoad(benchmark::State& state, const TsyeFormatDriver& driver, const Workload& workload,
               const std::string& tool, const std::string& tool_command, Throughput throughput) {
  drivers_test::Bind(driver);
  std::string path = drivers_test::DosPath(workload.file);
  std::vector<uint8_t> info(kTsyeInfoRecordSize, 0);
  const auto start = Clock::now();
  for (auto _ : state) {
    if (driver.information(info.data(), path.c_str()) != kTsyeOk ||
        driver.read(info.data(), path.c_str(), TouchingSink, 0x200) != kTsyeOk) {
      state.SkipWithError("the driver could not read its own file");
      return;
    }
  }
  FinishBesideTool(state, start, workload, tool, tool_command, throughput);
}

void BenchSave(benchmark::State& state, const TsyeFormatDriver& driver, const Workload& workload,
               const std::string& file_name, const std::string& tool,
               const std::string& tool_command, Throughput throughput) {
  drivers_test::Bind(driver);
  std::string path = drivers_test::DosPath(workload.dir.File(file_name));
  std::vector<uint8_t> info = workload.record;
  UseSourceRows(&workload.rows, workload.row_bytes);
  const auto start = Clock::now();
  for (auto _ : state) {
    if (driver.write(info.data(), path.c_str(), SourceRow, 0x200) != kTsyeOk) {
      state.SkipWithError("the driver could not write");
      return;
    }
  }
  FinishBesideTool(state, start, workload, tool, tool_command, throughput);
}

// --- netpbm -------------------------------------------------------------------------------------

double ToolMilliseconds(const std::string& tool, const std::string& command) {
  if (!drivers_test::HaveTool(tool)) return -1;
  const auto start = Clock::now();
  int status = drivers_test::Run(command);
  const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
  return status == 0 ? elapsed.count() : -1;
}

void ReportBesideTool(benchmark::State& state, double ours_ms, double tool_ms,
                      const std::string& tool) {
  if (tool_ms <= 0) {
    state.SetLabel(tool + " not available");
    return;
  }
  state.counters["netpbm_ms"] = tool_ms;
  state.counters["x_netpbm"] = ours_ms / tool_ms;
  state.SetLabel("beside " + tool);
}

void TimeCommand(benchmark::State& state, const std::string& command, int64_t bytes) {
  for (auto _ : state) {
    const auto start = Clock::now();
    if (drivers_test::Run(command) != 0) return state.SkipWithError("the command failed");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

}  // namespace drivers_bench
