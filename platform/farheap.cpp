// The far heap's accounting. Blocks come from the host's allocator; what counts against the
// capacity is what DOS would have taken for them: a 16-byte block header plus the request,
// rounded up to whole 16-byte paragraphs.

#include "platform/farheap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace farheap {
namespace {

constexpr uint64_t kParagraph = 16;
constexpr uint64_t kBlockHeader = 16;

// Not reset by a power cycle: the blocks are host memory that only Free gives back.
struct State {
  uint64_t capacity = 65536ull * 1024;
  uint64_t in_use = 0;
  // The charge of each live block. Keeping it beside the block, not in front of it, lets Free
  // ignore a pointer that did not come from here instead of reading before it.
  std::unordered_map<void*, uint64_t> blocks;
};
State state;

uint64_t Charge(uint64_t bytes) {
  return (bytes + kBlockHeader + kParagraph - 1) / kParagraph * kParagraph;
}

void* Take(uint64_t bytes, bool zeroed) {
  if (bytes == 0 || bytes > UINT32_MAX) return nullptr;
  uint64_t charge = Charge(bytes);
  if (state.in_use + charge > state.capacity) return nullptr;
  void* block = zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
  if (!block) return nullptr;
  state.blocks[block] = charge;
  state.in_use += charge;
  return block;
}

}  // namespace

void* Allocate(uint32_t bytes) { return Take(bytes, false); }

void* AllocateZeroed(uint32_t count, uint32_t size) {
  return Take(static_cast<uint64_t>(count) * size, true);
}

void Free(void* block) {
  if (!block) return;
  auto it = state.blocks.find(block);
  if (it == state.blocks.end()) return;
  state.in_use -= it->second;
  state.blocks.erase(it);
  std::free(block);
}

uint32_t CoreLeft() {
  uint64_t left = state.capacity > state.in_use ? state.capacity - state.in_use : 0;
  return left > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(left);
}

uint32_t BytesInUse() {
  return state.in_use > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(state.in_use);
}

void SetCapacityKb(uint32_t kilobytes) { state.capacity = static_cast<uint64_t>(kilobytes) * 1024; }

}  // namespace farheap
