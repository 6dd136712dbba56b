#include "documents/safe_save.h"

#include <cstdio>
#include <cstring>

#include "drivers/format_driver.h"
#include "platform/dos_files.h"
#include "shell/program_state.h"

namespace {

constexpr int kTemporaryAttempts = 100;

// The bare file name: what follows the last backslash or the drive's colon.
const char* FileNamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

// `path` split after its last backslash (or the drive's colon): the directory part, with the
// separator, goes to `directory`.
void DirectoryPart(const char* path, char* directory, size_t size) {
  const char* name = FileNamePart(path);
  size_t length = static_cast<size_t>(name - path);
  if (length >= size) length = size - 1;
  std::memcpy(directory, path, length);
  directory[length] = '\0';
}

bool Exists(const char* path) { return dos::GetAttributes(path, nullptr); }

// A new empty directory "TSYE$nnn" beside the file; false when none can be made.
bool MakeTemporaryDirectory(const char* directory, char* out, size_t size) {
  for (int n = 0; n < kTemporaryAttempts; ++n) {
    if (std::snprintf(out, size, "%sTSYE$%03d", directory, n) >= static_cast<int>(size))
      return false;
    if (dos::MakeDirectory(out)) return true;
    // Access denied means the name is taken: the next one. Anything else ends the search.
    if (dos::LastError() != dos::kAccessDenied) return false;
  }
  return false;
}

// A free name beside the file, as long as its own: the base name and ".$nn".
bool TemporaryName(const char* path, char* out, size_t size) {
  char directory[kPathBytes];
  DirectoryPart(path, directory, sizeof directory);
  const char* name = FileNamePart(path);
  size_t base = std::strcspn(name, ".");
  for (int n = 0; n < kTemporaryAttempts; ++n) {
    if (std::snprintf(out, size, "%s%.*s.$%02d", directory, static_cast<int>(base), name, n) >=
        static_cast<int>(size))
      return false;
    if (Exists(out)) continue;
    return dos::LastError() == dos::kFileNotFound;  // anything else: no name here will do
  }
  return false;
}

}  // namespace

uint16_t SaveReplacing(const char* path, FileWriter write, void* context) {
  char directory[kPathBytes];
  DirectoryPart(path, directory, sizeof directory);
  char temporary_directory[kPathBytes] = "";
  char temporary[kPathBytes];
  bool in_directory =
      MakeTemporaryDirectory(directory, temporary_directory, sizeof temporary_directory);
  if (in_directory) {
    // The name inside must still make a path DOS takes (a free name, not a too long one).
    bool fits = std::snprintf(temporary, sizeof temporary, "%s\\%s", temporary_directory,
                              FileNamePart(path)) < static_cast<int>(sizeof temporary);
    if (!fits || Exists(temporary) || dos::LastError() != dos::kFileNotFound) {
      dos::RemoveDirectory(temporary_directory);
      in_directory = false;
    }
  }
  // A path too long for one more directory level still has a name of its own length.
  if (!in_directory && !TemporaryName(path, temporary, sizeof temporary)) {
    return kTsyeErrorCreating;
  }

  uint16_t result = write(temporary, context);
  if (result == 0 && !dos::ReplaceFile(temporary, path))
    result = dos::LastError() == dos::kWriteFault ? kTsyeErrorWriting : kTsyeErrorCreating;
  if (result != 0) dos::Delete(temporary);
  if (in_directory) dos::RemoveDirectory(temporary_directory);
  return result;
}
