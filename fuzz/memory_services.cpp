/*
 * Plays host to a format driver: a table of callbacks serves one input held in memory, and
 * DecodeInput runs the driver's information and read entries over it. The callbacks share
 * file-level state, so there is one file, one handle and one read position at a time. SetInput
 * comes before each entry because it rewinds and closes that file. After the read entry,
 * DecodeInput aborts if the file is still open or allocated bytes are outstanding.
 */
#include "fuzz/memory_services.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "drivers/common/bytes.h"

namespace fuzz {
namespace {

const uint8_t* input = nullptr;
size_t input_size = 0;
size_t position = 0;
bool open = false;
uint32_t allocated = 0;
int row_width_bytes = 0;
int row_height = 0;
volatile uint8_t sink_checksum = 0;

int Open(const char*, uint8_t mode) {
  if (open || mode != kTsyeOpenRead) return -1;
  open = true;
  position = 0;
  return 5;
}
int Create(const char*) { return -1; }
int Close(int handle) {
  if (handle != 5 || !open) return -1;
  open = false;
  return 0;
}
uint16_t Read(int handle, void* buffer, uint16_t count) {
  if (handle != 5 || !open || position >= input_size) return 0;
  // Near the end the read is cut short: with 10 bytes left, a request for 16 copies and returns
  // 10.
  size_t n = input_size - position < count ? input_size - position : count;
  std::memcpy(buffer, input + position, n);
  position += n;
  return static_cast<uint16_t>(n);
}
uint16_t Write(int, const void*, uint16_t) { return 0; }
int32_t Seek(int handle, int32_t offset, uint8_t origin) {
  if (handle != 5 || !open) return -1;
  int64_t base = origin == kTsyeSeekSet       ? 0
                 : origin == kTsyeSeekCurrent ? static_cast<int64_t>(position)
                                              : static_cast<int64_t>(input_size);
  int64_t target = base + offset;
  // A target past the end is accepted; Read then returns 0, because the position is no longer
  // below the input's size.
  if (target < 0 || target > 0x7FFFFFFF) return -1;
  position = static_cast<size_t>(target);
  return static_cast<int32_t>(target);
}
void* Allocate(uint32_t bytes) {
  // The subtraction cannot wrap, since the total stays at or below the cap; adding a huge request
  // to the total could.
  if (bytes > kAllocationCap - allocated) return nullptr;
  auto* block = static_cast<uint32_t*>(std::malloc(bytes + 16));
  if (!block) return nullptr;
  // The size sits in a 16-byte header before the caller's block, where Release finds it to lower
  // the total.
  block[0] = bytes;
  allocated += bytes;
  return reinterpret_cast<uint8_t*>(block) + 16;
}
void Release(void* pointer) {
  if (!pointer) return;
  auto* block = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pointer) - 16);
  allocated -= block[0];
  std::free(block);
}

const TsyeHostServices kServices = {Open, Create, Close, Read, Write, Seek, Allocate, Release};

int Sink(const uint8_t* row, uint16_t row_number) {
  // Rows outside the picture are the host's to ignore; the bytes must all be readable.
  uint8_t sum = 0;
  for (int i = 0; i < row_width_bytes; ++i) sum = static_cast<uint8_t>(sum + row[i]);
  sink_checksum = static_cast<uint8_t>(sum + (row_number < row_height));
  return 1;
}

}  // namespace

const TsyeHostServices* MemoryServices() { return &kServices; }

void SetInput(const uint8_t* data, size_t size) {
  input = data;
  input_size = size;
  position = 0;
  open = false;
}

void DecodeInput(const TsyeFormatDriver& driver, const uint8_t* data, size_t size) {
  driver.bind(MemoryServices());
  SetInput(data, size);
  std::vector<uint8_t> info(kTsyeInfoRecordSize, 0);
  if (driver.information(info.data(), "F:\\INPUT.FIL") != 0) return;
  int width = Get16(info.data() + kTsyeInfoWidth);
  int height = Get16(info.data() + kTsyeInfoHeight);
  int bits = Get16(info.data() + kTsyeInfoBitsPerPixel);
  if (bits < 1 || bits > 4 || width > kTsyeMaxDimension || height > kTsyeMaxDimension) return;
  // The width is rounded up to whole bytes before the bits multiply it: 10 pixels at 4 bits give 4
  // * 2 = 8 bytes.
  row_width_bytes = bits * ((width + 7) / 8);
  row_height = height;
  SetInput(data, size);
  driver.read(info.data(), "F:\\INPUT.FIL", Sink, 0x200);
  if (open) std::abort();            // the driver must close its file on every path
  if (allocated != 0) std::abort();  // and release what it allocated
}

}  // namespace fuzz
