// Reading and writing over the host's DOS services for the format drivers: the file and block
// an entry call holds, buffered reading and writing of a byte stream, and whole transfers.
// Compiled into each driver that lists it (see tsye_add_format_driver); it keeps no state of
// its own and reaches files and memory only through the host services it is handed.
#pragma once

#include <stdint.h>

#include "drivers/format_driver.h"

namespace driver_io {

// The file and the one memory block of an entry call, given back on every way out.
struct Resources {
  explicit Resources(const TsyeHostServices* services) : host(services) {}
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;
  ~Resources();
  // Closes the file now, for a write entry, which must see whether the close worked.
  bool Close();

  const TsyeHostServices* host;
  int handle = -1;
  uint8_t* block = nullptr;
};

// Reading through a buffer, with the file offset of the next byte kept.
struct Reader;
// Opens the file for reading into the resources and the reader; kTsyeErrorOpening when the host
// cannot.
uint16_t OpenForReading(const char* path, Resources* resources, Reader* reader);

struct Reader {
  const TsyeHostServices* host = nullptr;
  int handle = -1;
  uint8_t* buffer = nullptr;
  uint16_t size = 0;      // of the buffer
  uint16_t length = 0;    // bytes the buffer holds
  uint16_t at = 0;        // the next of them
  uint32_t position = 0;  // file offset of buffer[at]
};

// Fills the buffer from the file; false at the end of the file or on a read error.
bool Refill(Reader* r);

// The next byte, or -1 at the end of the file or on a read error.
inline int Byte(Reader* r) {
  if (r->at == r->length && !Refill(r)) return -1;
  ++r->position;
  return r->buffer[r->at++];
}

// The next `count` bytes; false when the file ends first or a read fails.
bool Bytes(Reader* r, uint8_t* out, uint32_t count);

// Goes on reading through another buffer (a larger one, once the header is read), starting
// with what the present one holds unread.
void MoveToBuffer(Reader* r, uint8_t* buffer, uint16_t size);

// Writing through a buffer. A failed write is remembered; nothing more is written after it.
struct Writer {
  const TsyeHostServices* host = nullptr;
  int handle = -1;
  uint8_t* buffer = nullptr;
  uint16_t size = 0;    // of the buffer
  uint16_t length = 0;  // bytes waiting in it
  uint32_t total = 0;   // bytes put in all
  bool failed = false;
};

// Writes out what the buffer holds.
void Flush(Writer* w);
void Put(Writer* w, const uint8_t* data, uint32_t count);
inline void PutByte(Writer* w, uint8_t byte) { Put(w, &byte, 1); }

// Unbuffered transfers of any length, at most 32 KB a DOS call. False when the file ends
// early, a read fails or the disk takes less than it is given.
bool ReadExact(const TsyeHostServices* host, int handle, void* buffer, uint32_t count);
bool WriteExact(const TsyeHostServices* host, int handle, const void* buffer, uint32_t count);

}  // namespace driver_io
