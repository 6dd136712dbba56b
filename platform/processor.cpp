#include "platform/processor.h"

#include <cstdint>

namespace processor {

#if defined(__x86_64__)

bool PushStoresDecrementedStackPointer() {
  uint64_t pushed, before;
  asm volatile(
      "sub $128, %%rsp\n\t"  // step over the red zone the compiler may be using
      "mov %%rsp, %1\n\t"
      "push %%rsp\n\t"
      "pop %0\n\t"
      "add $128, %%rsp\n\t"
      : "=&r"(pushed), "=&r"(before)
      :
      : "memory");
  return pushed != before;
}

namespace {
// Sets `bit` in the flags register, reads the flags back and restores them.
bool FlagSticks(uint64_t bit) {
  uint64_t original, changed;
  asm volatile(
      "sub $128, %%rsp\n\t"
      "pushfq\n\t"
      "pop %0\n\t"
      "mov %0, %1\n\t"
      "xor %2, %1\n\t"
      "push %1\n\t"
      "popfq\n\t"
      "pushfq\n\t"
      "pop %1\n\t"
      "push %0\n\t"
      "popfq\n\t"
      "add $128, %%rsp\n\t"
      : "=&r"(original), "=&r"(changed)
      : "r"(bit)
      : "cc", "memory");
  return ((original ^ changed) & bit) != 0;
}
}  // namespace

bool CanSetNestedTaskFlag() { return FlagSticks(1u << 14); }
bool CanToggleAlignmentCheckFlag() { return FlagSticks(1u << 18); }

#else

// Other processors are at least as capable as the newest class the program knows.
bool PushStoresDecrementedStackPointer() { return false; }
bool CanSetNestedTaskFlag() { return true; }
bool CanToggleAlignmentCheckFlag() { return true; }

#endif

}  // namespace processor
