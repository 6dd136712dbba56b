// Epson-compatible 24-pin dot-matrix printers: bands of 24 rows at 180 dots an inch down the
// page, 60, 120, 180 or 360 across (ESC * 32, 33, 39, 40); the paper advances 24/180 inch a band.
#include "drivers/printers/escp.h"

namespace {

constexpr uint16_t kMaxDots = 2880;  // 8 inches at 360 dots an inch
constexpr uint16_t kPins = 24;
constexpr escp::Mode kModes[] = {
    {{27, '*', 32}, 3}, {{27, '*', 33}, 3}, {{27, '*', 39}, 3}, {{27, '*', 40}, 3}};
constexpr const char* kModeNames[] = {"24-pin 60 x 180 DPI", "24-pin 120 x 180 DPI",
                                      "24-pin 180 DPI", "24-pin 360 x 180 DPI", nullptr};

struct State {
  const TsyePrinterHost* host = nullptr;
  escp::Job job;
};
State state;

void Bind(const TsyePrinterHost* services) { state.host = services; }

void Start(uint16_t width, uint16_t, uint16_t bytes_per_row, const uint8_t*, const char*, uint16_t,
           uint16_t mode) {
  escp::Start(state.job, state.host, width, bytes_per_row, kModes, 4, mode, kMaxDots);
}

void Rows(const uint8_t* band) { escp::Band(state.job, band, kPins, 24); }
void EndPage(const char*, uint16_t) { escp::EndPage(state.job); }
void Finish() { escp::Finish(state.job); }

}  // namespace

extern const TsyePrinterDriver kEpson24Driver = {
    Start, Rows, Finish, EndPage, Bind, "Epson-compatible 24-pin", kModeNames, kMaxDots, kPins, 0};
