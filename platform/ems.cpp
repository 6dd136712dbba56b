// The expanded-memory driver. Logical pages live in host memory, allocated when first written
// back; the page frame is a separate 64 KiB block. Mapping copies, so what the program sees
// through the frame is the frame's copy: a pointer into a physical page shows whatever was
// last mapped there, exactly the rule the program has to follow on the real machine.
//
// One difference from hardware: the same logical page mapped into two physical pages at once
// gives two copies rather than one page seen twice. The program maps only physical page 0.

#include "platform/ems.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/zero_fill.h"

namespace ems {
namespace {

constexpr uint8_t kOk = 0x00;
constexpr uint8_t kInternalError = 0x80;
constexpr uint8_t kInvalidHandle = 0x83;
constexpr uint8_t kNoHandles = 0x85;
constexpr uint8_t kMoreThanTotal = 0x87;
constexpr uint8_t kMoreThanFree = 0x88;
constexpr uint8_t kZeroPages = 0x89;
constexpr uint8_t kLogicalPageOutOfRange = 0x8A;
constexpr uint8_t kPhysicalPageOutOfRange = 0x8B;

constexpr int kPhysicalPages = 4;
constexpr uint16_t kHandleLimit = 255;  // handle 0 belongs to the operating system
constexpr uint16_t kUnmap = 0xFFFF;
constexpr uint32_t kFrameLinear = static_cast<uint32_t>(kFrameSegment) << 4;
constexpr uint32_t kFrameBytes = kPhysicalPages * kPageBytes;

struct EmsHandle {
  bool used = false;
  std::vector<std::unique_ptr<uint8_t[]>> pages;  // null until first written back
};

struct Mapping {
  uint16_t handle = 0;  // 0: nothing mapped
  uint16_t logical = 0;
};

struct State {
  uint32_t total_pages = 32768 / 16;
  uint32_t allocated_pages = 0;
  EmsHandle handles[kHandleLimit + 1];
  Mapping frame_map[kPhysicalPages];
};

State state;
// The page frame. Kept out of `state` so that it is zero-initialised storage that no reset
// copies: pages of it the program never used are never touched.
uint8_t frame[kFrameBytes];

bool ValidHandle(uint16_t handle) {
  return handle >= 1 && handle <= kHandleLimit && state.handles[handle].used;
}

uint8_t* Physical(int page) { return frame + page * kPageBytes; }

void WriteBack(int physical) {
  Mapping& m = state.frame_map[physical];
  if (m.handle == 0) return;
  std::unique_ptr<uint8_t[]>& page = state.handles[m.handle].pages[m.logical];
  if (!page) page.reset(new uint8_t[kPageBytes]);
  std::memcpy(page.get(), Physical(physical), kPageBytes);
  m = Mapping();
}

}  // namespace

bool Present() { return state.total_pages > 0; }

uint8_t Status() { return Present() ? kOk : kInternalError; }

uint8_t GetPageFrame(uint16_t* segment) {
  if (!Present()) return kInternalError;
  if (segment) *segment = kFrameSegment;
  return kOk;
}

uint8_t GetPageCounts(uint16_t* unallocated, uint16_t* total) {
  if (!Present()) return kInternalError;
  if (unallocated) *unallocated = static_cast<uint16_t>(state.total_pages - state.allocated_pages);
  if (total) *total = static_cast<uint16_t>(state.total_pages);
  return kOk;
}

uint8_t AllocatePages(uint16_t pages, uint16_t* handle) {
  State& s = state;
  if (!Present()) return kInternalError;
  if (pages == 0) return kZeroPages;
  if (pages > s.total_pages) return kMoreThanTotal;
  if (pages > s.total_pages - s.allocated_pages) return kMoreThanFree;
  for (uint16_t h = 1; h <= kHandleLimit; ++h) {
    if (s.handles[h].used) continue;
    s.handles[h].used = true;
    s.handles[h].pages.resize(pages);
    s.allocated_pages += pages;
    if (handle) *handle = h;
    return kOk;
  }
  return kNoHandles;
}

uint8_t MapPage(uint8_t physical_page, uint16_t logical_page, uint16_t handle) {
  State& s = state;
  if (!Present()) return kInternalError;
  if (!ValidHandle(handle)) return kInvalidHandle;
  if (physical_page >= kPhysicalPages) return kPhysicalPageOutOfRange;
  if (logical_page == kUnmap) {
    WriteBack(physical_page);
    return kOk;
  }
  EmsHandle& h = s.handles[handle];
  if (logical_page >= h.pages.size()) return kLogicalPageOutOfRange;
  Mapping& m = s.frame_map[physical_page];
  if (m.handle == handle && m.logical == logical_page) return kOk;
  WriteBack(physical_page);
  // The page may be showing in another physical page: take its latest contents from there.
  for (int other = 0; other < kPhysicalPages; ++other) {
    if (s.frame_map[other].handle == handle && s.frame_map[other].logical == logical_page) {
      WriteBack(other);
    }
  }
  const std::unique_ptr<uint8_t[]>& page = h.pages[logical_page];
  if (page) {
    std::memcpy(Physical(physical_page), page.get(), kPageBytes);
  } else {
    std::memset(Physical(physical_page), 0, kPageBytes);
  }
  m = Mapping{handle, logical_page};
  return kOk;
}

uint8_t ReleasePages(uint16_t handle) {
  State& s = state;
  if (!Present()) return kInternalError;
  if (!ValidHandle(handle)) return kInvalidHandle;
  for (Mapping& m : s.frame_map) {
    if (m.handle == handle) m = Mapping();
  }
  EmsHandle& h = s.handles[handle];
  s.allocated_pages -= static_cast<uint32_t>(h.pages.size());
  h = EmsHandle();
  return kOk;
}

uint8_t* FramePointer(uint16_t segment, uint16_t offset) {
  if (!Present()) return nullptr;
  uint32_t linear = (static_cast<uint32_t>(segment) << 4) + offset;
  if (linear < kFrameLinear || linear >= kFrameLinear + kFrameBytes) return nullptr;
  return frame + (linear - kFrameLinear);
}

void SetSizeKb(uint32_t kilobytes) {
  state = State{};
  ZeroFill(frame, sizeof frame);
  uint32_t pages = kilobytes / (kPageBytes / 1024);
  state.total_pages = pages > 0xFFFF ? 0xFFFF : pages;
}

uint16_t HandlesInUse() {
  uint16_t count = 0;
  for (const EmsHandle& h : state.handles) count = static_cast<uint16_t>(count + (h.used ? 1 : 0));
  return count;
}

}  // namespace ems
