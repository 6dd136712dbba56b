// The format drivers beside their references, like with like, on 16-colour pictures of three
// kinds (flat areas, dithered, scattered noise) at 512, 1024, 2048 and 4096 pixels square:
//
//  - in the process: the driver's entries against the reference C library decoding or encoding
//    the same file or rows in the same iteration (giflib, libtiff, libpng);
//  - whole processes: TSYE headless opening the file (or opening it and saving it again through
//    Save as) and exiting, against netpbm's decoder of the same file (or its encoder of the
//    format, from the picture's PPM).
//
// Each iteration runs ours and then the reference; the counters give the medians of ours
// (ours_ms) and the reference's (ref_ms) and ours divided by it (x_ref). The 8-bit
// benchmarks open a 4096² 8-bit palette file of the picture (written by netpbm, or a GIF with a
// 256-entry table) beside the same picture's 4-bit file and netpbm's decoder of the 8-bit one.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/driver_bench_support.h"
#include "drivers/bmp/bmp_driver.h"
#include "drivers/gif/gif_driver.h"
#include "drivers/lbm/lbm_driver.h"
#include "drivers/pcx/pcx_driver.h"
#include "drivers/png/png_driver.h"
#include "drivers/tif/tif_driver.h"
#include "tests/support/driver_harness.h"
#include "tests/support/program_runner.h"

namespace {

using Clock = std::chrono::steady_clock;
using drivers_test::Picture;

enum Kind { kFlat, kDithered, kNoise };
const char* const kKindNames[] = {"flat", "dithered", "noise"};

// Sixteen colours over the picture: big blocks, an ordered dither of a gradient of all sixteen,
// or one in ten pixels random over bands.
Picture MakePicture(int kind, int side) {
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  Picture picture;
  picture.width = picture.height = side;
  picture.bits_per_pixel = 4;
  picture.indices.resize(static_cast<size_t>(side) * side);
  std::mt19937 random(side + kind);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      int v;
      if (kind == kFlat) {
        v = (x / (side / 4) + y / (side / 4) * 4) % 16;
      } else if (kind == kDithered) {
        int level = x * 256 / side;
        v = level / 16 + (kBayer[y & 3][x & 3] < level % 16 ? 1 : 0);
        if (v > 15) v = 15;
      } else {
        v = random() % 10 == 0 ? static_cast<int>(random() % 16) : (x / 32 + y / 64) % 16;
      }
      picture.indices[static_cast<size_t>(y) * side + x] = static_cast<uint8_t>(v);
    }
  picture.palette.assign(768, 0);
  for (int i = 0; i < 16; ++i) {
    picture.palette[3 * i] = static_cast<uint8_t>(i * 17);
    picture.palette[3 * i + 1] = static_cast<uint8_t>(255 - i * 13);
    picture.palette[3 * i + 2] = static_cast<uint8_t>(i * 8 + 40);
  }
  return picture;
}

// One picture's files, made once: the drivers' own, a PPM for netpbm, and the rows.
struct Files {
  e2e::TempDir dir;
  Picture picture;
  std::vector<uint8_t> planar;  // the program's rows, 4 planes
  std::vector<uint8_t> packed;  // 4 bits a pixel, for the reference encoders
  std::vector<uint8_t> record;
  std::string File(const std::string& name) const { return dir.File(name); }
};

const Files& FilesOf(int kind, int side) {
  static std::map<std::pair<int, int>, std::unique_ptr<Files>> made;
  auto& slot = made[{kind, side}];
  if (slot) return *slot;
  slot = std::make_unique<Files>();
  Files& f = *slot;
  f.picture = MakePicture(kind, side);
  const int row_bytes = 4 * (side / 8);
  f.planar = drivers_bench::PlanarRows(f.picture, row_bytes);
  f.record = drivers_bench::WriteRecord(side, side, row_bytes, 4, f.picture.palette);
  f.packed.resize(static_cast<size_t>(side) * side / 2);
  for (size_t i = 0; i < f.picture.indices.size(); i += 2)
    f.packed[i / 2] = static_cast<uint8_t>(f.picture.indices[i] << 4 | f.picture.indices[i + 1]);
  for (const TsyeFormatDriver* driver :
       {&kGifDriver, &kPngDriver, &kTifDriver, &kPcxDriver, &kLbmDriver, &kBmpDriver}) {
    drivers_test::Bind(*driver);
    drivers_test::Encode(*driver, f.picture, 4, kTsyeOptionAlways,
                         f.File(std::string("BENCH.") + driver->extension));
  }
  drivers_test::WritePpm(f.File("bench.ppm"), f.picture);
  return f;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Times ours and the reference once an iteration and reports them side by side: the medians,
// which a busy machine disturbs less than the means.
template <typename Ours, typename Reference>
void Compare(benchmark::State& state, const char* reference_name, Ours ours, Reference reference) {
  std::vector<double> ours_s, reference_s;
  for (auto _ : state) {
    auto start = Clock::now();
    if (!ours()) return state.SkipWithError("ours failed");
    auto middle = Clock::now();
    if (!reference()) return state.SkipWithError("the reference failed");
    auto end = Clock::now();
    ours_s.push_back(std::chrono::duration<double>(middle - start).count());
    reference_s.push_back(std::chrono::duration<double>(end - middle).count());
    state.SetIterationTime(ours_s.back());
  }
  state.counters["ours_ms"] = 1000 * Median(ours_s);
  state.counters["ref_ms"] = 1000 * Median(reference_s);
  state.counters["x_ref"] = Median(ours_s) / Median(reference_s);
  state.SetLabel(std::string("beside ") + reference_name);
}

bool RunQuietly(const std::string& command) { return drivers_test::Run(command) == 0; }

// TSYE headless with a script, in the folder of the files; the picture named on its command line.
bool RunProgram(const Files& f, const std::string& script, const std::string& file) {
  std::string script_path = f.File("script.txt");
  if (!e2e::WriteFile(script_path, std::vector<uint8_t>(script.begin(), script.end())))
    return false;
  return RunQuietly(std::string("cd '") + f.dir.path + "' && TSYE_VIDEO=headless TSYE_SCRIPT='" +
                    script_path + "' '" + e2e::DistDir() + "/tsye' '" + file + "' >/dev/null 2>&1");
}

// Waits until a picture `side` rows high has opened: the load looks for a key once a row, and
// each look takes a millisecond of the headless host's virtual time.
std::string AfterTheOpen(int side) { return "wait " + std::to_string(side + 500) + "\n"; }
std::string OpenAndExit(int side) { return AfterTheOpen(side) + "exit\n"; }
// Save as (the File menu's fifth item) under the name OUT, in the opened file's format.
std::string SaveAsAndExit(int side) {
  return AfterTheOpen(side) +
         "click 85 4\nwait 20\nclick 120 56\nwait 50\nclick 284 87\ntype OUT\nkey "
         "Enter\nwait 200\nexit\n";
}

// --- In the process ---------------------------------------------------------------------------

bool GiflibDecode(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return false;
  bool ok = false;
  GifRecordType type;
  while (DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) != GIF_OK) break;
      int width = gif->Image.Width, height = gif->Image.Height;
      std::vector<GifPixelType> line(static_cast<size_t>(width));
      ok = true;
      for (int y = 0; y < height && ok; ++y) ok = DGifGetLine(gif, line.data(), width) == GIF_OK;
      break;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
      while (block && DGifGetExtensionNext(gif, &block) == GIF_OK) {
      }
    }
  }
  DGifCloseFile(gif, &error);
  return ok;
}

bool GiflibEncode(const Files& f, const std::string& path) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  GifColorType colours[16];
  for (int i = 0; i < 16; ++i)
    colours[i] = {f.picture.palette[3 * i], f.picture.palette[3 * i + 1],
                  f.picture.palette[3 * i + 2]};
  ColorMapObject* map = GifMakeMapObject(16, colours);
  int side = f.picture.width;
  bool ok = EGifPutScreenDesc(gif, side, side, 4, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, side, side, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<size_t>(side));
  for (int y = 0; y < side && ok; ++y) {
    std::copy_n(f.picture.indices.begin() + static_cast<long>(y) * side, side, line.begin());
    ok = EGifPutLine(gif, line.data(), side) == GIF_OK;
  }
  GifFreeMapObject(map);
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

bool LibtiffDecode(const std::string& path) {
  TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return false;
  uint32_t height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tiff)));
  bool ok = true;
  for (uint32_t y = 0; y < height && ok; ++y) ok = TIFFReadScanline(tiff, line.data(), y) == 1;
  TIFFClose(tiff);
  return ok;
}

bool LibpngDecode(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_read_info(png, info);
    std::vector<uint8_t> row(png_get_rowbytes(png, info));
    for (uint32_t y = 0; y < png_get_image_height(png, info); ++y)
      png_read_row(png, row.data(), nullptr);
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

// libpng with its default filter and compression, as a program that sets nothing writes.
bool LibpngEncode(const Files& f, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (!setjmp(png_jmpbuf(png))) {
    int side = f.picture.width;
    png_init_io(png, file);
    png_set_IHDR(png, info, side, side, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i)
      palette[i] = {f.picture.palette[3 * i], f.picture.palette[3 * i + 1],
                    f.picture.palette[3 * i + 2]};
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    for (int y = 0; y < side; ++y)
      png_write_row(png, f.packed.data() + static_cast<size_t>(y) * side / 2);
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

bool OursDecode(const TsyeFormatDriver& driver, const std::string& path) {
  drivers_test::Bind(driver);
  return drivers_bench::ReadWithDriver(driver, path) == kTsyeOk;
}

bool OursEncode(const TsyeFormatDriver& driver, const Files& f, const std::string& path) {
  drivers_test::Bind(driver);
  drivers_bench::UseSourceRows(&f.planar, 4 * (f.picture.width / 8));
  return drivers_bench::WriteWithDriver(driver, f.record, path, kTsyeOptionAlways) == kTsyeOk;
}

// The files of the benchmark's picture: its kind and side are its arguments.
const Files& FilesOf(const benchmark::State& state) {
  return FilesOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

// The driver opening its file of the picture beside `decode` on the same file.
void LoadBeside(benchmark::State& state, const TsyeFormatDriver& driver, const char* reference,
                bool (*decode)(const std::string&)) {
  std::string path = FilesOf(state).File(std::string("BENCH.") + driver.extension);
  Compare(
      state, reference, [&] { return OursDecode(driver, path); }, [&] { return decode(path); });
}

void BM_GifLoadBesideGiflib(benchmark::State& state) {
  LoadBeside(state, kGifDriver, "giflib", GiflibDecode);
}
void BM_TifLoadBesideLibtiff(benchmark::State& state) {
  LoadBeside(state, kTifDriver, "libtiff", LibtiffDecode);
}
void BM_PngLoadBesideLibpng(benchmark::State& state) {
  LoadBeside(state, kPngDriver, "libpng", LibpngDecode);
}

void BM_GifSaveBesideGiflib(benchmark::State& state) {
  const Files& f = FilesOf(state);
  Compare(
      state, "giflib", [&] { return OursEncode(kGifDriver, f, f.File("OURS.GIF")); },
      [&] { return GiflibEncode(f, f.File("giflib.gif")); });
}

void BM_PngSaveBesideLibpng(benchmark::State& state) {
  const Files& f = FilesOf(state);
  Compare(
      state, "libpng defaults", [&] { return OursEncode(kPngDriver, f, f.File("OURS.PNG")); },
      [&] { return LibpngEncode(f, f.File("libpng.png")); });
  state.counters["x_size"] = static_cast<double>(std::filesystem::file_size(f.File("OURS.PNG"))) /
                             static_cast<double>(std::filesystem::file_size(f.File("libpng.png")));
}

// --- Whole processes --------------------------------------------------------------------------

// TSYE opening the picture's file of `extension` and exiting, beside `decoder` on it.
void OpenBesideNetpbm(benchmark::State& state, const char* extension, const char* decoder) {
  if (!drivers_test::HaveTool(decoder)) return state.SkipWithError("netpbm is not installed");
  const Files& f = FilesOf(state);
  std::string file = std::string("BENCH.") + extension;
  Compare(
      state, decoder, [&] { return RunProgram(f, OpenAndExit(f.picture.height), file); },
      [&] { return RunQuietly(std::string(decoder) + " '" + f.File(file) + "' >/dev/null 2>&1"); });
}

void BM_GifOpenBesideGiftopnm(benchmark::State& state) {
  OpenBesideNetpbm(state, "GIF", "giftopnm");
}
void BM_PngOpenBesidePngtopam(benchmark::State& state) {
  OpenBesideNetpbm(state, "PNG", "pngtopam");
}
void BM_TifOpenBesideTifftopnm(benchmark::State& state) {
  OpenBesideNetpbm(state, "TIF", "tifftopnm");
}
void BM_PcxOpenBesidePcxtoppm(benchmark::State& state) {
  OpenBesideNetpbm(state, "PCX", "pcxtoppm");
}

void BM_LbmOpenBesideIlbmtoppm(benchmark::State& state) {
  OpenBesideNetpbm(state, "LBM", "ilbmtoppm");
}
void BM_BmpOpenBesideBmptopnm(benchmark::State& state) {
  OpenBesideNetpbm(state, "BMP", "bmptopnm");
}

// TSYE opening the picture's file of `extension` and saving it again through Save as, beside
// `encoder` (a netpbm command) writing the same format from the picture's PPM: each reads its
// input and writes the file; x_size compares the files.
void SaveBesideNetpbm(benchmark::State& state, const char* extension, const char* encoder) {
  std::string tool = std::string(encoder).substr(0, std::string(encoder).find(' '));
  if (!drivers_test::HaveTool(tool)) return state.SkipWithError("netpbm is not installed");
  const Files& f = FilesOf(state);
  std::string ours = f.File(std::string("OUT.") + extension);
  std::string theirs = f.File(std::string("netpbm.") + extension);
  Compare(
      state, tool.c_str(),
      [&] {
        std::filesystem::remove(ours);
        return RunProgram(f, SaveAsAndExit(f.picture.height), std::string("BENCH.") + extension) &&
               std::filesystem::exists(ours);
      },
      [&] {
        return RunQuietly(std::string(encoder) + " '" + f.File("bench.ppm") + "' > '" + theirs +
                          "' 2>/dev/null");
      });
  std::error_code error;
  auto our_size = std::filesystem::file_size(ours, error);
  auto their_size = std::filesystem::file_size(theirs, error);
  if (!error)
    state.counters["x_size"] = static_cast<double>(our_size) / static_cast<double>(their_size);
}

void BM_PngSaveBesidePnmtopng(benchmark::State& state) {
  SaveBesideNetpbm(state, "PNG", "pnmtopng");
}
void BM_GifSaveBesidePamtogif(benchmark::State& state) {
  SaveBesideNetpbm(state, "GIF", "pamtogif");
}
void BM_PcxSaveBesidePpmtopcx(benchmark::State& state) {
  SaveBesideNetpbm(state, "PCX", "ppmtopcx");
}
void BM_LbmSaveBesidePpmtoilbm(benchmark::State& state) {
  SaveBesideNetpbm(state, "LBM", "ppmtoilbm");
}
void BM_BmpSaveBesidePpmtobmp(benchmark::State& state) {
  SaveBesideNetpbm(state, "BMP", "ppmtobmp -bpp=4");
}
void BM_TifSaveBesidePamtotiff(benchmark::State& state) {
  SaveBesideNetpbm(state, "TIF", "pamtotiff -indexbits=1,2,4 -packbits");
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "side"});
  for (int kind : {kFlat, kDithered, kNoise})
    for (int side : {512, 1024, 2048, 4096}) b->Args({kind, side});
  b->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_GifLoadBesideGiflib)->Apply(Sizes);
BENCHMARK(BM_GifSaveBesideGiflib)->Apply(Sizes);
BENCHMARK(BM_TifLoadBesideLibtiff)->Apply(Sizes);
BENCHMARK(BM_PngLoadBesideLibpng)->Apply(Sizes);
BENCHMARK(BM_PngSaveBesideLibpng)->Apply(Sizes);
BENCHMARK(BM_GifOpenBesideGiftopnm)->Apply(Sizes);
BENCHMARK(BM_PngOpenBesidePngtopam)->Apply(Sizes);
BENCHMARK(BM_TifOpenBesideTifftopnm)->Apply(Sizes);
BENCHMARK(BM_PcxOpenBesidePcxtoppm)->Apply(Sizes);
BENCHMARK(BM_LbmOpenBesideIlbmtoppm)->Apply(Sizes);
BENCHMARK(BM_BmpOpenBesideBmptopnm)->Apply(Sizes);
BENCHMARK(BM_PngSaveBesidePnmtopng)->Apply(Sizes);
BENCHMARK(BM_GifSaveBesidePamtogif)->Apply(Sizes);
BENCHMARK(BM_PcxSaveBesidePpmtopcx)->Apply(Sizes);
BENCHMARK(BM_LbmSaveBesidePpmtoilbm)->Apply(Sizes);
BENCHMARK(BM_BmpSaveBesidePpmtobmp)->Apply(Sizes);
BENCHMARK(BM_TifSaveBesidePamtotiff)->Apply(Sizes);

// --- The 8-bit path at 4096² ------------------------------------------------------------------

// An 8-bit palette file of the picture, made by `encoder` from its PPM (or, for GIF, the driver's
// 4-bit GIF given a 256-entry table); its name.
std::string EightBitFile(const Files& f, const std::string& extension) {
  std::string name = std::string("EIGHT.") + extension;
  std::string path = f.File(name);
  if (std::filesystem::exists(path)) return name;
  std::string ppm = std::string("'") + f.File("bench.ppm") + "'";
  if (extension == "GIF") {
    std::vector<uint8_t> gif;
    if (!e2e::ReadFile(f.File("BENCH.GIF"), &gif) || gif.size() < 13 + 48) return "";
    gif[10] = static_cast<uint8_t>((gif[10] & 0xF8) | 7);  // a table of 256 entries
    gif.insert(gif.begin() + 13 + 48, 3 * 240, 0);
    e2e::WriteFile(path, gif);
  } else if (extension == "PCX") {
    RunQuietly(std::string("ppmtopcx -8bit ") + ppm + " > '" + path + "' 2>/dev/null");
  } else if (extension == "BMP") {
    RunQuietly(std::string("ppmtobmp -bpp=8 ") + ppm + " > '" + path + "' 2>/dev/null");
  } else if (extension == "TIF") {
    RunQuietly(std::string("pnmtotiff ") + ppm + " > '" + path + "' 2>/dev/null");
  } else if (extension == "LBM") {
    RunQuietly(std::string("ppmtoilbm -fixplanes 8 ") + ppm + " > '" + path + "' 2>/dev/null");
  }
  return std::filesystem::exists(path) ? name : "";
}

// TSYE opening the 8-bit file, beside TSYE opening the 4-bit file of the same picture
// (four_bit_ms, x_four_bit) and netpbm's decoder of the 8-bit file (ref_ms, x_ref).
void EightBitOpen(benchmark::State& state, const char* extension, const char* decoder) {
  if (!drivers_test::HaveTool(decoder)) return state.SkipWithError("netpbm is not installed");
  const Files& f = FilesOf(kDithered, 4096);
  std::string eight = EightBitFile(f, extension);
  if (eight.empty()) return state.SkipWithError("no 8-bit file");
  std::string four = std::string("BENCH.") + extension;
  std::vector<double> eight_s, four_s, reference_s;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!RunProgram(f, OpenAndExit(4096), eight))
      return state.SkipWithError("the 8-bit open failed");
    auto t1 = Clock::now();
    if (!RunProgram(f, OpenAndExit(4096), four))
      return state.SkipWithError("the 4-bit open failed");
    auto t2 = Clock::now();
    if (!RunQuietly(std::string(decoder) + " '" + f.File(eight) + "' >/dev/null 2>&1"))
      return state.SkipWithError("netpbm failed");
    auto t3 = Clock::now();
    eight_s.push_back(std::chrono::duration<double>(t1 - t0).count());
    four_s.push_back(std::chrono::duration<double>(t2 - t1).count());
    reference_s.push_back(std::chrono::duration<double>(t3 - t2).count());
    state.SetIterationTime(eight_s.back());
  }
  state.counters["ours_ms"] = 1000 * Median(eight_s);
  state.counters["four_bit_ms"] = 1000 * Median(four_s);
  state.counters["x_four_bit"] = Median(eight_s) / Median(four_s);
  state.counters["ref_ms"] = 1000 * Median(reference_s);
  state.counters["x_ref"] = Median(eight_s) / Median(reference_s);
  state.SetLabel(std::string("beside the 4-bit file and ") + decoder);
}

void BM_EightBitPcxOpen(benchmark::State& state) { EightBitOpen(state, "PCX", "pcxtoppm"); }
void BM_EightBitGifOpen(benchmark::State& state) { EightBitOpen(state, "GIF", "giftopnm"); }
void BM_EightBitTifOpen(benchmark::State& state) { EightBitOpen(state, "TIF", "tifftopnm"); }
void BM_EightBitBmpOpen(benchmark::State& state) { EightBitOpen(state, "BMP", "bmptopnm"); }
void BM_EightBitLbmOpen(benchmark::State& state) { EightBitOpen(state, "LBM", "ilbmtoppm"); }

BENCHMARK(BM_EightBitPcxOpen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EightBitGifOpen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EightBitTifOpen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EightBitBmpOpen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EightBitLbmOpen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
