// The expanded-memory driver (interrupt 67h), LIM functions 40h..45h, device "EMMXXXX0".
//
// One page frame of four 16 KiB physical pages at segment kFrameSegment. Mapping a logical
// page copies it into its physical page and writes the page that was there back first, so a
// pointer into the frame shows the mapped page only until the next mapping - as on the real
// machine. Functions return the driver status (AH): 0 success, 80h internal error,
// 83h invalid handle, 87h/88h not enough pages, 8Ah logical page out of range.
//
// Present unless TSYE_EMS_KB=0; default 32768 KiB.
#pragma once

#include <cstdint>

namespace ems {

constexpr uint16_t kFrameSegment = 0xE000;
constexpr uint32_t kPageBytes = 16384;

bool Present();
uint8_t Status();                                                                // 40h
uint8_t GetPageFrame(uint16_t* segment);                                         // 41h
uint8_t GetPageCounts(uint16_t* unallocated, uint16_t* total);                   // 42h
uint8_t AllocatePages(uint16_t pages, uint16_t* handle);                         // 43h
uint8_t MapPage(uint8_t physical_page, uint16_t logical_page, uint16_t handle);  // 44h
uint8_t ReleasePages(uint16_t handle);                                           // 45h

// segment:offset inside the page frame as a host pointer; null outside the frame.
uint8_t* FramePointer(uint16_t segment, uint16_t offset);

void SetSizeKb(uint32_t kilobytes);  // 0 removes the driver; releases every handle
uint16_t HandlesInUse();

}  // namespace ems
