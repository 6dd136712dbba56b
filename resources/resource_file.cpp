/*
 * Finds, lists, adds and deletes typed entries by walking the file from its header, since there is
 * no index. Walk does the searching and leaves the file at the matched entry's data, which is
 * where LoadResource reads and DeleteResource takes its bearings. Adding and deleting deal with
 * the entry bytes first and store the new count last through WriteHeaderCount. Keys need not be
 * unique: searches and deletion take the earliest match.
 */
#include "resources/resource_file.h"

#include <cstring>

#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "platform/little_endian.h"

namespace resources {
namespace {

constexpr char kMagic[8] = {'V', 'O', 'R', 'N', 'R', 'S', 'R', 'C'};

// A seek counts as good only if it lands exactly on the position asked for.
bool SeekTo(int handle, int32_t position) {
  return dos::Seek(handle, position, dos::kSeekSet) == position;
}
bool SkipForward(int handle, uint16_t count) {
  return count == 0 || dos::Seek(handle, count, dos::kSeekCurrent) >= 0;
}
int32_t Tell(int handle) { return dos::Seek(handle, 0, dos::kSeekCurrent); }

// Reads the header from offset 0; the count goes to *count.
bool ReadHeader(int handle, uint8_t header[kHeaderSize]) {
  // The magic is not compared here; OpenChecked does that once, at opening.
  return SeekTo(handle, 0) && ReadExact(header, handle, kHeaderSize);
}

// Fields are decoded from raw bytes because the struct may have padding that the file lacks. The
// type has no NUL and must be compared as four bytes.
bool ReadEntryHeader(int handle, ResourceEntry* entry) {
  uint8_t raw[kEntryHeaderSize];
  if (!ReadExact(raw, handle, kEntryHeaderSize)) return false;
  std::memcpy(entry->type, raw, 4);
  entry->id = Get32(raw + 4);
  entry->length = Get16(raw + 8);
  return true;
}

bool SameKey(const ResourceEntry& entry, const char type[4], uint32_t id) {
  return std::memcmp(entry.type, type, 4) == 0 && entry.id == id;
}

// Walks the counted entries, stopping at the first for which `match` holds, positioned at its
// data. Short reads and failed seeks end the walk without a match.
template <typename Match>
bool Walk(int handle, ResourceEntry* entry, Match match) {
  uint8_t header[kHeaderSize];
  if (!ReadHeader(handle, header)) return false;
  // The count follows the 8-byte magic and the 65-byte description: 8 + 65 = 73.
  uint16_t count = Get16(header + 73);
  for (uint16_t i = 0; i < count; ++i) {
    if (!ReadEntryHeader(handle, entry)) return false;
    // `entry` is overwritten at each step, so after a failed walk it may hold the last entry read,
    // not a match.
    if (match(*entry)) return true;
    if (!SkipForward(handle, entry->length)) return false;
  }
  return false;
}

// Rewrites all 75 bytes, so `header` must come from a fresh ReadHeader or the magic and
// description would be lost.
bool WriteHeaderCount(int handle, uint8_t header[kHeaderSize], uint16_t count) {
  Put16(header + 73, count);
  return SeekTo(handle, 0) && dos::Write(handle, header, kHeaderSize) == kHeaderSize;
}

}  // namespace

int CreateResourceFile(const char* file_name, const char* description) {
  int handle = dos::Create(file_name, 0);
  if (handle < 0) return 0;
  // Zero filling supplies the count of 0 and the NUL after the description.
  uint8_t header[kHeaderSize] = {};
  std::memcpy(header, kMagic, 8);
  size_t length = std::strlen(description);
  // A 70-character description keeps its first 64 characters.
  if (length > kDescriptionSize - 1) length = kDescriptionSize - 1;
  std::memcpy(header + 8, description, length);
  bool written = dos::Write(handle, header, kHeaderSize) == kHeaderSize;
  // The new file is closed again; adding entries takes a separate open.
  dos::Close(handle);
  return written ? 1 : 0;
}

namespace {
ResourceHandle OpenChecked(const char* file_name, uint8_t mode) {
  int handle = dos::Open(file_name, mode);
  if (handle <= 0) return 0;
  uint8_t header[kHeaderSize];
  if (!ReadExact(header, handle, kHeaderSize) || std::memcmp(header, kMagic, 8) != 0) {
    dos::Close(handle);
    return 0;
  }
  return handle;
}
}  // namespace

ResourceHandle OpenResourceFile(const char* file_name) {
  return OpenChecked(file_name, dos::kOpenReadWrite);
}

ResourceHandle OpenResourceFileForReading(const char* file_name) {
  return OpenChecked(file_name, dos::kOpenRead);
}

void CloseResourceFile(ResourceHandle handle) { dos::Close(handle); }

// A short read counts as failure, though the destination may already be partly written. A count of
// 0 succeeds without a DOS call.
int ReadExact(void* destination, ResourceHandle handle, uint16_t count) {
  if (count == 0) return 1;
  return dos::Read(handle, destination, count) == count ? 1 : 0;
}

int FindResource(ResourceHandle handle, const char type[4], uint32_t id, ResourceEntry* entry) {
  return Walk(handle, entry, [&](const ResourceEntry& e) { return SameKey(e, type, id); }) ? 1 : 0;
}

int FindNthResource(ResourceHandle handle, const char type[4], uint16_t n, ResourceEntry* entry) {
  uint16_t seen = 0;
  return Walk(handle, entry,
              [&](const ResourceEntry& e) {
                // The counter moves only on a type match, because && skips it otherwise. With
                // types A, B, A and n = 1, the first A compares 0, B is passed over and the second
                // A matches.
                return std::memcmp(e.type, type, 4) == 0 && seen++ == n;
              })
             ? 1
             : 0;
}

int EnumerateResources(ResourceHandle handle, ResourceVisitor visit, void* context) {
  uint8_t header[kHeaderSize];
  if (!ReadHeader(handle, header)) return 0;
  // Read once, so an entry that a visit adds is not itself visited.
  uint16_t count = Get16(header + 73);
  for (uint16_t i = 0; i < count; ++i) {
    ResourceEntry entry;
    if (!ReadEntryHeader(handle, &entry)) return 0;
    int32_t data_start = Tell(handle);
    if (data_start < 0) return 0;
    if (!visit(entry, handle, i, context)) return 0;
    if (!SeekTo(handle, data_start + entry.length)) return 0;
  }
  return 1;
}

int AddResource(ResourceHandle handle, const char type[4], uint32_t id, uint16_t length,
                const void* data) {
  uint8_t header[kHeaderSize];
  if (!ReadHeader(handle, header)) return 0;
  // This id could be stored but LoadResource would take it as a request for the first entry of the
  // type.
  if (id == kFirstOfType) return 0;
  uint16_t count = Get16(header + 73);
  // One more entry would wrap the 16-bit count to 0 and hide the whole contents.
  if (count == 0xFFFF) return 0;
  // Skipping every counted entry leaves the position where the new one belongs.
  for (uint16_t i = 0; i < count; ++i) {
    ResourceEntry entry;
    if (!ReadEntryHeader(handle, &entry) || !SkipForward(handle, entry.length)) return 0;
  }
  uint8_t raw[kEntryHeaderSize] = {};
  std::memcpy(raw, type, 4);
  Put32(raw + 4, id);
  Put16(raw + 8, length);
  if (dos::Write(handle, raw, kEntryHeaderSize) != kEntryHeaderSize) return 0;
  if (length > 0 && dos::Write(handle, data, length) != length) return 0;
  // Until this write the old count stands, so an entry that was only partly written stays outside
  // the contents.
  return WriteHeaderCount(handle, header, static_cast<uint16_t>(count + 1)) ? 1 : 0;
}

// Only the type and id of `key` are used; the length comes from the entry found. The gap is closed
// by moving the rest of the file down in chunks as large as the removed entry.
int DeleteResource(ResourceHandle handle, const ResourceEntry& key) {
  ResourceEntry entry;
  if (!Walk(handle, &entry, [&](const ResourceEntry& e) { return SameKey(e, key.type, key.id); }))
    return 0;
  int32_t data_start = Tell(handle);
  if (data_start < 0) return 0;
  uint32_t block_size = entry.length + static_cast<uint32_t>(kEntryHeaderSize);
  auto* block = static_cast<uint8_t*>(farheap::Allocate(block_size));
  if (!block) return 0;
  // With a header at 200 and 90 data bytes, data starts at 210, the destination is 200, the source
  // 300 and the chunk 100. Moving front to back, a write covers only bytes already read.
  int32_t destination = data_start - kEntryHeaderSize;
  int32_t source = data_start + entry.length;
  bool ok = true;
  for (;;) {
    if (!SeekTo(handle, source)) {
      ok = false;
      break;
    }
    // DOS reads at most 65535 bytes a call; a block is at most 65545.
    uint32_t got = 0;
    while (got < block_size) {
      // The largest chunk, 65545 bytes, takes two reads: 65535 and then 10.
      uint16_t want = static_cast<uint16_t>(block_size - got > 0xFFFF ? 0xFFFF : block_size - got);
      uint16_t n = dos::Read(handle, block + got, want);
      got += n;
      // A short read means the end of the file; what was got so far is still written below.
      if (n < want) break;
    }
    // Nothing is read when the removed entry was the last thing in the file.
    if (got > 0) {
      if (!SeekTo(handle, destination)) {
        ok = false;
        break;
      }
      uint32_t put = 0;
      while (put < got) {
        uint16_t want = static_cast<uint16_t>(got - put > 0xFFFF ? 0xFFFF : got - put);
        if (dos::Write(handle, block + put, want) != want) {
          ok = false;
          break;
        }
        put += want;
      }
      if (!ok) break;
    }
    source += static_cast<int32_t>(block_size);
    destination += static_cast<int32_t>(block_size);
    if (got < block_size) break;
  }
  farheap::Free(block);
  if (!ok) return 0;
  // Walk keeps its header to itself, so it is read again. The count is at least 1 because an entry
  // was found, and cannot wrap below 0.
  uint8_t header[kHeaderSize];
  if (!ReadHeader(handle, header)) return 0;
  return WriteHeaderCount(handle, header, static_cast<uint16_t>(Get16(header + 73) - 1)) ? 1 : 0;
}

void* LoadResource(const char type[4], uint32_t id, ResourceHandle handle, uint16_t* length) {
  ResourceEntry entry;
  int found = id == kFirstOfType ? FindNthResource(handle, type, 0, &entry)
                                 : FindResource(handle, type, id, &entry);
  if (!found) return nullptr;
  // A zero-length entry still gets a block, so that the caller can tell it from a failure.
  void* data = farheap::Allocate(entry.length ? entry.length : 1);
  if (!data) return nullptr;
  // For an empty entry this succeeds without touching the one-byte block.
  if (!ReadExact(data, handle, entry.length)) {
    farheap::Free(data);
    return nullptr;
  }
  if (length) *length = entry.length;
  return data;
}

int ReadDescription(ResourceHandle handle, char description[kDescriptionSize]) {
  uint8_t header[kHeaderSize];
  if (!ReadHeader(handle, header)) return 0;
  std::memcpy(description, header + 8, kDescriptionSize);
  // The stored field may fill all 65 bytes, so the last one is forced to NUL.
  description[kDescriptionSize - 1] = '\0';
  return 1;
}

}  // namespace resources
