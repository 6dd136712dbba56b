/*
 * Moves bytes between a driver and the host's read and write calls, either through a caller's
 * buffer or straight to and from the caller's memory. A Reader's unread bytes run from buffer[at]
 * up to buffer[length], so at == length is the signal to call Refill; a Writer's waiting bytes
 * start at buffer[0]. The tail of a stream reaches the file through a last Flush, and `failed` has
 * its final value only after that.
 */
#include "drivers/common/host_io.h"

#include <string.h>

namespace driver_io {

namespace {
constexpr uint16_t kTransferChunk = 0x8000;
}  // namespace

Resources::~Resources() {
  // Close leaves the handle at -1, so a file it has closed is not closed again here.
  if (handle >= 0) host->close(handle);
  if (block) host->release(block);
}

bool Resources::Close() {
  int result = host->close(handle);
  handle = -1;
  return result == 0;
}

uint16_t OpenForReading(const char* path, Resources* resources, Reader* reader) {
  resources->handle = resources->host->open(path, kTsyeOpenRead);
  if (resources->handle < 0) return kTsyeErrorOpening;
  reader->handle = resources->handle;
  return kTsyeOk;
}

bool Refill(Reader* r) {
  r->length = r->host->read(r->handle, r->buffer, r->size);
  r->at = 0;
  return r->length != 0;
}

bool Bytes(Reader* r, uint8_t* out, uint32_t count) {
  while (count > 0) {
    if (r->at == r->length && !Refill(r)) return false;
    // A request may span several refills; on a false return the bytes before the end are already
    // in `out` and counted in `position`.
    uint32_t n = static_cast<uint32_t>(r->length - r->at);
    if (n > count) n = count;
    memcpy(out, r->buffer + r->at, n);
    r->at = static_cast<uint16_t>(r->at + n);
    r->position += n;
    out += n;
    count -= n;
  }
  return true;
}

void MoveToBuffer(Reader* r, uint8_t* buffer, uint16_t size) {
  // memmove allows the two buffers to overlap. The new one must hold all unread bytes; `position`
  // stays, since the next byte is the same.
  memmove(buffer, r->buffer + r->at, r->length - r->at);
  r->length = static_cast<uint16_t>(r->length - r->at);
  r->at = 0;
  r->buffer = buffer;
  r->size = size;
}

void Flush(Writer* w) {
  if (w->length > 0 && !w->failed && w->host->write(w->handle, w->buffer, w->length) != w->length)
    w->failed = true;
  // Emptied even after a failure, so that Put always finds room and its loop ends.
  w->length = 0;
}

void Put(Writer* w, const uint8_t* data, uint32_t count) {
  w->total += count;
  while (count > 0) {
    if (w->length == w->size) Flush(w);
    uint32_t n = static_cast<uint32_t>(w->size - w->length);
    if (n > count) n = count;
    memcpy(w->buffer + w->length, data, n);
    w->length = static_cast<uint16_t>(w->length + n);
    data += n;
    count -= n;
  }
}

bool ReadExact(const TsyeHostServices* host, int handle, void* buffer, uint32_t count) {
  uint8_t* at = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    uint16_t ask = count < kTransferChunk ? static_cast<uint16_t>(count) : kTransferChunk;
    uint16_t got = host->read(handle, at, ask);
    // A short read is not an error: the loop asks again for the rest, and a count of 0 ends it.
    if (got == 0) return false;
    at += got;
    count -= got;
  }
  return true;
}

bool WriteExact(const TsyeHostServices* host, int handle, const void* buffer, uint32_t count) {
  const uint8_t* at = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    uint16_t ask = count < kTransferChunk ? static_cast<uint16_t>(count) : kTransferChunk;
    uint16_t put = host->write(handle, at, ask);
    if (put != ask) return false;
    at += put;
    count -= put;
  }
  return true;
}

}  // namespace driver_io
