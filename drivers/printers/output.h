// The byte stream of a printer driver: bytes gathered in a small buffer and handed to the host's
// send service a block at a time. Once the host reports the port given up, nothing more is sent.
#pragma once

#include <stdint.h>

#include "drivers/printer_driver.h"

namespace printer_output {

struct Output {
  const TsyePrinterHost* host = nullptr;
  uint8_t buffer[1024] = {};
  uint32_t length = 0;
  uint32_t sent = 0;  // bytes handed to the host so far
  bool failed = false;
};

inline void Flush(Output& out) {
  if (out.length == 0) return;
  if (!out.failed && (!out.host || !out.host->send(out.buffer, out.length))) out.failed = true;
  out.sent += out.length;
  out.length = 0;
}

inline void Put(Output& out, uint8_t byte) {
  if (out.length == sizeof out.buffer) Flush(out);
  out.buffer[out.length++] = byte;
}

inline void PutBytes(Output& out, const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) Put(out, bytes[i]);
}

inline void PutText(Output& out, const char* text) {
  while (*text) Put(out, static_cast<uint8_t>(*text++));
}

// A number in decimal, as PCL and PDF write them.
inline void PutNumber(Output& out, uint32_t value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  while (n) Put(out, static_cast<uint8_t>(digits[--n]));
}

// The bytes handed out so far, those still in the buffer included.
inline uint32_t Position(const Output& out) { return out.sent + out.length; }

}  // namespace printer_output
