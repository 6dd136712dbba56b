// Changed files are written whole under a new name in the same folder and then moved over
// the old file in one step, so that a failure midway leaves the old file untouched.
#include <cstdio>
#include <cstring>

#include "installer/installer.h"
#include "platform/dos_files.h"
#include "platform/farheap.h"

namespace installer {
namespace {

constexpr uint16_t kChunk = 32768;

// A name no file has yet: INSTAL00.$$$ to INSTAL99.$$$.
bool FreeName(char name[kTemporaryNameSize]) {
  for (int number = 0; number < 100; ++number) {
    std::snprintf(name, kTemporaryNameSize, "INSTAL%02d.$$$", number);
    if (!dos::GetAttributes(name, nullptr) && dos::LastError() == dos::kFileNotFound) return true;
  }
  return false;
}

bool Copy(int source, int target, int32_t size, int32_t patch_offset, const uint8_t* patch,
          uint16_t patch_length, uint8_t* chunk) {
  if (dos::Seek(source, 0, dos::kSeekSet) != 0) return false;
  for (int32_t done = 0; done < size;) {
    uint16_t want = static_cast<uint16_t>(size - done < kChunk ? size - done : kChunk);
    if (dos::Read(source, chunk, want) != want) return false;
    // The part of the patch that falls into this chunk.
    int32_t from = patch_offset > done ? patch_offset : done;
    int32_t to =
        patch_offset + patch_length < done + want ? patch_offset + patch_length : done + want;
    if (from < to)
      std::memcpy(chunk + (from - done), patch + (from - patch_offset),
                  static_cast<size_t>(to - from));
    if (dos::Write(target, chunk, want) != want) return false;
    done += want;
  }
  return true;
}

}  // namespace

bool CopyBeside(int source, int32_t patch_offset, const uint8_t* patch, uint16_t patch_length,
                char temporary[kTemporaryNameSize]) {
  int32_t size = dos::Seek(source, 0, dos::kSeekEnd);
  if (size < 0 || patch_offset < 0 || patch_offset > size - patch_length) return false;
  auto* chunk = static_cast<uint8_t*>(farheap::Allocate(kChunk));
  if (!chunk) return false;
  bool copied = false;
  if (FreeName(temporary)) {
    int target = dos::Create(temporary, 0);
    if (target >= 0) {
      copied = Copy(source, target, size, patch_offset, patch, patch_length, chunk);
      copied = dos::Close(target) && copied;
      if (!copied) dos::Delete(temporary);
    }
  }
  farheap::Free(chunk);
  return copied;
}

bool MoveIntoPlace(const char* temporary, const char* target) {
  if (dos::ReplaceFile(temporary, target)) return true;
  dos::Delete(temporary);
  return false;
}

}  // namespace installer
