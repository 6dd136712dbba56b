/*
 * Lets the user choose a settings file and moves one block of bytes between it and memory.
 * LoadSettingsFile and SaveSettingsFile both start with ChooseUtilityFile, which also updates the
 * shared g_utility_directory, so the next selector opens where the last choice was made. Loading
 * then goes through ReadFirstResource, and saving through the overwrite question and
 * WriteSingleResourceFile.
 */
#include "colour/utility_files.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "documents/safe_save.h"
#include "drivers/format_driver.h"
#include "platform/dos_files.h"
#include "resources/resource_file.h"
#include "shell/program_state.h"
#include "ui/alerts.h"
#include "ui/file_selector.h"
#include "ui/message_table.h"

namespace {

constexpr char kDriveLetters[] = "ABCDEFGHIJ";

bool Exists(const char* path) { return dos::GetAttributes(path, nullptr); }

}  // namespace

bool ChooseUtilityFile(const char* extension, bool own_extension, char* path, size_t path_size,
                       char* display, size_t display_size) {
  char selector_path[kSelectorPathBytes];
  // snprintf returns the length it needed, so a result of the buffer's size or more means the
  // directory did not fit; the pattern is then used without it.
  if (std::snprintf(selector_path, sizeof selector_path, "%s*.%.3s", g_utility_directory,
                    extension) >= kSelectorPathBytes)
    std::snprintf(selector_path, sizeof selector_path, "*.%.3s", extension);
  char name[kSelectorNameBytes];
  if (SelectFile(selector_path, name, 48, 48, kDriveLetters, nullptr) == 0) return false;

  const char* slash = std::strrchr(selector_path, '\\');
  // The backslash is kept so that a name can be appended directly: "A:\ART\*.PAL" has its last one
  // at 6, which gives the 7 characters "A:\ART\". Without a backslash the directory becomes empty.
  const int directory = slash ? static_cast<int>(slash - selector_path + 1) : 0;
  std::snprintf(g_utility_directory, kDirectorySize, "%.*s", directory, selector_path);
  // The name is cut at its first dot: "SKY.OLD" with the extension "PAL" becomes "SKY.PAL".
  const int base = own_extension ? static_cast<int>(std::strcspn(name, ".")) : kSelectorNameBytes;
  int written;
  if (own_extension)
    written = std::snprintf(display, display_size, "%.*s.%.3s", base, name, extension);
  else
    written = std::snprintf(display, display_size, "%s", name);
  // A name cut short would mean a different file, so it is refused. The utility directory has
  // already changed by then.
  if (written < 0 || static_cast<size_t>(written) >= display_size) return false;
  written = std::snprintf(path, path_size, "%s%s", g_utility_directory, display);
  return written >= 0 && static_cast<size_t>(written) < path_size;
}

bool ReadFirstResource(const char* path, const char type[4], void* out, uint16_t count) {
  // Read only: a palette on a disk the user may not write to still loads.
  const resources::ResourceHandle handle = resources::OpenResourceFileForReading(path);
  if (!handle) return false;
  resources::ResourceEntry entry;
  std::vector<uint8_t> buffer(count);
  // ReadExact is given no offset and reads on from where FindNthResource left the file, so nothing
  // may move the position between the two calls.
  const bool read = resources::FindNthResource(handle, type, 0, &entry) && entry.length >= count &&
                    resources::ReadExact(buffer.data(), handle, count);
  resources::CloseResourceFile(handle);
  // The bytes pass through a buffer so that a read that fails halfway leaves out untouched.
  if (read) std::memcpy(out, buffer.data(), count);
  return read;
}

bool WriteSingleResourceFile(const char* path, const char* description, const char type[4],
                             const void* data, uint16_t length) {
  struct Resource {
    const char* description;
    const char* type;
    const void* data;
    uint16_t length;
  } resource = {description, type, data, length};
  // The lambda captures nothing; what it writes reaches it through context, which points at the
  // local resource above.
  const FileWriter write = [](const char* temporary, void* context) -> uint16_t {
    const auto* r = static_cast<const Resource*>(context);
    if (!resources::CreateResourceFile(temporary, r->description)) return kTsyeErrorCreating;
    const resources::ResourceHandle handle = resources::OpenResourceFile(temporary);
    if (!handle) return kTsyeErrorCreating;
    const bool added = resources::AddResource(handle, r->type, 0, r->length, r->data);
    // Closed whether or not the resource was added, so no handle is still open on the temporary
    // file when SaveReplacing carries on.
    resources::CloseResourceFile(handle);
    return added ? 0 : kTsyeErrorWriting;
  };
  return SaveReplacing(path, write, &resource) == 0;
}

FileResult LoadSettingsFile(const char* extension, const char type[4], void* out, uint16_t count) {
  char path[kDirectorySize + kSelectorNameBytes];
  char display[kSelectorNameBytes];
  if (!ChooseUtilityFile(extension, false, path, sizeof path, display, sizeof display))
    return FileResult::kCancelled;
  return ReadFirstResource(path, type, out, count) ? FileResult::kDone : FileResult::kFailed;
}

FileResult SaveSettingsFile(const char* extension, const char* description, const char type[4],
                            const void* data, uint16_t length) {
  char path[kDirectorySize + kSelectorNameBytes];
  char display[kSelectorNameBytes];
  if (!ChooseUtilityFile(extension, true, path, sizeof path, display, sizeof display))
    return FileResult::kCancelled;
  if (Exists(path) && AskOkCancel(MessageText(kMsgOverwriteFile), display) != kAnswerOk)
    return FileResult::kCancelled;
  if (WriteSingleResourceFile(path, description, type, data, length)) return FileResult::kDone;
  ShowError(kTsyeErrorWriting);
  return FileResult::kFailed;
}
