// The far heap: every far-heap and conventional-memory allocation of the program goes through
// here, counted against a capacity (TSYE_DOS_KB kilobytes, default 65536). CoreLeft is the
// "free conventional memory" the image store and the About box read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace farheap {

void* Allocate(uint32_t bytes);  // farmalloc: null when the capacity would be exceeded
void* AllocateZeroed(uint32_t count, uint32_t size);  // farcalloc
void Free(void* block);                               // farfree; null is ignored
uint32_t CoreLeft();  // capacity - bytes in use (block headers count too)
uint32_t BytesInUse();
void SetCapacityKb(uint32_t kilobytes);  // for tests and the machine's start

// A block of `count` T owned by a scope: freed when the owner goes, on every path out of the
// scope, unless Release hands it on. Empty (false) when the memory was not there.
template <typename T = uint8_t>
class Owned {
 public:
  explicit Owned(uint32_t count, bool zeroed = false) {
    if (count <= UINT32_MAX / sizeof(T)) {
      const auto bytes = static_cast<uint32_t>(count * sizeof(T));
      block_ = static_cast<T*>(zeroed ? AllocateZeroed(bytes, 1) : Allocate(bytes));
    }
  }
  ~Owned() { Free(block_); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  explicit operator bool() const { return block_ != nullptr; }
  T* get() const { return block_; }
  T& operator[](size_t i) const { return block_[i]; }
  T* Release() {
    T* block = block_;
    block_ = nullptr;
    return block;
  }

 private:
  T* block_ = nullptr;
};

}  // namespace farheap
