// What the format drivers' tests share beyond the harness: host services that keep count of
// what a driver holds and fail on demand, a fixture with a scratch folder for crafted files,
// the pictures the tests save, pixel comparisons, entries 1 and 2 called directly, the check
// of a corpus file, and netpbm's tools run both ways.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/format_driver.h"
#include "tests/support/driver_harness.h"
#include "tests/support/program_runner.h"

namespace drivers_test {

// --- Host services that keep count ------------------------------------------------------------

// What a driver holds through the counted services, and the failures they are to give.
struct HostLedger {
  int open_files = 0;                   // opened or created and not closed yet
  int blocks = 0;                       // allocated and not released yet
  int allocations = 0;                  // allocations that succeeded
  int allocations_before_failure = -1;  // allocations still to succeed; -1: every one
  long bytes_before_disk_full = -1;     // bytes the writes may still put out; -1: no limit
};
extern HostLedger ledger;

// Bind(driver), then the driver bound to services over the same emulated DOS and far heap that
// keep the ledger (reset here). A write past the disk's room puts out what still fits and
// reports that many bytes; an allocation after the allowed ones gives null.
void BindCounted(const TsyeFormatDriver& driver);

// --- A driver's tests ---------------------------------------------------------------------------

// A scratch folder for the files of one test. With `counted`, the driver is bound to the counted
// services and must hold no file and no far-heap block when the test ends.
class DriverTest : public ::testing::Test {
 protected:
  DriverTest(const TsyeFormatDriver& driver, bool counted) : driver_(driver), counted_(counted) {}
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return dir_.File(name); }
  // Writes the bytes to a file of the folder; its path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes);
  // Decodes a crafted file (CRAFTED.<extension>), expecting `result` and no row outside the
  // picture.
  Picture DecodeBytes(const std::vector<uint8_t>& bytes, uint16_t result = kTsyeOk);
  // CleanDecode (below) with the fixture's driver.
  uint16_t CleanDecode(const std::string& path, Picture* picture);

  const TsyeFormatDriver& driver_;
  e2e::TempDir dir_;

 private:
  bool counted_;
};

// --- Pictures -----------------------------------------------------------------------------------

// Sixteen colours that are neither a grey ramp nor in brightness order, so a palette mix-up
// shows.
extern const uint32_t kMixedColours[16];

// 2^planes colours of kMixedColours in diagonal bands with `noise_percent` of the pixels random,
// every colour used (the first pixels take them in turn); a negative noise_percent gives
// colour 1 all over after the first pixels.
Picture BandedPicture(int width, int height, int planes, uint32_t seed, int noise_percent = 30);

// Every one of 2^planes colours: bands over the left half, noise over the right.
Picture HalfNoisePicture(int width, int height, int planes, unsigned seed);

// Sixteen distinct colours, 3 bytes an entry, for the palettes of crafted files.
std::vector<uint8_t> DistinctPalette();

// `width` x `height` values below `levels`, a vector a row, top row first.
std::vector<std::vector<uint8_t>> Pattern(int width, int height, int levels);
// A picture's indices, a vector a row, top row first.
std::vector<std::vector<uint8_t>> IndexRows(const Picture& picture);
// A picture's pixels as their palette colours.
Rgb Colours(const Picture& picture);

// --- Comparisons --------------------------------------------------------------------------------

// The same size and the same index at every pixel.
void ExpectSamePixels(const Picture& expected, const Picture& actual);
// The picture's palette colours against an RGB picture: the same size and the same colour at
// every pixel (the first few differences named).
void ExpectSameColours(const Picture& picture, const Rgb& rgb);

// Decode, expecting no row outside the picture and every far-heap byte given back.
uint16_t CleanDecode(const TsyeFormatDriver& driver, const std::string& host_path,
                     Picture* picture);

// Saves the picture with `planes` planes, then opens it: `bits_back` bits per pixel, the same
// pixels and the same first 2^planes palette entries. *opened: the picture as it opened.
void ExpectRoundTrip(const TsyeFormatDriver& driver, const Picture& saved, int planes,
                     uint16_t options, const std::string& host_path, int bits_back,
                     Picture* opened);

// --- Files --------------------------------------------------------------------------------------

std::vector<uint8_t> ReadBytes(const std::string& path);  // empty when it cannot be read
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// --- The entries called directly ----------------------------------------------------------------

// What entry 1 handed to the sink.
struct Rows {
  uint16_t information = kTsyeOk;           // entry 0's result
  std::vector<int> numbers;                 // the row numbers in the order they came
  std::vector<std::vector<uint8_t>> bytes;  // each row's planes, as many as entry 0 reported
  int stop_after = -1;                      // the sink answers 0 (Esc) at this many rows
};
// Entry 0, then entry 1 with the record it filled, whatever entry 0 answered; flag 200h.
uint16_t ReadRows(const TsyeFormatDriver& driver, const std::string& host_path, Rows* rows);
// Entries 0 and 1 with a sink that answers Esc after `rows_before_esc` rows: entry 0's result
// when it fails, else entry 1's.
uint16_t ReadUntilEsc(const TsyeFormatDriver& driver, const std::string& host_path,
                      int rows_before_esc);

// Entry 2 called directly (option word 200h, every row 5Ah bytes) refuses the records no picture
// has (zero or five planes, zero width or height, rows shorter than their planes) with
// kTsyeBadData, and gives `without_rows` when the source hands out no row.
void ExpectRecordsRefused(const TsyeFormatDriver& driver, const std::string& host_path,
                          uint16_t without_rows);

// --- The sample corpus --------------------------------------------------------------------------

// One corpus file through the host's load: a valid file opens with its size, depth and the
// reference's colours; a deep one reports its size and depth and is refused with
// kTsyeTooManyColours; a malformed one fails. No row falls outside the picture and every
// far-heap byte is given back.
void ExpectAsListed(const TsyeFormatDriver& driver, const CorpusFile& file);
// The name of a corpus file's test case: its file name's stem.
std::string CorpusName(const ::testing::TestParamInfo<CorpusFile>& info);

// --- netpbm -------------------------------------------------------------------------------------

// Runs `command 'input' > 'output'`, the tool's complaints dropped; true when it succeeded.
bool RunTool(const std::string& command, const std::string& input, const std::string& output);
// A tool's decode of `file` through `pnm`, read back.
bool ToolDecode(const std::string& command, const std::string& file, const std::string& pnm,
                Rgb* rgb);
// `command` (a netpbm encoder and its options) turns the picture, given to it as the PPM file
// `ppm`, into `file`; the driver opens that with the picture's colours. *opened: its decode.
void ExpectOpensToolFile(const TsyeFormatDriver& driver, const std::string& command,
                         const Picture& picture, const std::string& ppm, const std::string& file,
                         Picture* opened);
// The driver saves the picture to `file`; `command` (a netpbm decoder) decodes that, through
// `pnm`, to the picture's colours.
void ExpectToolReadsSaved(const TsyeFormatDriver& driver, const Picture& picture, int planes,
                          uint16_t options, const std::string& command, const std::string& file,
                          const std::string& pnm);

}  // namespace drivers_test
