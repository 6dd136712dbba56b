// Numbers stored in files and records, read and written byte by byte whatever the host's own
// order and alignment: little-endian (the program's records and most PC formats) and big-endian
// (IFF chunks, PNG, half of all TIFF files). Header-only, so each format module, the module
// packer and the tests take it without linking anything.
#pragma once

#include <stdint.h>

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

inline uint16_t GetBig16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t GetBig32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
inline void PutBig16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void PutBig32(uint8_t* p, uint32_t v) {
  PutBig16(p, v >> 16);
  PutBig16(p + 2, v);
}

// Either order, chosen by the file (TIFF's "II" or "MM").
inline uint16_t Get16(const uint8_t* p, bool big_endian) {
  return big_endian ? GetBig16(p) : Get16(p);
}
inline uint32_t Get32(const uint8_t* p, bool big_endian) {
  return big_endian ? GetBig32(p) : Get32(p);
}
