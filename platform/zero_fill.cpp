/*
 * Splits a range at page boundaries so that only whole pages are ever discarded. ZeroFill clears
 * the part pages at both ends with memset and gives the pages between to ZeroPages, which asks
 * mincore about one batch at a time and treats neighbouring pages in the same state as one run.
 * Where mincore or madvise fails, memset clears the pages instead.
 */
#include "platform/zero_fill.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kMaxPagesPerQuery = 256;

size_t PageBytes() {
  const long bytes = sysconf(_SC_PAGESIZE);
  return bytes > 0 ? static_cast<size_t>(bytes) : size_t{4096};
}

// Zeroes the whole pages [begin, end): the resident ones in place, the others (never touched,
// or swapped out) by discarding them. Falls back to clearing everything in place.
void ZeroPages(uint8_t* begin, uint8_t* end, size_t page) {
  unsigned char resident[kMaxPagesPerQuery];
  while (begin < end) {
    const size_t pages = std::min(static_cast<size_t>(end - begin) / page, kMaxPagesPerQuery);
    const size_t span = pages * page;
    if (mincore(begin, span, resident) != 0) {
      std::memset(begin, 0, span);
    } else {
      size_t i = 0;
      while (i < pages) {
        const bool in_memory = resident[i] & 1;
        size_t j = i + 1;
        while (j < pages && (resident[j] & 1) == in_memory) ++j;
        uint8_t* run = begin + i * page;
        const size_t run_bytes = (j - i) * page;
        if (in_memory || madvise(run, run_bytes, MADV_DONTNEED) != 0)
          std::memset(run, 0, run_bytes);
        i = j;
      }
    }
    begin += span;
  }
}

}  // namespace

void ZeroFill(void* data, size_t bytes) {
  auto* begin = static_cast<uint8_t*>(data);
  uint8_t* end = begin + bytes;
  const size_t page = PageBytes();
  const auto round_up = [page](uint8_t* p) {
    const auto address = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<uint8_t*>((address + page - 1) / page * page);
  };
  // With 4096-byte pages, a range from address 5000 to 13000 gives 8192 and 12288: 3192 bytes of
  // head, one whole page, 712 bytes of tail.
  uint8_t* first_page = round_up(begin);
  uint8_t* last_page = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(end) / page * page);
  // Without a whole page inside, first_page can lie beyond end, and the head length below would
  // overrun the range.
  if (first_page >= last_page) {
    std::memset(begin, 0, bytes);
    return;
  }
  std::memset(begin, 0, static_cast<size_t>(first_page - begin));
  ZeroPages(first_page, last_page, page);
  std::memset(last_page, 0, static_cast<size_t>(end - last_page));
}
