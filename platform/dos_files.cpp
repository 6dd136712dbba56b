// DOS file services over host directories.
//
// Every path-taking call goes the same way: Parse turns the DOS text into a drive and a list
// of checked 8.3 components from the drive's root (relative paths start from the drive's
// current directory, "." and ".." are applied here, on the DOS side, so ".." can never climb
// out of a drive), then the drive must be ready (mapped, its host directory present; otherwise
// the critical-error path), then WalkDirectories finds each component on the host - the name
// as spelled first, then a case-insensitive scan - and checks with realpath that the result is
// still inside the drive's host directory, so a symbolic link cannot lead out of it either.
//
// Directory searches read the whole host directory at FindFirst and hand the matching entries
// out one by one; a search that is never finished is dropped once too many are open.
//
// A file handle keeps its own position and reads and writes at it (pread/pwrite), so a seek is
// only arithmetic. Small reads are served from a per-handle read-ahead block; the block is
// dropped whenever anything could have changed a file (any write, create, delete, rename or
// replace through this layer), so every read still sees what the file holds.

#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "platform/ems.h"
#include "platform/printer.h"

namespace dos {
namespace {

constexpr int kDriveCount = 26;
constexpr uint8_t kDriveC = 2;
constexpr uint8_t kDriveZ = 25;
constexpr uint8_t kDriveD = 3;
constexpr size_t kMaxDirectoryText = 64;  // "WORK\PICS": without drive and leading backslash
constexpr size_t kMaxFullPath = 79;       // "C:\WORK\PICS\NAME.EXT"
constexpr size_t kMaxInput = 127;         // the longest text DOS takes as a path at all
constexpr int kFirstFileHandle = 5;
constexpr int kHandleCount = 20;
constexpr size_t kMaxSearches = 64;
constexpr uint16_t kDeviceBit = 0x80;
constexpr size_t kReadAheadSize = 8192;

// One path component: the spelling to try on the host first, and its DOS form (upper case,
// "NAME." written as "NAME").
struct Component {
  std::string spelling;
  std::string dos;
};

struct Drive {
  bool mapped = false;
  std::string root;                  // resolved host directory
  std::vector<Component> directory;  // current directory, from the root
};

enum class HandleKind : uint8_t { kFree, kFile, kEmsDevice };

struct Handle {
  HandleKind kind = HandleKind::kFree;
  int fd = -1;
  uint8_t mode = kOpenRead;
  uint8_t drive = 0;
  int64_t position = 0;
  // Read-ahead: the file's bytes from read_ahead_start, valid while read_ahead_generation is
  // the current file generation.
  std::vector<uint8_t> read_ahead;
  size_t read_ahead_length = 0;
  int64_t read_ahead_start = 0;
  uint64_t read_ahead_generation = 0;
};

struct Search {
  int32_t id;
  std::vector<FindData> entries;
  size_t next;
};

// A host entry whose name wins over its case twins (the folder the program started in, the
// files and folders named on its command line): `name` in host directory `parent`.
struct Pin {
  std::string parent;
  std::string name;
  std::string dos;
};

struct State {
  bool ready = false;
  Drive drives[kDriveCount];
  std::vector<Pin> pins;
  uint8_t current_drive = kDriveC;
  Handle handles[kHandleCount];
  std::vector<Search> searches;  // oldest first
  int32_t next_search_id = 1;
  Error last_error = kNoError;
  CriticalErrorHandler critical_error_handler = nullptr;
  int critical_error_answer = 0;
  CtrlBreakHandler ctrl_break_handler = nullptr;
  // Counts the calls that may have changed a file's content; read-ahead blocks filled under an
  // earlier count are stale.
  uint64_t file_generation = 1;
};

State state;

void EnsureReady() {
  if (!state.ready) Reset();
}

bool Fail(Error error) {
  state.last_error = error;
  return false;
}

uint16_t FailCount(Error error) {
  state.last_error = error;
  return 0;
}

int FailHandle(Error error) {
  state.last_error = error;
  return -1;
}

bool Succeed() {
  state.last_error = kNoError;
  return true;
}

// --- Names ---------------------------------------------------------------------------------

bool NameCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

// An 8.3 name (wildcards * and ? allowed when `wildcards`): its DOS form goes to *dos.
bool CheckName(const std::string& text, bool wildcards, std::string* dos) {
  size_t dot = text.find('.');
  std::string base = text.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (extension.find('.') != std::string::npos) return false;
  for (const std::string* part : {&base, &extension}) {
    for (char c : *part) {
      if (!NameCharacter(c) && !(wildcards && (c == '*' || c == '?'))) return false;
    }
  }
  std::string result;
  for (char c : base) result += Upper(c);
  if (!extension.empty()) {
    result += '.';
    for (char c : extension) result += Upper(c);
  }
  *dos = result;
  return true;
}

// The 11-character directory-entry form DOS compares names in: blank-padded name and
// extension, "*" turned into "?" up to the end of its field. "." and ".." keep their dots.
void DirectoryForm(const std::string& name, char form[11]) {
  std::memset(form, ' ', 11);
  if (name == "." || name == "..") {
    std::memcpy(form, name.data(), name.size());
    return;
  }
  size_t dot = name.find('.');
  auto fill = [&](const std::string& part, char* field, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        for (size_t j = i; j < width; ++j) field[j] = '?';
        return;
      }
      field[i] = part[i];
    }
  };
  fill(name.substr(0, dot), form, 8);
  if (dot != std::string::npos) fill(name.substr(dot + 1), form + 8, 3);
}

// "?" matches any character, a blank included, as in DOS.
bool Matches(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

std::string BaseName(const std::string& dos_name) { return dos_name.substr(0, dos_name.find('.')); }

std::string DirectoryText(const std::vector<Component>& directory) {
  std::string text;
  for (const Component& c : directory) {
    if (!text.empty()) text += '\\';
    text += c.dos;
  }
  return text;
}

// --- Host side -----------------------------------------------------------------------------

std::string HostJoin(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

bool RealPath(const std::string& path, std::string* real) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) return false;
  *real = buffer;
  return true;
}

bool Inside(const std::string& root, const std::string& real) {
  if (root == "/") return true;
  return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                          real[root.size()] == '/');
}

// Whether host path `path` resolves to a place inside the drive's host directory.
bool ResolvesInside(const Drive& drive, const std::string& path) {
  std::string real;
  return RealPath(path, &real) && Inside(drive.root, real);
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The owner's write permission stands for the read-only attribute; tests run as root, where
// the host would let any file be written.
bool HostReadOnly(const struct stat& info) { return (info.st_mode & S_IWUSR) == 0; }

uint8_t HostAttributes(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return kDirectory;
  return static_cast<uint8_t>(kArchive | (HostReadOnly(info) ? kReadOnly : 0));
}

// The pinned entry of host directory `directory` whose DOS form is `dos`, when it still exists.
bool PinnedEntry(const std::string& directory, const std::string& dos, std::string* host_name) {
  struct stat info;
  for (const Pin& pin : state.pins) {
    if (pin.parent != directory || pin.dos != dos) continue;
    if (lstat(HostJoin(directory, pin.name).c_str(), &info) != 0) continue;
    *host_name = pin.name;
    return true;
  }
  return false;
}

// The entry of host directory `directory` that `component` names: a pinned entry (the one the
// user started in or named) first, then its own spelling when that exists, otherwise the first
// entry in directory order whose DOS form is the same.
bool FindHostEntry(const std::string& directory, const Component& component,
                   std::string* host_name) {
  if (PinnedEntry(directory, component.dos, host_name)) return true;
  struct stat info;
  if (lstat(HostJoin(directory, component.spelling).c_str(), &info) == 0) {
    *host_name = component.spelling;
    return true;
  }
  DIR* dir = opendir(directory.c_str());
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    std::string dos;
    if (CheckName(entry->d_name, false, &dos) && dos == component.dos) {
      *host_name = entry->d_name;
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

// --- DOS paths -----------------------------------------------------------------------------

// What the last component of a path is taken as.
enum class LastPart : uint8_t {
  kName,      // a file name (may be empty: "C:\PICS\")
  kPattern,   // a file name with wildcards
  kDirectory  // one more directory
};

struct DosPath {
  uint8_t drive = 0;
  std::vector<Component> directory;
  Component name;  // empty for a path that ends in a directory
};

bool Separator(char c) { return c == '\\' || c == '/'; }

Error Parse(const char* text, LastPart last, DosPath* path) {
  if (!text) return kPathNotFound;
  size_t length = std::strlen(text);
  if (length > kMaxInput) return kPathNotFound;
  const char* rest = text;
  path->drive = state.current_drive;
  if (length >= 2 && text[1] == ':') {
    char letter = Upper(text[0]);
    if (letter < 'A' || letter > 'Z') return kInvalidDrive;
    path->drive = static_cast<uint8_t>(letter - 'A');
    rest += 2;
  }
  path->directory.clear();
  path->name = Component();
  if (Separator(*rest)) {
    ++rest;
  } else {
    path->directory = state.drives[path->drive].directory;
  }

  std::vector<std::string> parts;
  std::string part;
  for (const char* p = rest;; ++p) {
    if (*p == '\0' || Separator(*p)) {
      parts.push_back(part);
      part.clear();
      if (*p == '\0') break;
    } else {
      part += *p;
    }
  }
  // A trailing separator leaves an empty last part: the path names a directory.
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    bool is_last = i + 1 == parts.size();
    if (p.empty()) {
      if (is_last) break;
      return kPathNotFound;  // "A\\B"
    }
    if (p == ".") continue;
    if (p == "..") {
      if (path->directory.empty()) return kPathNotFound;
      path->directory.pop_back();
      continue;
    }
    Component component{p, std::string()};
    bool as_name = is_last && last != LastPart::kDirectory;
    if (!CheckName(p, as_name && last == LastPart::kPattern, &component.dos)) {
      return kPathNotFound;
    }
    if (as_name) {
      path->name = component;
    } else {
      path->directory.push_back(component);
    }
  }

  std::string directory = DirectoryText(path->directory);
  if (directory.size() > kMaxDirectoryText) return kPathNotFound;
  size_t full = 3 + directory.size() + (directory.empty() ? 0 : 1) + path->name.dos.size();
  if (full > kMaxFullPath) return kPathNotFound;
  return kNoError;
}

// A drive that is not mapped, or whose host directory has gone, is a drive without a disk:
// the critical-error handler hears of it, and the call fails without a prompt. The handler
// may itself make DOS calls (to go back to a saved directory), so this is the last thing a
// failing call does.
bool DriveReady(uint8_t drive) {
  if (drive >= kDriveCount) return Fail(kInvalidDrive);
  const Drive& d = state.drives[drive];
  if (d.mapped && IsDirectory(d.root)) return true;
  if (state.critical_error_handler) {
    state.critical_error_answer = state.critical_error_handler(drive, kDriveNotReady);
  }
  return Fail(kDriveNotReady);
}

// Finds the host directory of `directory` on `drive`; the host spelling of each component
// replaces the given one.
Error WalkDirectories(const Drive& drive, std::vector<Component>* directory,
                      std::string* host_directory) {
  std::string host = drive.root;
  for (Component& component : *directory) {
    std::string host_name;
    if (!FindHostEntry(host, component, &host_name)) return kPathNotFound;
    host = HostJoin(host, host_name);
    if (!IsDirectory(host)) return kPathNotFound;
    component.spelling = host_name;
  }
  if (!ResolvesInside(drive, host)) return kPathNotFound;
  *host_directory = host;
  return kNoError;
}

// The usual start of a path-taking call: parse, check the drive, find the directory.
bool Locate(const char* text, LastPart last, DosPath* path, std::string* host_directory) {
  EnsureReady();
  Error error = Parse(text, last, path);
  if (error != kNoError) return Fail(error);
  if (!DriveReady(path->drive)) return false;
  error = WalkDirectories(state.drives[path->drive], &path->directory, host_directory);
  if (error != kNoError) return Fail(error);
  return true;
}

struct HostEntry {
  std::string path;
  struct stat info;
};

// The existing entry a located path names. Fails with `missing` when there is none, and with
// kPathNotFound when it leads out of the drive.
bool LocateEntry(const DosPath& path, const std::string& host_directory, Error missing,
                 HostEntry* entry) {
  std::string host_name;
  if (!FindHostEntry(host_directory, path.name, &host_name)) return Fail(missing);
  entry->path = HostJoin(host_directory, host_name);
  if (stat(entry->path.c_str(), &entry->info) != 0) return Fail(missing);  // dangling link
  if (!ResolvesInside(state.drives[path.drive], entry->path)) return Fail(kPathNotFound);
  return true;
}

bool IsEmsDevice(const DosPath& path) {
  return ems::Present() && BaseName(path.name.dos) == "EMMXXXX0";
}

Error ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    default:
      return kAccessDenied;
  }
}

int FreeHandle() {
  for (int h = kFirstFileHandle; h < kHandleCount; ++h) {
    if (state.handles[h].kind == HandleKind::kFree) return h;
  }
  return -1;
}

Handle* FileHandle(int handle) {
  if (handle < kFirstFileHandle || handle >= kHandleCount) return nullptr;
  Handle* h = &state.handles[handle];
  return h->kind == HandleKind::kFree ? nullptr : h;
}

bool StandardHandle(int handle) { return handle >= 0 && handle < kFirstFileHandle; }

// Called before anything that may change a file's content: every read-ahead block goes stale.
void FilesMayChange() { ++state.file_generation; }

// Up to `count` bytes at `offset`, fewer only at the end of the file; -1 on a read error.
ssize_t ReadAt(int fd, uint8_t* destination, size_t count, int64_t offset) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = pread(fd, destination + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Makes the handle's read-ahead block hold `count` bytes from its position, or all the file has
// from there; false on a read error.
bool FillReadAhead(Handle* h, uint16_t count) {
  int64_t end = h->read_ahead_start + static_cast<int64_t>(h->read_ahead_length);
  if (h->read_ahead_generation == state.file_generation && h->position >= h->read_ahead_start &&
      h->position + count <= end) {
    return true;
  }
  h->read_ahead.resize(kReadAheadSize);
  ssize_t n = ReadAt(h->fd, h->read_ahead.data(), kReadAheadSize, h->position);
  if (n < 0) {
    h->read_ahead_generation = 0;
    return false;
  }
  h->read_ahead_start = h->position;
  h->read_ahead_length = static_cast<size_t>(n);
  h->read_ahead_generation = state.file_generation;
  return true;
}

Handle OpenedHandle(HandleKind kind, int fd, uint8_t mode, uint8_t drive) {
  Handle handle;
  handle.kind = kind;
  handle.fd = fd;
  handle.mode = mode;
  handle.drive = drive;
  return handle;
}

int OpenDevice(uint8_t mode) {
  int slot = FreeHandle();
  if (slot < 0) return FailHandle(kTooManyOpenFiles);
  state.handles[slot] = OpenedHandle(HandleKind::kEmsDevice, -1, mode, 0);
  Succeed();
  return slot;
}

int OpenHostFile(const std::string& host_path, int flags, uint8_t mode, uint8_t drive) {
  int slot = FreeHandle();
  if (slot < 0) return FailHandle(kTooManyOpenFiles);
  int fd = open(host_path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return FailHandle(ErrorFromErrno(errno));
  state.handles[slot] = OpenedHandle(HandleKind::kFile, fd, mode, drive);
  Succeed();
  return slot;
}

// --- Searches ------------------------------------------------------------------------------

void PackTime(time_t when, uint16_t* date, uint16_t* time) {
  struct tm local;
  if (!localtime_r(&when, &local) || local.tm_year + 1900 < 1980) {
    *date = 1 << 5 | 1;  // 1 January 1980, the earliest DOS date
    *time = 0;
    return;
  }
  int year = local.tm_year + 1900;
  if (year > 2107) {
    *date = 127 << 9 | 12 << 5 | 31;
    *time = 23 << 11 | 59 << 5 | 29;
    return;
  }
  *date = static_cast<uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  *time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

FindData MakeEntry(const std::string& name, const struct stat& info) {
  FindData entry{};
  entry.attribute = HostAttributes(info);
  PackTime(info.st_mtime, &entry.date, &entry.time);
  entry.size = S_ISDIR(info.st_mode) ? 0
               : static_cast<uint64_t>(info.st_size) > UINT32_MAX
                   ? UINT32_MAX
                   : static_cast<uint32_t>(info.st_size);
  std::snprintf(entry.name, sizeof entry.name, "%s", name.c_str());
  return entry;
}

// Normal files are always found; hidden, system and directory entries only when asked for.
bool AttributesSelected(uint8_t entry, uint8_t wanted) {
  return (entry & (kHidden | kSystem | kDirectory) & ~wanted) == 0 && (entry & kVolume) == 0;
}

std::vector<FindData> ListDirectory(const DosPath& path, const std::string& host_directory,
                                    uint8_t attributes) {
  const Drive& drive = state.drives[path.drive];
  char pattern[11];
  DirectoryForm(path.name.dos, pattern);
  std::vector<FindData> found;
  auto offer = [&](const std::string& name, const struct stat& info) {
    char form[11];
    DirectoryForm(name, form);
    FindData entry = MakeEntry(name, info);
    if (Matches(pattern, form) && AttributesSelected(entry.attribute, attributes)) {
      found.push_back(entry);
    }
  };

  // A subdirectory starts with "." and ".."; the root has neither.
  if (!path.directory.empty()) {
    struct stat info;
    if (stat(host_directory.c_str(), &info) == 0) offer(".", info);
    std::string parent = host_directory + "/..";
    if (stat(parent.c_str(), &info) == 0) offer("..", info);
  }

  DIR* dir = opendir(host_directory.c_str());
  if (!dir) return found;
  std::set<std::string> seen;
  while (dirent* host = readdir(dir)) {
    std::string dos;
    if (!CheckName(host->d_name, false, &dos)) continue;  // "." and ".." fail here too
    if (!seen.insert(dos).second) continue;  // "a.txt" beside "A.TXT": one of them only
    std::string host_name = host->d_name;
    PinnedEntry(host_directory, dos, &host_name);  // the pinned twin, when there is one
    std::string host_path = HostJoin(host_directory, host_name);
    struct stat info;
    if (lstat(host_path.c_str(), &info) != 0) continue;
    if (S_ISLNK(info.st_mode) && !ResolvesInside(drive, host_path)) continue;
    if (stat(host_path.c_str(), &info) != 0) continue;
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) continue;
    offer(dos, info);
  }
  closedir(dir);
  return found;
}

void DropSearch(int32_t id) {
  for (auto it = state.searches.begin(); it != state.searches.end(); ++it) {
    if (it->id == id) {
      state.searches.erase(it);
      return;
    }
  }
}

// --- Start-up ------------------------------------------------------------------------------

// The components of host directory `real` (resolved) below the root of drive `d`, each an 8.3
// name; false when `real` is not on the drive or cannot be spelled so.
bool SpellOnDrive(uint8_t d, const std::string& real, std::vector<Component>* directory) {
  const Drive& drive = state.drives[d];
  directory->clear();
  if (!drive.mapped || !Inside(drive.root, real)) return false;
  size_t start = drive.root == "/" ? 1 : drive.root.size() + 1;
  while (start < real.size()) {
    size_t end = real.find('/', start);
    if (end == std::string::npos) end = real.size();
    Component component{real.substr(start, end - start), std::string()};
    if (!CheckName(component.spelling, false, &component.dos)) return false;
    directory->push_back(component);
    start = end + 1;
  }
  return DirectoryText(*directory).size() <= kMaxDirectoryText;
}

void AddPin(const std::string& parent, const Component& component) {
  for (const Pin& pin : state.pins)
    if (pin.parent == parent && pin.dos == component.dos) return;  // the first one named wins
  state.pins.push_back(Pin{parent, component.spelling, component.dos});
}

// Pins every component of `directory` on drive `d` (and `name`, when not empty), so that the
// DOS spelling leads back to these host entries even beside their case twins.
void PinPath(uint8_t d, const std::vector<Component>& directory, const Component& name) {
  std::string parent = state.drives[d].root;
  for (const Component& component : directory) {
    AddPin(parent, component);
    parent = HostJoin(parent, component.spelling);
  }
  if (!name.dos.empty()) AddPin(parent, name);
}

// Whether the DOS directory text leads to host directory `real`.
bool LeadsTo(const std::string& dos_directory, const std::string& real) {
  DosPath path;
  std::string host;
  std::string resolved;
  return Parse(dos_directory.c_str(), LastPart::kDirectory, &path) == kNoError &&
         state.drives[path.drive].mapped &&
         WalkDirectories(state.drives[path.drive], &path.directory, &host) == kNoError &&
         RealPath(host, &resolved) && resolved == real;
}

std::string DriveText(uint8_t d, const std::vector<Component>& directory) {
  return std::string(1, static_cast<char>('A' + d)) + ":\\" + DirectoryText(directory);
}

// Host directory `real` spelled on a drive that holds it (the one with the deepest root first,
// the current drive among equals), pinned so that it leads back. The drive, or -1.
int PlaceOnDrive(const std::string& real, const Component& name,
                 std::vector<Component>* directory) {
  std::vector<uint8_t> candidates;
  for (uint8_t d = 0; d < kDriveCount; ++d)
    if (state.drives[d].mapped && Inside(state.drives[d].root, real)) candidates.push_back(d);
  std::stable_sort(candidates.begin(), candidates.end(), [](uint8_t a, uint8_t b) {
    size_t la = state.drives[a].root.size(), lb = state.drives[b].root.size();
    if (la != lb) return la > lb;
    return a == state.current_drive && b != state.current_drive;
  });
  for (uint8_t d : candidates) {
    if (!SpellOnDrive(d, real, directory)) continue;
    size_t full = DriveText(d, *directory).size() + (directory->empty() ? 0 : 1) + name.dos.size();
    if (full > kMaxFullPath) continue;
    PinPath(d, *directory, name);
    if (LeadsTo(DriveText(d, *directory), real)) return d;
  }
  return -1;
}

// A drive of its own for a host directory no drive can spell: the first free letter from D:.
int NewDriveFor(const std::string& real) {
  for (uint8_t d = kDriveD; d < kDriveCount; ++d) {
    if (state.drives[d].mapped) continue;
    state.drives[d].mapped = true;
    state.drives[d].root = real;
    return d;
  }
  return -1;
}

void SetStartDirectory() {
  char buffer[PATH_MAX];
  std::string cwd;
  if (!getcwd(buffer, sizeof buffer) || !RealPath(buffer, &cwd)) return;
  // The working directory is a current directory of C: when C: can spell it, otherwise the
  // root of a drive of its own.
  std::vector<Component> directory;
  if (SpellOnDrive(kDriveC, cwd, &directory)) {
    PinPath(kDriveC, directory, Component());
    if (LeadsTo(DriveText(kDriveC, directory), cwd)) {
      state.drives[kDriveC].directory = directory;
      state.current_drive = kDriveC;
      return;
    }
  }
  int d = NewDriveFor(cwd);
  if (d >= 0) state.current_drive = static_cast<uint8_t>(d);
}

}  // namespace

Error LastError() { return state.last_error; }

int Create(const char* path, uint8_t attributes) {
  FilesMayChange();  // an existing file is emptied
  DosPath dos_path;
  std::string host_directory;
  if (!Locate(path, LastPart::kName, &dos_path, &host_directory)) return -1;
  if (dos_path.name.dos.empty()) return FailHandle(kPathNotFound);
  if (attributes & (kVolume | kDirectory)) return FailHandle(kAccessDenied);
  if (IsEmsDevice(dos_path)) return OpenDevice(kOpenReadWrite);
  std::string host_name;
  std::string host_path;
  int fd_flags = O_RDWR | O_CREAT | O_TRUNC;
  if (FindHostEntry(host_directory, dos_path.name, &host_name)) {
    // Replacing a file: it must be a writable file inside the drive (a link that dangles or
    // leads out is refused rather than followed).
    host_path = HostJoin(host_directory, host_name);
    struct stat info;
    if (stat(host_path.c_str(), &info) != 0 ||
        !ResolvesInside(state.drives[dos_path.drive], host_path)) {
      return FailHandle(kAccessDenied);
    }
    if (!S_ISREG(info.st_mode) || HostReadOnly(info)) return FailHandle(kAccessDenied);
  } else {
    // A new file gets its name as DOS would store it: upper case.
    host_path = HostJoin(host_directory, dos_path.name.dos);
    fd_flags |= O_EXCL;
  }
  int handle = OpenHostFile(host_path, fd_flags, kOpenReadWrite, dos_path.drive);
  if (handle >= 0 && (attributes & kReadOnly)) {
    struct stat info;
    int fd = state.handles[handle].fd;
    if (fstat(fd, &info) == 0) fchmod(fd, info.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
  }
  return handle;
}

int Open(const char* path, uint8_t mode) {
  EnsureReady();
  uint8_t access = mode & 0x07;  // the sharing and inheritance bits do not matter here
  if (access > kOpenReadWrite) return FailHandle(kInvalidAccess);
  DosPath dos_path;
  std::string host_directory;
  if (!Locate(path, LastPart::kName, &dos_path, &host_directory)) return -1;
  if (dos_path.name.dos.empty()) return FailHandle(kFileNotFound);
  if (IsEmsDevice(dos_path)) return OpenDevice(access);
  HostEntry entry;
  if (!LocateEntry(dos_path, host_directory, kFileNotFound, &entry)) return -1;
  if (!S_ISREG(entry.info.st_mode)) return FailHandle(kAccessDenied);
  if (access != kOpenRead && HostReadOnly(entry.info)) return FailHandle(kAccessDenied);
  int flags = access == kOpenRead ? O_RDONLY : access == kOpenWrite ? O_WRONLY : O_RDWR;
  return OpenHostFile(entry.path, flags, access, dos_path.drive);
}

bool Close(int handle) {
  EnsureReady();
  if (StandardHandle(handle)) return Succeed();
  Handle* h = FileHandle(handle);
  if (!h) return Fail(kInvalidHandle);
  if (h->kind == HandleKind::kFile) close(h->fd);
  *h = Handle();
  return Succeed();
}

uint16_t Read(int handle, void* buffer, uint16_t count) {
  EnsureReady();
  if (StandardHandle(handle)) {
    Succeed();
    return 0;  // the standard input has nothing for the program
  }
  Handle* h = FileHandle(handle);
  if (!h) return FailCount(kInvalidHandle);
  if (h->kind != HandleKind::kFile || h->mode == kOpenWrite) return FailCount(kAccessDenied);
  if (!buffer && count > 0) return FailCount(kInvalidFunction);
  auto* destination = static_cast<uint8_t*>(buffer);
  if (count < kReadAheadSize && FillReadAhead(h, count)) {
    int64_t end = h->read_ahead_start + static_cast<int64_t>(h->read_ahead_length);
    int64_t available = end > h->position ? end - h->position : 0;
    auto done = static_cast<uint16_t>(available < count ? available : count);
    if (done > 0) {
      std::memcpy(destination, h->read_ahead.data() + (h->position - h->read_ahead_start), done);
    }
    h->position += done;
    Succeed();
    return done;
  }
  ssize_t n = ReadAt(h->fd, destination, count, h->position);
  if (n < 0) return FailCount(kReadFault);
  h->position += n;
  Succeed();
  return static_cast<uint16_t>(n);
}

uint16_t Write(int handle, const void* buffer, uint16_t count) {
  EnsureReady();
  if (!buffer && count > 0) return FailCount(kInvalidFunction);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (StandardHandle(handle)) {
    // 1 and 2 are the host's output and error streams, 4 the printer on LPT1, 3 goes nowhere.
    if (handle == 1 || handle == 2) {
      uint16_t done = 0;
      while (done < count) {
        ssize_t n = write(handle, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done = static_cast<uint16_t>(done + n);
      }
      Succeed();
      return done;
    }
    if (handle == 4) {
      for (uint16_t i = 0; i < count; ++i) {
        if (printer::PrintCharacter(0, bytes[i]) & printer::kNotReady) {
          state.last_error = kWriteFault;
          return i;
        }
      }
    }
    Succeed();
    return handle == 0 ? 0 : count;
  }
  Handle* h = FileHandle(handle);
  if (!h) return FailCount(kInvalidHandle);
  if (h->kind != HandleKind::kFile || h->mode == kOpenRead) return FailCount(kAccessDenied);
  FilesMayChange();
  if (count == 0) {
    // Writing nothing sets the file's length to the current position, as DOS does.
    if (ftruncate(h->fd, static_cast<off_t>(h->position)) != 0) return FailCount(kWriteFault);
    Succeed();
    return 0;
  }
  uint16_t done = 0;
  while (done < count) {
    ssize_t n = pwrite(h->fd, bytes + done, count - done, static_cast<off_t>(h->position + done));
    if (n < 0 && errno == EINTR) continue;
    // A full disk, or a file-size limit reached, is a short count, not an error.
    if (n < 0 && errno != ENOSPC && errno != EFBIG) return FailCount(kWriteFault);
    if (n <= 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  h->position += done;
  Succeed();
  return done;
}

int32_t Seek(int handle, int32_t offset, uint8_t origin) {
  EnsureReady();
  if (origin > kSeekEnd) return FailHandle(kInvalidFunction);
  if (StandardHandle(handle)) {
    Succeed();
    return 0;
  }
  Handle* h = FileHandle(handle);
  if (!h) return FailHandle(kInvalidHandle);
  if (h->kind != HandleKind::kFile) {
    Succeed();
    return 0;
  }
  int64_t base = 0;
  if (origin == kSeekCurrent) base = h->position;
  if (origin == kSeekEnd) base = lseek(h->fd, 0, SEEK_END);
  if (base < 0) return FailHandle(kInvalidHandle);
  int64_t target = base + offset;
  if (target < 0 || target > INT32_MAX) return FailHandle(kInvalidFunction);
  h->position = target;
  Succeed();
  return static_cast<int32_t>(target);
}

bool DeviceInformation(int handle, uint16_t* info) {
  EnsureReady();
  if (!info) return Fail(kInvalidFunction);
  if (StandardHandle(handle)) {
    *info = kDeviceBit | (handle == 0 ? 0x01 : 0) | (handle == 1 ? 0x02 : 0);
    return Succeed();
  }
  Handle* h = FileHandle(handle);
  if (!h) return Fail(kInvalidHandle);
  // A file: its drive number in bits 0..5; the expanded-memory device also answers IOCTL.
  *info = h->kind == HandleKind::kEmsDevice ? (0x4000 | kDeviceBit) : h->drive;
  return Succeed();
}

bool Delete(const char* path) {
  FilesMayChange();
  DosPath dos_path;
  std::string host_directory;
  if (!Locate(path, LastPart::kName, &dos_path, &host_directory)) return false;
  if (dos_path.name.dos.empty()) return Fail(kPathNotFound);
  HostEntry entry;
  if (!LocateEntry(dos_path, host_directory, kFileNotFound, &entry)) return false;
  if (!S_ISREG(entry.info.st_mode) || HostReadOnly(entry.info)) return Fail(kAccessDenied);
  if (unlink(entry.path.c_str()) != 0) return Fail(ErrorFromErrno(errno));
  return Succeed();
}

bool GetAttributes(const char* path, uint8_t* attributes) {
  DosPath dos_path;
  std::string host_directory;
  if (!Locate(path, LastPart::kName, &dos_path, &host_directory)) return false;
  struct stat info;
  if (dos_path.name.dos.empty()) {
    if (stat(host_directory.c_str(), &info) != 0) return Fail(kPathNotFound);
  } else {
    HostEntry entry;
    if (!LocateEntry(dos_path, host_directory, kFileNotFound, &entry)) return false;
    info = entry.info;
  }
  if (attributes) *attributes = HostAttributes(info);
  return Succeed();
}

namespace {
// Writes the whole of `source` over the file `target` opens, in place: room for all of it is
// reserved before the first byte changes, and the file is cut to the new length only once the
// new content is written and on the disk. kWriteFault when there is no room (nothing changed
// then) or a write fails.
bool CopyOver(int source, const std::string& target) {
  struct stat from;
  if (fstat(source, &from) != 0) return Fail(kReadFault);
  int out = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (out < 0) return Fail(ErrorFromErrno(errno));
  struct stat to;
  bool ok = fstat(out, &to) == 0;
  if (ok && from.st_size > to.st_size) {
    if (fallocate(out, FALLOC_FL_KEEP_SIZE, 0, from.st_size) != 0) {
      // A file system that cannot reserve: at least the free space must be there.
      struct statvfs disk;
      ok = (errno == EOPNOTSUPP || errno == ENOSYS) && fstatvfs(out, &disk) == 0 &&
           static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize >=
               static_cast<uint64_t>(from.st_size - to.st_size);
    }
  }
  std::vector<uint8_t> buffer(ok ? 65536 : 0);
  for (off_t offset = 0; ok && offset < from.st_size;) {
    ssize_t n = pread(source, buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = pwrite(out, buffer.data() + done, static_cast<size_t>(n - done), offset + done);
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += w;
    }
    offset += n;
  }
  ok = ok && fsync(out) == 0 && ftruncate(out, from.st_size) == 0 && fsync(out) == 0;
  close(out);
  return ok ? Succeed() : Fail(kWriteFault);
}

// The complete new file `source` takes the place of the existing file `target` (`info` its
// status) and keeps what made the old one the user's file. A file with one name is replaced
// in one step by the new file, which first gets the old one's owner and mode. A file with
// other names (hard links), one whose owner the new file cannot be given (another user's file
// the user may write), or one the new file cannot be renamed onto (another file system), is
// overwritten in place, so that every name keeps seeing it and it keeps its owner.
bool PutInPlace(const std::string& source, const std::string& target, const struct stat& info) {
  int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(ErrorFromErrno(errno));
  bool complete = fsync(fd) == 0;  // on the disk before it takes the old file's place
  // The owner first: changing it clears the set-id bits the mode then puts back.
  if (complete && info.st_nlink == 1 && fchown(fd, info.st_uid, info.st_gid) == 0) {
    if (fchmod(fd, info.st_mode & 07777) == 0 && rename(source.c_str(), target.c_str()) == 0) {
      close(fd);
      return Succeed();
    }
    complete = errno == EXDEV || errno == EACCES || errno == EPERM;
  }
  bool copied = complete ? CopyOver(fd, target) : Fail(kWriteFault);
  close(fd);
  if (copied) unlink(source.c_str());
  return copied;
}

// Moves a file within its drive. An existing target is refused unless `replace` is set; then
// only a writable file is replaced, keeping the host's spelling of its name.
bool MoveFile(const char* from, const char* to, bool replace) {
  FilesMayChange();  // a replace may overwrite the target in place
  DosPath source;
  DosPath target;
  std::string source_directory;
  std::string target_directory;
  if (!Locate(from, LastPart::kName, &source, &source_directory)) return false;
  if (!Locate(to, LastPart::kName, &target, &target_directory)) return false;
  if (source.drive != target.drive) return Fail(kNotSameDevice);
  if (source.name.dos.empty() || target.name.dos.empty()) return Fail(kPathNotFound);
  HostEntry entry;
  if (!LocateEntry(source, source_directory, kFileNotFound, &entry)) return false;
  if (!S_ISREG(entry.info.st_mode)) return Fail(kAccessDenied);
  std::string target_path = HostJoin(target_directory, target.name.dos);
  std::string existing;
  if (FindHostEntry(target_directory, target.name, &existing)) {
    if (!replace) return Fail(kAccessDenied);
    // Through a symbolic link, the file it leads to is the one replaced; it must be a writable
    // file inside the drive.
    target_path = HostJoin(target_directory, existing);
    struct stat info;
    std::string real;
    if (stat(target_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || HostReadOnly(info) ||
        !ResolvesInside(state.drives[target.drive], target_path) || !RealPath(target_path, &real))
      return Fail(kAccessDenied);
    return PutInPlace(entry.path, real, info);
  }
  if (rename(entry.path.c_str(), target_path.c_str()) != 0) return Fail(ErrorFromErrno(errno));
  return Succeed();
}
}  // namespace

bool Rename(const char* from, const char* to) { return MoveFile(from, to, false); }

bool ReplaceFile(const char* from, const char* to) { return MoveFile(from, to, true); }

bool MakeDirectory(const char* path) {
  DosPath dos_path;
  std::string host_directory;
  if (!Locate(path, LastPart::kName, &dos_path, &host_directory)) return false;
  if (dos_path.name.dos.empty()) return Fail(kPathNotFound);
  std::string existing;
  if (FindHostEntry(host_directory, dos_path.name, &existing)) return Fail(kAccessDenied);
  if (mkdir(HostJoin(host_directory, dos_path.name.dos).c_str(), 0777) != 0)
    return Fail(ErrorFromErrno(errno));
  return Succeed();
}

bool RemoveDirectory(const char* path) {
  DosPath dos_path;
  std::string host_directory;
  if (!Locate(path, LastPart::kName, &dos_path, &host_directory)) return false;
  if (dos_path.name.dos.empty()) return Fail(kPathNotFound);
  HostEntry entry;
  if (!LocateEntry(dos_path, host_directory, kPathNotFound, &entry)) return false;
  if (!S_ISDIR(entry.info.st_mode)) return Fail(kPathNotFound);
  if (rmdir(entry.path.c_str()) != 0) return Fail(kAccessDenied);
  return Succeed();
}

bool FindFirst(const char* pattern, uint8_t attributes, FindData* found) {
  if (!found) return Fail(kInvalidFunction);
  found->search_id = 0;
  DosPath path;
  std::string host_directory;
  if (!Locate(pattern, LastPart::kPattern, &path, &host_directory)) return false;
  if (path.name.dos.empty()) return Fail(kNoMoreFiles);
  std::vector<FindData> entries = ListDirectory(path, host_directory, attributes);
  if (entries.empty()) return Fail(kNoMoreFiles);
  *found = entries[0];
  found->search_id = 0;
  if (entries.size() > 1) {
    if (state.searches.size() >= kMaxSearches) state.searches.erase(state.searches.begin());
    int32_t id = state.next_search_id++;
    if (state.next_search_id <= 0) state.next_search_id = 1;
    state.searches.push_back(Search{id, std::move(entries), 1});
    found->search_id = id;
  }
  return Succeed();
}

bool FindNext(FindData* found) {
  EnsureReady();
  if (!found) return Fail(kInvalidFunction);
  for (Search& search : state.searches) {
    if (search.id != found->search_id || found->search_id == 0) continue;
    int32_t id = search.id;
    *found = search.entries[search.next++];
    found->search_id = id;
    if (search.next == search.entries.size()) DropSearch(id);
    return Succeed();
  }
  found->search_id = 0;
  return Fail(kNoMoreFiles);
}

void FindClose(FindData* found) {
  EnsureReady();
  if (!found) return;
  if (found->search_id != 0) DropSearch(found->search_id);
  found->search_id = 0;
}

uint8_t CurrentDrive() {
  EnsureReady();
  state.last_error = kNoError;
  return state.current_drive;
}

int SetCurrentDrive(uint8_t drive) {
  EnsureReady();
  // Only a usable drive becomes current, so the current directory always exists.
  if (drive < kDriveCount && state.drives[drive].mapped && IsDirectory(state.drives[drive].root)) {
    state.current_drive = drive;
    state.last_error = kNoError;
  } else {
    state.last_error = kInvalidDrive;
  }
  return kDriveCount;
}

bool ChangeDirectory(const char* path) {
  DosPath dos_path;
  std::string host_directory;
  if (path && *path == '\0') return Fail(kPathNotFound);
  if (!Locate(path, LastPart::kDirectory, &dos_path, &host_directory)) return false;
  state.drives[dos_path.drive].directory = dos_path.directory;
  return Succeed();
}

bool GetCurrentDirectory(uint8_t drive, char* out) {
  EnsureReady();
  if (!out) return Fail(kInvalidFunction);
  uint8_t d = drive == 0 ? state.current_drive : static_cast<uint8_t>(drive - 1);
  if (d >= kDriveCount) return Fail(kInvalidDrive);
  if (!DriveReady(d)) return false;
  std::string text = DirectoryText(state.drives[d].directory);
  std::memcpy(out, text.c_str(), text.size() + 1);  // never beyond 64 characters
  return Succeed();
}

bool GetCwd(char* out, int size) {
  EnsureReady();
  if (!out || size <= 0) return Fail(kInvalidFunction);
  std::string text = std::string(1, static_cast<char>('A' + state.current_drive)) + ":\\" +
                     DirectoryText(state.drives[state.current_drive].directory);
  if (text.size() + 1 > static_cast<size_t>(size)) return Fail(kInvalidFunction);
  std::memcpy(out, text.c_str(), text.size() + 1);
  return Succeed();
}

bool DriveMapped(uint8_t drive) {
  EnsureReady();
  return drive < kDriveCount && state.drives[drive].mapped;
}

void SetCriticalErrorHandler(CriticalErrorHandler handler) {
  state.critical_error_handler = handler;
}

CriticalErrorHandler GetCriticalErrorHandler() { return state.critical_error_handler; }

void SetCtrlBreakHandler(CtrlBreakHandler handler) { state.ctrl_break_handler = handler; }

bool HostPath(const char* dos_path, char* host_path, int size) {
  DosPath path;
  std::string host_directory;
  if (!Locate(dos_path, LastPart::kName, &path, &host_directory)) return false;
  std::string result = host_directory;
  if (!path.name.dos.empty()) {
    std::string host_name;
    if (FindHostEntry(host_directory, path.name, &host_name)) {
      result = HostJoin(host_directory, host_name);
      struct stat info;
      if (lstat(result.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
          !ResolvesInside(state.drives[path.drive], result)) {
        return Fail(kPathNotFound);
      }
    } else {
      result = HostJoin(host_directory, path.name.dos);
    }
  }
  if (!host_path || size <= 0 || result.size() + 1 > static_cast<size_t>(size)) {
    return Fail(kPathNotFound);
  }
  std::memcpy(host_path, result.c_str(), result.size() + 1);
  return Succeed();
}

bool FullPath(const char* dos_path, char* out, int size) {
  EnsureReady();
  DosPath path;
  Error error = Parse(dos_path, LastPart::kName, &path);
  if (error != kNoError) return Fail(error);
  std::string text = DriveText(path.drive, path.directory);
  if (!path.name.dos.empty()) text += (path.directory.empty() ? "" : "\\") + path.name.dos;
  if (!out || size <= 0 || text.size() + 1 > static_cast<size_t>(size)) return Fail(kPathNotFound);
  std::memcpy(out, text.c_str(), text.size() + 1);
  return Succeed();
}

bool DosPathOfHost(const char* host_path, char* out, int size) {
  EnsureReady();
  if (!host_path || !*host_path || !out || size <= 0) return Fail(kPathNotFound);
  std::string path = host_path;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return Fail(kPathNotFound);
    path = HostJoin(cwd, path);
  }
  // A folder is resolved whole; a file by its folder, so that a link keeps its own name.
  std::string real;
  Component name;
  if (IsDirectory(path)) {
    if (!RealPath(path, &real)) return Fail(kPathNotFound);
  } else {
    size_t slash = path.rfind('/');
    name.spelling = path.substr(slash + 1);
    if (name.spelling == "." || name.spelling == ".." ||
        !CheckName(name.spelling, false, &name.dos))
      return Fail(kPathNotFound);
    if (!RealPath(slash == 0 ? "/" : path.substr(0, slash), &real) || !IsDirectory(real))
      return Fail(kPathNotFound);
  }
  std::vector<Component> directory;
  int d = PlaceOnDrive(real, name, &directory);
  if (d < 0) {
    d = NewDriveFor(real);
    if (d < 0) return Fail(kInvalidDrive);
    directory.clear();
  }
  std::string text = DriveText(static_cast<uint8_t>(d), directory);
  if (!name.dos.empty()) text += (directory.empty() ? "" : "\\") + name.dos;
  if (text.size() + 1 > static_cast<size_t>(size)) return Fail(kPathNotFound);
  std::memcpy(out, text.c_str(), text.size() + 1);
  return Succeed();
}

bool CommandLineArgument(const char* argument, char* out, int size) {
  EnsureReady();
  if (!argument || !out || size <= 0) return false;
  struct stat info;
  bool host = lstat(argument, &info) == 0;
  // A folder given with the file: the file need not exist yet. "/XYZ" naming nothing is an
  // option; a bare name naming nothing is left for the DOS lookup (which ignores case).
  const char* last_slash = std::strrchr(argument, '/');
  if (!host && last_slash && last_slash != argument) {
    std::string folder(argument, static_cast<size_t>(last_slash - argument));
    host = IsDirectory(folder);
  }
  return host && DosPathOfHost(argument, out, size);
}

namespace {
// The folder holding the running program file, which drive Z: shows unless it is mapped.
std::string ProgramFolder() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  path[length] = '\0';
  std::string folder(path);
  size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash == 0 ? 1 : slash);
}
}  // namespace

void Reset() {
  // A file-size limit (ulimit -f) must make a write come up short, as a full disk does, instead
  // of ending the program with its signal.
  std::signal(SIGXFSZ, SIG_IGN);
  for (Handle& h : state.handles) {
    if (h.kind == HandleKind::kFile) close(h.fd);
    h = Handle();
  }
  state.searches.clear();
  state.pins.clear();
  state.current_drive = kDriveC;
  for (int d = 0; d < kDriveCount; ++d) {
    Drive& drive = state.drives[d];
    drive = Drive();
    char name[] = "TSYE_DRIVE_?";
    name[11] = static_cast<char>('A' + d);
    const char* setting = std::getenv(name);
    std::string program_folder;
    if ((!setting || !*setting) && d == kDriveZ) {
      program_folder = ProgramFolder();
      setting = program_folder.empty() ? nullptr : program_folder.c_str();
    }
    if (!setting || !*setting) setting = d == kDriveC ? "/" : nullptr;
    std::string root;
    if (setting && RealPath(setting, &root) && IsDirectory(root)) {
      drive.mapped = true;
      drive.root = root;
    }
  }
  state.ready = true;
  SetStartDirectory();
  state.last_error = kNoError;
}

}  // namespace dos
