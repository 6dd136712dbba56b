// The TIFF driver on a 4096 x 4096 16-colour picture: encoding with and without PackBits, and
// decoding the driver's own files and an LZW file from pamtotiff. Beside them, in the same run
// and on the same files, netpbm's tifftopnm and pamtotiff (BM_TifNetpbm*), timed around the
// whole command, so their figures include starting the program and writing its output.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/driver_bench_support.h"
#include "drivers/tif/tif_driver.h"

namespace {

namespace fs = std::filesystem;
using drivers_bench::BenchFile;
using drivers_bench::kRowBytes;
using drivers_bench::kSide;
using drivers_bench::TimeCommand;

// For a side of 4096 this is 8,388,608 bytes. Throughput is counted in these unpacked bytes
// whatever the file's size, so packed and plain runs compare directly.
constexpr int64_t kPixelBytes = int64_t{kSide} * kSide / 2;  // 4 bits a pixel

// Each entry is 0xRRGGBB; Picture() splits it with shifts of 16, 8 and 0, so 0xAA5500 becomes AA,
// 55, 00.
const uint32_t kEga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                           0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Colour bands and blocks, with one pixel in eight replaced by noise.
uint8_t PixelAt(int x, int y, uint32_t* noise) {
  *noise ^= *noise << 13;
  *noise ^= *noise >> 17;
  *noise ^= *noise << 5;
  // The low three bits decide whether the pixel is noise and bits 8 to 11 give its colour, so the
  // test does not restrict which colours appear.
  if ((*noise & 7) == 0) return static_cast<uint8_t>(*noise >> 8 & 15);
  // The mask wraps the sum into the 16 colours: x = 640, y = 480 gives 10 + 10 + 37 = 57, which
  // becomes 9.
  return static_cast<uint8_t>((x / 64 + y / 48 + (x * y) / 8192) & 15);
}

// One picture in two forms: planar rows for the driver to write, and indices with a palette for
// the PPM file netpbm reads.
struct BenchPicture {
  std::vector<uint8_t> planar;  // kSide rows of kRowBytes
  drivers_test::Picture picture;
};

// Built on the first call and never freed, so the rows handed to UseSourceRows stay valid until
// the process ends.
const BenchPicture& Picture() {
  static BenchPicture* made = [] {
    auto* b = new BenchPicture;
    b->picture.width = b->picture.height = kSide;
    b->picture.bits_per_pixel = 4;
    b->picture.indices.resize(static_cast<size_t>(kSide) * kSide);
    b->picture.palette.assign(3 * 256, 0);
    for (int i = 0; i < 16; ++i)
      for (int c = 0; c < 3; ++c)
        b->picture.palette[3 * i + c] = static_cast<uint8_t>(kEga[i] >> (16 - 8 * c));
    // The seed must not be zero, because the shifts and XORs in PixelAt would then yield zero
    // forever. Being fixed, it gives the same picture in every run, provided the pixels are
    // visited in the same order.
    uint32_t noise = 2463534242u;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        b->picture.indices[static_cast<size_t>(y) * kSide + x] = PixelAt(x, y, &noise);
    b->planar = drivers_bench::PlanarRows(b->picture, kRowBytes);
    return b;
  }();
  return *made;
}

// The record is built once and reused, while the source rows are set again before each write. The
// callers bind the driver first.
uint16_t WriteFile(const std::string& path, uint16_t options) {
  static const std::vector<uint8_t> record = drivers_bench::WriteRecord(
      kSide, kSide, kRowBytes, 4, Picture().picture.palette, "Tessary 16 bench");
  drivers_bench::UseSourceRows(&Picture().planar, kRowBytes);
  return drivers_bench::WriteWithDriver(kTifDriver, record, path, options);
}

uint16_t ReadFile(const std::string& path) {
  return drivers_bench::ReadWithDriver(kTifDriver, path);
}

// The driver's file for `options`, written once.
const std::string& DriverFile(uint16_t options) {
  static std::string packed, plain;
  // Only bit 0x10 chooses the file: 0x200 selects the packed one, 0x210 the plain one.
  std::string& path = options & 0x10 ? plain : packed;
  if (path.empty()) {
    path = BenchFile(options & 0x10 ? "PLAIN.TIF" : "PACKED.TIF");
    // An empty path tells the caller the write failed, and also makes the next call try again.
    if (WriteFile(path, options) != kTsyeOk) path = "";
  }
  return path;
}

const std::string& PpmFile() {
  // Unlike DriverFile, a failure here is remembered: the empty string stays for the rest of the
  // run.
  static std::string path = [] {
    std::string p = BenchFile("PICTURE.PPM");
    return drivers_test::WritePpm(p, Picture().picture) ? p : std::string();
  }();
  return path;
}

const std::string& LzwFile() {
  static std::string path = [] {
    std::string p = BenchFile("LZW.TIF");
    if (PpmFile().empty() || !drivers_test::HaveTool("pamtotiff")) return std::string();
    // The index widths offered let 16 colours be stored at 4 bits a pixel, as in the driver's
    // picture.
    return drivers_test::Run("pamtotiff -indexbits=1,2,4 -lzw '" + PpmFile() + "' > '" + p +
                             "' 2>/dev/null") == 0
               ? p
               : std::string();
  }();
  return path;
}

void BM_TifEncode(benchmark::State& state) {
  drivers_test::Bind(kTifDriver);
  const uint16_t options = static_cast<uint16_t>(state.range(0));
  // Builds the picture before the loop, so that the first timed write does not include generating
  // it.
  Picture();
  const std::string path = BenchFile("ENCODE.TIF");
  for (auto _ : state)
    if (WriteFile(path, options) != kTsyeOk) state.SkipWithError("the write failed");
  state.SetBytesProcessed(state.iterations() * kPixelBytes);
  // Size of the file left by the last write, which shows what PackBits gains over the plain
  // options.
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(BM_TifEncode)->ArgName("options")->Arg(0x200)->Arg(0x210)->Unit(benchmark::kMillisecond);

void BM_TifDecode(benchmark::State& state) {
  drivers_test::Bind(kTifDriver);
  const std::string& path = DriverFile(static_cast<uint16_t>(state.range(0)));
  if (path.empty()) return state.SkipWithError("the driver could not write the file");
  for (auto _ : state)
    if (ReadFile(path) != kTsyeOk) state.SkipWithError("the read failed");
  state.SetBytesProcessed(state.iterations() * kPixelBytes);
}
BENCHMARK(BM_TifDecode)->ArgName("options")->Arg(0x200)->Arg(0x210)->Unit(benchmark::kMillisecond);

void BM_TifDecodeLzw(benchmark::State& state) {
  drivers_test::Bind(kTifDriver);
  // This check also creates the file, so inside the loop LzwFile() merely returns the stored path.
  if (LzwFile().empty()) return state.SkipWithError("pamtotiff is not installed");
  for (auto _ : state)
    if (ReadFile(LzwFile()) != kTsyeOk) state.SkipWithError("the read failed");
  state.SetBytesProcessed(state.iterations() * kPixelBytes);
}
BENCHMARK(BM_TifDecodeLzw)->Unit(benchmark::kMillisecond);

// Arguments 0x200 and 0x210: tifftopnm on the driver's PackBits and plain files; 5: on the LZW
// file from pamtotiff.
void BM_TifNetpbmDecode(benchmark::State& state) {
  // Needed although only netpbm is timed, since DriverFile may still have to write its file
  // through the driver.
  drivers_test::Bind(kTifDriver);
  if (!drivers_test::HaveTool("tifftopnm"))
    return state.SkipWithError("tifftopnm is not installed");
  // 5 has to be caught before DriverFile, which would see bit 0x10 clear and return the packed
  // file.
  const std::string& path =
      state.range(0) == 5 ? LzwFile() : DriverFile(static_cast<uint16_t>(state.range(0)));
  if (path.empty()) return state.SkipWithError("no file to decode");
  TimeCommand(state, "tifftopnm '" + path + "' > /dev/null 2>&1", kPixelBytes);
}
// Manual time makes the library use the durations the benchmark reports instead of its own clock.
// The fixed count of 3 stops it from raising the number of iterations.
BENCHMARK(BM_TifNetpbmDecode)
    ->ArgName("file")
    ->Arg(0x200)
    ->Arg(0x210)
    ->Arg(5)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// pamtotiff writing PackBits (argument 0x200) or uncompressed (0x210) from the same picture.
void BM_TifNetpbmEncode(benchmark::State& state) {
  if (!drivers_test::HaveTool("pamtotiff"))
    return state.SkipWithError("pamtotiff is not installed");
  // Creates the PPM file ahead of the timed command, so writing it is not counted.
  if (PpmFile().empty()) return state.SkipWithError("the picture could not be written");
  // Tests the same bit as DriverFile, so equal arguments compare equal compression.
  const char* codec = state.range(0) & 0x10 ? "-none" : "-packbits";
  TimeCommand(
      state,
      std::string("pamtotiff -indexbits=1,2,4 ") + codec + " '" + PpmFile() + "' > /dev/null 2>&1",
      kPixelBytes);
}
BENCHMARK(BM_TifNetpbmEncode)
    ->ArgName("options")
    ->Arg(0x200)
    ->Arg(0x210)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
