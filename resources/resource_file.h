// Resource files: a 75-byte header (magic "VORNRSRC", a 65-byte description, a 16-bit count)
// followed by entries of a 10-byte header (4-character type, 32-bit id, 16-bit length) and
// their data, back to back in the order they were added. Used for TSYE.RES, TSYEPDR.RES,
// palette files and brush set files.
//
// The library keeps no state: every operation takes an open DOS file handle and starts from
// the header, so the file position on entry never matters. Every operation reports failure as
// 0 (or null) without a reason. Bytes after the last counted entry are not part of the
// contents: delete never shortens the file, and the next add overwrites what it left.
#pragma once

#include <cstdint>

namespace resources {

constexpr int kHeaderSize = 75;
constexpr int kDescriptionSize = 65;
constexpr int kEntryHeaderSize = 10;
constexpr uint32_t kFirstOfType = 0xFFFFFFFFu;  // the id LoadResource takes for "the first one"

struct ResourceEntry {
  char type[4];
  uint32_t id;
  uint16_t length;
};

// The handle is a DOS file handle; 0 means failure (DOS never hands out 0 for a file).
using ResourceHandle = int;

int CreateResourceFile(const char* file_name, const char* description);
// Open for reading and writing, as adding and deleting entries need.
ResourceHandle OpenResourceFile(const char* file_name);
// Open for reading only, for a program that never changes the file (so that a file it may not
// write, in a shared or read-only installation, still opens).
ResourceHandle OpenResourceFileForReading(const char* file_name);
void CloseResourceFile(ResourceHandle handle);
int ReadExact(void* destination, ResourceHandle handle, uint16_t count);

// Leave the file positioned at the first byte of the entry's data.
int FindResource(ResourceHandle handle, const char type[4], uint32_t id, ResourceEntry* entry);
int FindNthResource(ResourceHandle handle, const char type[4], uint16_t n, ResourceEntry* entry);

// Calls `visit` for each entry in file order, positioned at its data; afterwards the walk
// continues at the entry's data start plus its length, whatever the callback read. A visit
// result of 0 stops the walk and makes the result 0.
using ResourceVisitor = int (*)(const ResourceEntry& entry, ResourceHandle handle, uint16_t index,
                                void* context);
int EnumerateResources(ResourceHandle handle, ResourceVisitor visit, void* context);

int AddResource(ResourceHandle handle, const char type[4], uint32_t id, uint16_t length,
                const void* data);
// `key` holds the type and id in the first 8 bytes of an entry header.
int DeleteResource(ResourceHandle handle, const ResourceEntry& key);

// The data of the entry (id kFirstOfType: the first entry of the type), in a far-heap block of
// exactly its length that the caller frees with farheap::Free; null when missing, out of memory
// or short. The length goes to *length when it is given.
void* LoadResource(const char type[4], uint32_t id, ResourceHandle handle,
                   uint16_t* length = nullptr);

// The description text of an open file (at most 64 characters and a NUL).
int ReadDescription(ResourceHandle handle, char description[kDescriptionSize]);

}  // namespace resources
