#include "platform/code_modules.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

namespace code_modules {

struct Module {
  void* handle;
};

namespace {

// An anonymous memory file marked executable where the kernel knows the flag (it refuses
// unknown flags, older kernels take every memory file as executable).
int CreateMemoryFile() {
  int fd = memfd_create("tsye-module", MFD_CLOEXEC | MFD_EXEC);
  if (fd < 0 && errno == EINVAL) fd = memfd_create("tsye-module", MFD_CLOEXEC);
  return fd;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The loader maps segments straight from the file and would fault on a page past its end, so a
// shared object of this machine's kind whose program headers and segments lie inside the bytes
// is all that goes to it.
bool LooksLoadable(const uint8_t* image, size_t size) {
  ElfW(Ehdr) header;
  if (size < sizeof header) return false;
  std::memcpy(&header, image, sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_type != ET_DYN ||
      header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phoff > size ||
      header.e_phnum > (size - header.e_phoff) / sizeof(ElfW(Phdr)))
    return false;
  for (int i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    std::memcpy(&segment, image + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset) return false;
  }
  return true;
}

int NameIsLoaded(dl_phdr_info* info, size_t, void* name) {
  return info->dlpi_name && std::strcmp(info->dlpi_name, static_cast<const char*>(name)) == 0;
}

void PathOf(int fd, char* path, size_t size) { std::snprintf(path, size, "/proc/self/fd/%d", fd); }

}  // namespace

Module* Load(const void* image, size_t size) {
  if (!LooksLoadable(static_cast<const uint8_t*>(image), size)) return nullptr;
  int fd = CreateMemoryFile();
  if (fd < 0) return nullptr;
  if (!WriteAll(fd, static_cast<const uint8_t*>(image), size)) {
    close(fd);
    return nullptr;
  }
  // The loader knows an object by the path it was opened under: a descriptor number that an
  // earlier module (still loaded, its own descriptor long closed) was opened under would hand
  // back that module. Step to a higher descriptor of the same file until the path is new.
  constexpr int kMaxTries = 64;
  int numbers[kMaxTries];
  int count = 0;
  numbers[count++] = fd;
  char path[40];
  PathOf(fd, path, sizeof path);
  while (dl_iterate_phdr(NameIsLoaded, path) != 0 && count < kMaxTries) {
    int next = fcntl(fd, F_DUPFD_CLOEXEC, numbers[count - 1] + 1);
    if (next < 0) break;
    numbers[count++] = next;
    PathOf(next, path, sizeof path);
  }
  void* handle =
      dl_iterate_phdr(NameIsLoaded, path) == 0 ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
  for (int i = 0; i < count; ++i) close(numbers[i]);
  if (!handle) return nullptr;
  auto* module = new (std::nothrow) Module{handle};
  if (!module) dlclose(handle);
  return module;
}

void* FindSymbol(Module* module, const char* name) {
  return module ? dlsym(module->handle, name) : nullptr;
}

Module* Unload(Module* module) {
  if (module) {
    dlclose(module->handle);
    delete module;
  }
  return nullptr;
}

}  // namespace code_modules
