// The extended-memory driver. Each block is a host byte vector; free memory is one pool, so
// the largest free block is all that is free.

#include "platform/xms.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace xms {
namespace {

constexpr uint8_t kNotImplemented = 0x80;
constexpr uint8_t kAllAllocated = 0xA0;
constexpr uint8_t kNoHandles = 0xA1;
constexpr uint8_t kInvalidHandle = 0xA2;
constexpr uint8_t kInvalidSourceHandle = 0xA3;
constexpr uint8_t kInvalidSourceOffset = 0xA4;
constexpr uint8_t kInvalidDestHandle = 0xA5;
constexpr uint8_t kInvalidDestOffset = 0xA6;
constexpr uint8_t kInvalidLength = 0xA7;

constexpr uint16_t kHandleLimit = 128;  // handle 0 stands for conventional memory

struct Block {
  bool used = false;
  uint32_t kilobytes = 0;
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
};

// allocated_kb is the sum of kilobytes over the used blocks. Allocate keeps it at or below
// size_kb, so the unsigned size_kb - allocated_kb never wraps.
struct State {
  uint32_t size_kb = 65535;
  uint32_t allocated_kb = 0;
  // Indexed by handle, hence one more than the limit; slot 0 is never handed out.
  std::vector<Block> blocks = std::vector<Block>(kHandleLimit + 1);
  uint8_t last_error = 0;
};

State state;

// Returns false so that a caller can record the code and fail in one statement. Successful calls
// leave the previous code in place.
bool Fail(uint8_t error) {
  state.last_error = error;
  return false;
}

Block* Find(uint16_t handle) {
  if (handle < 1 || handle > kHandleLimit || !state.blocks[handle].used) return nullptr;
  return &state.blocks[handle];
}

uint16_t Clamp16(uint32_t value) { return value > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(value); }

// The address of `length` bytes at one end of a move, or null with the error to report.
uint8_t* MoveEnd(uint16_t handle, uint32_t offset, const void* pointer, uint32_t length,
                 uint8_t bad_handle, uint8_t bad_offset, uint8_t* error) {
  // Conventional memory has no size to check against, so offset and length are ignored here, and a
  // null pointer is refused even for a length of 0.
  if (handle == 0) {
    if (!pointer) *error = bad_offset;
    return static_cast<uint8_t*>(const_cast<void*>(pointer));
  }
  Block* block = Find(handle);
  if (!block) {
    *error = bad_handle;
    return nullptr;
  }
  // Compared in two steps because offset + length could wrap in 32 bits: offset 0xFFFFFFFE with
  // length 4 would give 2. An offset equal to the size passes only with length 0.
  if (offset > block->size || length > block->size - offset) {
    *error = bad_offset;
    return nullptr;
  }
  return block->bytes.get() + offset;
}

}  // namespace

bool Installed() { return state.size_kb > 0; }

uint16_t Version() { return Installed() ? 0x0300 : 0; }

bool QueryFree(uint16_t* largest_kb, uint16_t* total_kb) {
  if (!Installed()) return Fail(kNotImplemented);
  // SetSizeKb accepts more than 16 bits can report: 100000 KiB free is returned as 65535.
  uint16_t free_kb = Clamp16(state.size_kb - state.allocated_kb);
  if (largest_kb) *largest_kb = free_kb;
  if (total_kb) *total_kb = free_kb;
  if (free_kb == 0) return Fail(kAllAllocated);
  return true;
}

bool Allocate(uint16_t kilobytes, uint16_t* handle) {
  State& s = state;
  if (!Installed()) return Fail(kNotImplemented);
  if (kilobytes > s.size_kb - s.allocated_kb) return Fail(kAllAllocated);
  for (uint16_t h = 1; h <= kHandleLimit; ++h) {
    Block& block = s.blocks[h];
    if (block.used) continue;
    size_t size = static_cast<size_t>(kilobytes) * 1024;
    block.bytes.reset(new (std::nothrow) uint8_t[size]());
    // The slot is not marked used and the total not raised until the host allocation has
    // succeeded.
    if (!block.bytes) return Fail(kAllAllocated);
    block.used = true;
    block.kilobytes = kilobytes;
    block.size = size;
    s.allocated_kb += kilobytes;
    if (handle) *handle = h;
    return true;
  }
  return Fail(kNoHandles);
}

bool Free(uint16_t handle) {
  if (!Installed()) return Fail(kNotImplemented);
  Block* block = Find(handle);
  if (!block) return Fail(kInvalidHandle);
  // Must come before the slot is reset, which clears kilobytes and releases the bytes.
  state.allocated_kb -= block->kilobytes;
  *block = Block();
  return true;
}

bool MoveBlock(const Move& move) {
  if (!Installed()) return Fail(kNotImplemented);
  if (move.length % 2 != 0) return Fail(kInvalidLength);
  uint8_t error = 0;
  const uint8_t* source = MoveEnd(move.source_handle, move.source_offset, move.source_pointer,
                                  move.length, kInvalidSourceHandle, kInvalidSourceOffset, &error);
  // The source is judged first, so a move with both ends bad reports the source's code.
  if (error) return Fail(error);
  uint8_t* dest = MoveEnd(move.dest_handle, move.dest_offset, move.dest_pointer, move.length,
                          kInvalidDestHandle, kInvalidDestOffset, &error);
  if (error) return Fail(error);
  // Both ends may lie in one block and overlap, which memcpy does not allow.
  if (move.length > 0) std::memmove(dest, source, move.length);
  return true;
}

uint8_t LastError() { return state.last_error; }

void SetSizeKb(uint32_t kilobytes) {
  // Drops every block, the total and the last error. The size is set afterwards because State{}
  // restores 65535.
  state = State{};
  state.size_kb = kilobytes;
}

uint16_t HandlesInUse() {
  uint16_t count = 0;
  for (const Block& block : state.blocks)
    count = static_cast<uint16_t>(count + (block.used ? 1 : 0));
  return count;
}

}  // namespace xms
