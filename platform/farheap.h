// The far heap: every far-heap and conventional-memory allocation of the program goes through
// here, counted against a capacity (TSYE_DOS_KB kilobytes, default 65536). CoreLeft is the
// "free conventional memory" the image store and the About box read.
#pragma once

#include <cstdint>

namespace farheap {

void* Allocate(uint32_t bytes);  // farmalloc: null when the capacity would be exceeded
void* AllocateZeroed(uint32_t count, uint32_t size);  // farcalloc
void Free(void* block);                               // farfree; null is ignored
uint32_t CoreLeft();  // capacity - bytes in use (block headers count too)
uint32_t BytesInUse();
void SetCapacityKb(uint32_t kilobytes);  // for tests and the machine's start

}  // namespace farheap
