// Zeroing large blocks of the emulated PC's memory (video memory, the EMS page frame) without
// touching pages the process never used: clearing such a page in place would only make the
// system allocate it.
#pragma once

#include <cstddef>

// Makes `bytes` at `data` read as zero. Pages the process has in memory are cleared in place;
// every other whole page is handed back to the system, which gives it out zeroed when it is
// next touched. `data` must be memory of this process alone that starts out zero: zero-
// initialised static storage or the heap, never a shared mapping (a discarded page of static
// storage comes back as it was when the program was loaded).
void ZeroFill(void* data, size_t bytes);
