// Epson-compatible 9-pin dot-matrix printers: bands of 8 rows at 72 dots an inch down the page,
// 60, 120 or 240 across (ESC K, ESC L, ESC Z); the paper advances 24/216 inch a band.
#include "drivers/printers/escp.h"

namespace {

constexpr uint16_t kMaxDots = 1920;  // 8 inches at 240 dots an inch
constexpr uint16_t kPins = 8;
constexpr escp::Mode kModes[] = {{{27, 'K'}, 2}, {{27, 'L'}, 2}, {{27, 'Z'}, 2}};
constexpr const char* kModeNames[] = {"9-pin 60 x 72 DPI", "9-pin 120 x 72 DPI",
                                      "9-pin 240 x 72 DPI", nullptr};

struct State {
  const TsyePrinterHost* host = nullptr;
  escp::Job job;
};
State state;

void Bind(const TsyePrinterHost* services) { state.host = services; }

void Start(uint16_t width, uint16_t, uint16_t bytes_per_row, const uint8_t*, const char*, uint16_t,
           uint16_t mode) {
  escp::Start(state.job, state.host, width, bytes_per_row, kModes, 3, mode, kMaxDots);
}

void Rows(const uint8_t* band) { escp::Band(state.job, band, kPins, 24); }
void EndPage(const char*, uint16_t) { escp::EndPage(state.job); }
void Finish() { escp::Finish(state.job); }

}  // namespace

extern const TsyePrinterDriver kEpson9Driver = {
    Start, Rows, Finish, EndPage, Bind, "Epson-compatible 9-pin", kModeNames, kMaxDots, kPins, 0};
