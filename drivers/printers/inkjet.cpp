// Colour inkjet printers that speak PCL 3: raster graphics at 75, 150 or 300 dots an inch. A
// colour picture comes as rows of red, green and blue bytes and goes out as three planes of the
// CMY palette (ESC * r -3 U): cyan, magenta and yellow, each channel dithered with the 8 x 8
// matrix of the program's own output. A one-plane picture goes out as black dots on one plane.
#include "drivers/printers/dither.h"
#include "drivers/printers/output.h"

namespace {

constexpr uint16_t kMaxDots = 2550;  // 8.5 inches at 300 dots an inch
constexpr uint16_t kResolutions[] = {75, 150, 300};
constexpr const char* kModeNames[] = {"Colour inkjet 75 DPI", "Colour inkjet 150 DPI",
                                      "Colour inkjet 300 DPI", nullptr};
constexpr int kPlanes = 3;
constexpr int kMaxPlaneBytes = (kMaxDots + 7) / 8;

struct State {
  const TsyePrinterHost* host = nullptr;
  printer_output::Output out;
  uint16_t width = 0;          // dots sent a row
  uint16_t bytes_per_row = 0;  // of the rows the host hands over
  bool colour = false;
  uint16_t row = 0;
  uint8_t planes[kPlanes][kMaxPlaneBytes] = {};
};
State state;

void Bind(const TsyePrinterHost* services) { state.host = services; }

void Command(const char* text, int32_t value, char final) {
  printer_output::Put(state.out, 27);
  printer_output::PutText(state.out, text);
  if (value < 0) printer_output::Put(state.out, '-');
  printer_output::PutNumber(state.out, static_cast<uint32_t>(value < 0 ? -value : value));
  printer_output::Put(state.out, static_cast<uint8_t>(final));
}

void Start(uint16_t width, uint16_t, uint16_t bytes_per_row, const uint8_t*, const char*,
           uint16_t planes, uint16_t mode) {
  state.out = printer_output::Output();
  state.out.host = state.host;
  state.colour = planes > 1;
  state.bytes_per_row = bytes_per_row;
  state.width = width < kMaxDots ? width : kMaxDots;
  state.row = 0;
  printer_output::Put(state.out, 27);
  printer_output::Put(state.out, 'E');
  Command("*t", kResolutions[mode < 3 ? mode : 0], 'R');
  Command("*r", state.width, 'S');
  Command("*r", state.colour ? -3 : 1, 'U');
  Command("*r", 1, 'A');
  Command("*b", 0, 'M');
}

void SendPlane(const uint8_t* bytes, int count, char final) {
  Command("*b", count, final);
  printer_output::PutBytes(state.out, bytes, static_cast<uint32_t>(count));
}

void Rows(const uint8_t* data) {
  const int plane_bytes = (state.width + 7) / 8;
  if (!state.colour) {
    // A set bit is white; PCL prints a dot for a set bit.
    for (int i = 0; i < plane_bytes; ++i) state.planes[0][i] = static_cast<uint8_t>(~data[i]);
    SendPlane(state.planes[0], plane_bytes, 'W');
    ++state.row;
    return;
  }
  for (auto& plane : state.planes)
    for (int i = 0; i < plane_bytes; ++i) plane[i] = 0;
  for (int x = 0; x < state.width; ++x) {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
    for (int k = 0; k < kPlanes; ++k)
      if (!printer_dither::IsWhite(x, state.row, data[3 * x + k]))
        state.planes[k][x / 8] = static_cast<uint8_t>(state.planes[k][x / 8] | bit);
  }
  SendPlane(state.planes[0], plane_bytes, 'V');
  SendPlane(state.planes[1], plane_bytes, 'V');
  SendPlane(state.planes[2], plane_bytes, 'W');
  ++state.row;
}

void EndPage(const char*, uint16_t) {
  printer_output::Put(state.out, 27);
  printer_output::PutText(state.out, "*rC");
  printer_output::Put(state.out, 12);
  printer_output::Flush(state.out);
}

void Finish() {
  printer_output::Put(state.out, 27);
  printer_output::Put(state.out, 'E');
  printer_output::Flush(state.out);
}

}  // namespace

extern const TsyePrinterDriver kInkjetDriver = {
    Start, Rows, Finish, EndPage, Bind, "Colour inkjet (PCL 3)", kModeNames, kMaxDots, 1, 2};
