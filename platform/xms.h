// The extended-memory driver (XMS 3.0 as installed through interrupt 2Fh, 4300h/4310h):
// version, largest free block, allocate, free and move. Sizes are in KiB as 16-bit values.
//
// Present unless TSYE_XMS_KB=0; default 65535 KiB.
#pragma once

#include <cstdint>

namespace xms {

bool Installed();                                          // 2Fh/4300h answers 80h
uint16_t Version();                                        // 00h: BCD, 0300h
bool QueryFree(uint16_t* largest_kb, uint16_t* total_kb);  // 08h
bool Allocate(uint16_t kilobytes, uint16_t* handle);       // 09h
bool Free(uint16_t handle);                                // 0Ah

// 0Bh. A handle of 0 means conventional memory; its pointer field is then used instead of
// the offset. The length must be even.
struct Move {
  uint32_t length;
  uint16_t source_handle;
  uint32_t source_offset;
  const void* source_pointer;
  uint16_t dest_handle;
  uint32_t dest_offset;
  void* dest_pointer;
};
bool MoveBlock(const Move& move);
uint8_t LastError();  // BL of the last failing call: A2h invalid handle, A7h bad length, ...

void SetSizeKb(uint32_t kilobytes);  // 0 removes the driver; frees every block
uint16_t HandlesInUse();

}  // namespace xms
