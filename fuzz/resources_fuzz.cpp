// The resource-file library on whatever the fuzzer makes of a file: open, walk, find, load,
// delete and add must give 0 or null for a file that lies, never read past a buffer or loop.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "platform/machine.h"
#include "resources/resource_file.h"

namespace {

std::string Folder() {
  static std::string folder = [] {
    char pattern[] = "/tmp/tsye-resources-fuzz-XXXXXX";
    std::string made = mkdtemp(pattern) ? pattern : "/tmp";
    setenv("TSYE_DRIVE_F", made.c_str(), 1);
    machine::PowerOn();
    return made;
  }();
  return folder;
}

int ReadSome(const resources::ResourceEntry& entry, resources::ResourceHandle handle,
             uint16_t index, void*) {
  uint8_t buffer[64];
  uint16_t count = entry.length < sizeof buffer ? entry.length : sizeof buffer;
  resources::ReadExact(buffer, handle, count);
  return index < 1000 ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = Folder() + "/FUZZ.RES";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  if (size != 0) std::fwrite(data, 1, size, file);  // an empty input has no data pointer
  std::fclose(file);

  resources::ResourceHandle handle = resources::OpenResourceFile("F:\\FUZZ.RES");
  if (!handle) return 0;
  resources::EnumerateResources(handle, ReadSome, nullptr);
  resources::ResourceEntry entry;
  resources::FindNthResource(handle, "ICON", 2, &entry);
  uint16_t length = 0;
  if (void* loaded = resources::LoadResource("ICON", resources::kFirstOfType, handle, &length))
    farheap::Free(loaded);
  if (void* loaded = resources::LoadResource("TEXT", 3, handle, &length)) farheap::Free(loaded);
  resources::ResourceEntry key = {{'I', 'C', 'O', 'N'}, 0, 0};
  resources::DeleteResource(handle, key);
  resources::AddResource(handle, "TEXT", 7, 5, "hello");
  resources::CloseResourceFile(handle);
  if (farheap::BytesInUse() != 0) std::abort();  // every block given back
  return 0;
}
