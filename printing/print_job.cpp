#include "printing/print_job.h"

#include <cstdio>
#include <cstring>

#include "drivers/format_driver.h"
#include "drivers/printers/dither.h"
#include "imagestore/image_buffer.h"
#include "platform/farheap.h"
#include "platform/printer.h"
#include "platform/timer.h"
#include "printing/postscript_header.h"
#include "printing/progress_box.h"
#include "resources/printer_modules.h"
#include "resources/resource_file.h"
#include "shell/config_block.h"
#include "shell/program_state.h"
#include "ui/input.h"
#include "ui/message_table.h"

namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kNotBusy = 0x80;
constexpr uint32_t kStatusPollMs = 10;
constexpr uint8_t kPostScriptInterrupt = 3;
constexpr int kHexPerLine = 32;
constexpr int kLaserJetResolutions[4] = {75, 100, 150, 300};
constexpr double kPostScriptDivisors[4] = {1.04, 1.39, 2.08, 4.16};

// The port of the running job; `abandoned` once a wait for the printer was given up, after
// which nothing more is sent. `status` is what the port said last: the print-character service
// answers with the status after the byte, so the status service is asked only while the printer
// is busy (and the port's own buffering is not undone a byte at a time).
struct State {
  int port = 0;
  bool abandoned = false;
  uint8_t status = 0;
};
State state;

// Takes a waiting key; true when it was Esc.
bool EscTaken() {
  if (!KeyWaiting()) return false;
  return ReadKey() == kEsc;
}

// Waits while the port is busy, at most kPrinterWaitMs; Esc abandons the wait. False once the
// job has given up.
bool WaitUntilReady() {
  if (state.abandoned) return false;
  const uint32_t start = timer::ClockMs();
  while (!((state.status = printer::Status(state.port)) & kNotBusy)) {
    if (EscTaken() || timer::ClockMs() - start >= kPrinterWaitMs) {
      state.abandoned = true;
      return false;
    }
    timer::Delay(kStatusPollMs);
  }
  return true;
}

bool SendByte(uint8_t byte) {
  if (state.abandoned) return false;
  if (!(state.status & kNotBusy) && !WaitUntilReady()) return false;
  state.status = printer::PrintCharacter(state.port, byte);
  return true;
}

int SendBytes(const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (!SendByte(bytes[i])) return 0;
  return 1;
}

void SendString(const char* text) {
  SendBytes(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)));
}

void SendNumber(const char* pattern, unsigned value) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, value);
  SendString(text);
}

const TsyePrinterHost kPrinterHost = {SendBytes, farheap::Allocate, farheap::Free};

int ColourIndex(const uint8_t* row, int planes, int plane_bytes, int x) {
  int index = 0;
  const int shift = 7 - (x & 7);
  for (int k = 0; k < planes; ++k) index |= ((row[k * plane_bytes + (x >> 3)] >> shift) & 1) << k;
  return index;
}

// A one-bit row of the picture's pixels 0..count - 1 by the dither rule, a set bit white; the
// bits beyond keep what `out` held.
void DitherRow(const uint8_t* row, const ImageBuffer& picture, const uint8_t grey[16], int y,
               int count, uint8_t* out) {
  for (int x = 0; x < count; ++x) {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    const uint8_t level = grey[ColourIndex(row, picture.planes, picture.bytes_per_plane_row, x)];
    if (printer_dither::IsWhite(x, y, level))
      out[x >> 3] = static_cast<uint8_t>(out[x >> 3] | bit);
    else
      out[x >> 3] = static_cast<uint8_t>(out[x >> 3] & ~bit);
  }
}

// The values of a PostScript row as two upper-case hexadecimal digits each, a line break after
// every 32nd value and at the end of the row.
struct HexLine {
  uint8_t text[2 * kHexPerLine + 4];
  int values = 0;
  int length = 0;
};

void PutHex(HexLine& line, uint8_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  line.text[line.length++] = static_cast<uint8_t>(kDigits[value >> 4]);
  line.text[line.length++] = static_cast<uint8_t>(kDigits[value & 15]);
  if (++line.values % kHexPerLine == 0) {
    line.text[line.length++] = '\r';
    line.text[line.length++] = '\n';
    SendBytes(line.text, static_cast<uint32_t>(line.length));
    line.length = 0;
  }
}

void EndHexRow(HexLine& line) {
  line.text[line.length++] = '\r';
  line.text[line.length++] = '\n';
  SendBytes(line.text, static_cast<uint32_t>(line.length));
  line.length = 0;
}

// Everything one job holds, released on every way out.
struct JobMemory {
  char* header = nullptr;
  uint8_t* pshd = nullptr;
  uint8_t* grey_map = nullptr;
  char* pattern = nullptr;
  uint8_t* line = nullptr;  // a LaserJet one-bit row, a driver's band or red-green-blue row
  ~JobMemory() {
    farheap::Free(header);
    farheap::Free(pshd);
    farheap::Free(grey_map);
    farheap::Free(pattern);
    farheap::Free(line);
  }
};

// The header template as a NUL-terminated text (the resource need not end in a NUL).
char* TemplateText(const uint8_t* data, uint16_t length) {
  auto* text = static_cast<char*>(farheap::Allocate(static_cast<uint32_t>(length) + 1));
  if (!text) return nullptr;
  std::memcpy(text, data, length);
  text[length] = '\0';
  return text;
}

}  // namespace

uint8_t GreyLevel(const uint8_t palette[kPaletteBytes], int index, const uint8_t* grey_map) {
  const uint8_t* entry = palette + 3 * (index & 15);
  const int luminance = entry[0] * 30 / 100 + entry[1] * 59 / 100 + entry[2] * 11 / 100;
  return grey_map[luminance];
}

const TsyePrinterHost* PrinterHostServices() { return &kPrinterHost; }

uint16_t PrintPicture(ImageBuffer* picture, const uint8_t palette[kPaletteBytes], int printer,
                      PrinterModule* driver, uint16_t copies) {
  if (!picture) return kTsyeNoMemory;
  JobMemory memory;
  memory.header = static_cast<char*>(farheap::Allocate(kPostScriptHeaderBytes));
  if (!memory.header) return kTsyeNoMemory;
  const bool one_plane = picture->planes == 1;
  uint16_t pshd_length = 0;
  uint16_t grey_map_length = 0;
  memory.pshd = static_cast<uint8_t*>(
      resources::LoadResource("PSHD", one_plane ? 1 : 2, g_resource_file, &pshd_length));
  memory.grey_map =
      static_cast<uint8_t*>(resources::LoadResource("RMAP", 2, g_resource_file, &grey_map_length));
  if (!memory.pshd || !memory.grey_map || grey_map_length < kGreyMapBytes) return kTsyeNoMemory;

  const int width = picture->width;
  const int height = picture->height;
  const int plane_bytes = picture->bytes_per_plane_row;
  uint8_t grey[16];
  for (int i = 0; i < 16; ++i) grey[i] = GreyLevel(palette, i, memory.grey_map);

  // Everything that can refuse the job does so before a byte is sent.
  const bool laserjet = IsLaserJet(printer);
  const bool postscript = IsPostScript(printer);
  const bool to_driver = printer >= kBuiltInPrinters;
  bool rgb_rows = false;
  uint16_t rows_per_band = 1;
  uint32_t band_bytes = 0;
  if (postscript) {
    memory.pattern = TemplateText(memory.pshd, pshd_length);
    const double divisor = kPostScriptDivisors[printer - 4];
    PostScriptArguments arguments = {};
    if (one_plane)
      arguments = {{plane_bytes, 8 * plane_bytes, height}, {width / divisor, height / divisor}, ""};
    else
      arguments = {{0, width, height}, {width / divisor, height / divisor}, ""};
    if (!memory.pattern ||
        !FormatPostScriptHeader(memory.pattern, arguments, memory.header, kPostScriptHeaderBytes))
      return kTsyeNoMemory;
  } else if (laserjet) {
    memory.line = static_cast<uint8_t*>(farheap::Allocate(static_cast<uint32_t>(plane_bytes)));
    if (!memory.line) return kTsyeNoMemory;
  } else if (to_driver) {
    if (!driver || !driver->driver) return kTsyeBadDriver;
    rgb_rows = driver->header.colour > 1 && !one_plane;
    rows_per_band = driver->header.rows_per_band;
    band_bytes = rgb_rows
                     ? 3u * static_cast<uint32_t>(width)
                     : static_cast<uint32_t>(rows_per_band) * static_cast<uint32_t>(plane_bytes);
    memory.line = static_cast<uint8_t*>(farheap::Allocate(band_bytes));
    if (!memory.line) return kTsyeNoMemory;
    std::memset(memory.line, 0xFF, band_bytes);
  } else {
    return kTsyeBadDriver;
  }

  const bool box = OpenProgressBox(MessageText(kMsgPrinting));
  SetBusyPointer();
  state = State{};
  state.port = g_config.printer_port;
  // A port whose command or file failed in an earlier job gets a fresh start.
  state.status = printer::Initialise(state.port);

  // The start of the job.
  if (laserjet) {
    SendString(
        "\x1b"
        "E");
    SendNumber("\x1b*t%uR", static_cast<unsigned>(kLaserJetResolutions[printer]));
    SendString("\x1b*p20X");
    SendString("\x1b*p20Y");
    SendString("\x1b*r1A");
  } else if (postscript) {
    SendString(memory.header);
  } else {
    driver->driver->start(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                          static_cast<uint16_t>(rgb_rows ? width : plane_bytes),
                          reinterpret_cast<const uint8_t*>(&g_config), "", picture->planes,
                          static_cast<uint16_t>(printer - kBuiltInPrinters));
  }

  // The rows.
  uint16_t result = kTsyeOk;
  uint16_t band_rows = 0;
  const int dots = to_driver && driver->header.max_dots < width ? driver->header.max_dots : width;
  for (int y = 0; y < height && result == kTsyeOk; ++y) {
    UpdateProgressBox(static_cast<uint32_t>(y), static_cast<uint32_t>(height));
    if (EscTaken() || state.abandoned) {
      result = kTsyeCancelled;
      break;
    }
    const uint8_t* row = RowAddress(picture, y);
    if (!row) {
      result = kTsyeNoMemory;
      break;
    }
    if (laserjet) {
      SendNumber("\x1b*b%uW", static_cast<unsigned>(plane_bytes));
      if (one_plane) {
        for (int i = 0; i < plane_bytes; ++i) memory.line[i] = static_cast<uint8_t>(~row[i]);
      } else {
        // Pixels past the width are white, so that no dots are printed beyond the picture.
        std::memset(memory.line, 0xFF, static_cast<size_t>(plane_bytes));
        DitherRow(row, *picture, grey, y, width, memory.line);
        for (int i = 0; i < plane_bytes; ++i)
          memory.line[i] = static_cast<uint8_t>(~memory.line[i]);
      }
      SendBytes(memory.line, static_cast<uint32_t>(plane_bytes));
    } else if (postscript) {
      HexLine line;
      if (one_plane) {
        for (int i = 0; i < plane_bytes; ++i) PutHex(line, row[i]);
      } else {
        for (int x = 0; x < width; ++x)
          PutHex(line, grey[ColourIndex(row, picture->planes, plane_bytes, x)]);
      }
      EndHexRow(line);
    } else if (rgb_rows) {
      for (int x = 0; x < width; ++x)
        std::memcpy(memory.line + 3 * x,
                    palette + 3 * ColourIndex(row, picture->planes, plane_bytes, x), 3);
      driver->driver->rows(memory.line);
    } else if (one_plane && rows_per_band == 1) {
      driver->driver->rows(row);
    } else {
      uint8_t* band_row = memory.line + static_cast<size_t>(band_rows) * plane_bytes;
      if (one_plane)
        std::memcpy(band_row, row, static_cast<size_t>(plane_bytes));
      else
        DitherRow(row, *picture, grey, y, dots, band_row);
      if (++band_rows == rows_per_band || y == height - 1) {
        driver->driver->rows(memory.line);
        band_rows = 0;
        std::memset(memory.line, 0xFF, band_bytes);
      }
    }
    if (state.abandoned) result = kTsyeCancelled;
  }

  // The end of the job.
  if (laserjet) {
    if (result != kTsyeOk) {
      SendString(
          "\x1b"
          "E");
    } else {
      SendString("\x1b*rB");
      SendNumber("\x1b&l%uX", copies);
      SendByte(12);
    }
  } else if (postscript) {
    if (result != kTsyeOk) {
      if (!state.abandoned) {
        timer::Delay(1000);
        SendByte(kPostScriptInterrupt);
        timer::Delay(1000);
        SendByte(kPostScriptInterrupt);
        timer::Delay(1000);
      }
    } else {
      SendNumber("/#copies %u def\r\n", copies);
      SendString("showpage\r\n");
      SendString("/#copies 1 def\r\n");
    }
  } else {
    driver->driver->end_page(" ", 1);
    driver->driver->finish();
  }
  // The last bytes must have reached the port as well (the port is busy while it still holds
  // some); a port that failed on them, or was given up, ends the job as cancelled.
  if (!WaitUntilReady()) result = kTsyeCancelled;
  // The job is over: a command behind the port sees the end of its input.
  printer::Close(state.port);

  SetArrowPointer();
  if (box) CloseProgressBox();
  return result;
}
