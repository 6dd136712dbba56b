// DOS file services (interrupt 21h) over host directories.
//
// DOS paths: an optional drive letter and colon, backslash-separated 8.3 names, compared
// without regard to case. Drive C: is the host's root directory unless TSYE_DRIVE_C names
// another, and drive Z: the folder that holds the running program unless TSYE_DRIVE_Z names
// another; TSYE_DRIVE_<letter>=<host dir> maps any drive. A drive without a mapping behaves
// like a drive with no disk in it: the call goes through the critical-error path (the
// installed handler is told; there is never a prompt) and fails with kDriveNotReady, and the
// current directory stays as it was.
//
// The current DOS directory at start is the host working directory spelled as a DOS path on
// C:. When the working directory cannot be spelled so (it lies outside C:'s host directory, a
// component is not an 8.3 name, or the path would be longer than 64 characters), its own drive
// is made for it: the first letter from D: on without a mapping, with the working directory as
// its root, and that drive is current.
//
// Name lookup tries, in this order: the host name pinned for that place (the working directory
// at start and the paths DosPathOfHost gave out: where host names differ only in case, the one
// the user started in or named wins), the name as spelled, then the first host name that is the
// same without regard to case.
//
// A path or name too long for its field (names beyond 8.3, directory paths beyond 64
// characters, a full path beyond 79) is refused with kPathNotFound, never shortened into
// another path; ".." above a drive's root is refused the same way, so nothing outside a
// drive's host directory can be reached. Listings show only host names that are valid 8.3
// names, upper-cased. A file created under a new name gets the name in upper case on the host,
// as DOS would have stored it; an existing host name keeps its spelling.
//
// A write that finds the disk full, or the process's file-size limit reached, writes what fits
// and returns the short count (the limit's signal is ignored, so it cannot end the program).
//
// Handles 0..4 are the standard devices; files get 5 and up (at most 20 open at once).
#pragma once

#include <cstdint>

namespace dos {

// DOS names have no case: a..z are upper-cased, every other byte stays (no host locale rule).
constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The extension of a path's file name: the text after the first '.' of the name (the part after
// the last '\', '/' or ':'), as it stands; null when the name has no '.'.
constexpr const char* ExtensionOf(const char* path) {
  if (!path) return nullptr;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  for (const char* p = name; *p; ++p)
    if (*p == '.') return p + 1;
  return nullptr;
}

enum Error : uint16_t {
  kNoError = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInsufficientMemory = 8,
  kInvalidAccess = 12,
  kInvalidDrive = 15,
  kNotSameDevice = 17,  // rename from one drive to another
  kNoMoreFiles = 18,
  kDriveNotReady = 21,
  kWriteFault = 29,
  kReadFault = 30,
  kFileExists = 80,
};

enum Attribute : uint8_t {
  kReadOnly = 0x01,
  kHidden = 0x02,
  kSystem = 0x04,
  kVolume = 0x08,
  kDirectory = 0x10,
  kArchive = 0x20,
};

enum OpenMode : uint8_t { kOpenRead = 0, kOpenWrite = 1, kOpenReadWrite = 2 };
enum SeekOrigin : uint8_t { kSeekSet = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// Every call sets the last error (kNoError on success).
Error LastError();

int Create(const char* path, uint8_t attributes);                // 3Ch: handle, or -1
int Open(const char* path, uint8_t mode);                        // 3Dh: handle, or -1
bool Close(int handle);                                          // 3Eh
uint16_t Read(int handle, void* buffer, uint16_t count);         // 3Fh: bytes read, 0 on error
uint16_t Write(int handle, const void* buffer, uint16_t count);  // 40h: bytes written
int32_t Seek(int handle, int32_t offset, uint8_t origin);        // 42h: new position or -1
// 4400h: device information word; bit 7 set for a character device (EMMXXXX0 when the
// EMS driver is present), clear for a file.
bool DeviceInformation(int handle, uint16_t* info);
bool Delete(const char* path);                              // 41h
bool GetAttributes(const char* path, uint8_t* attributes);  // 4300h (exists?)
bool Rename(const char* from, const char* to);              // 56h
// The safe end of a save: the complete new file `from` takes the place of the existing file
// `to` (56h as DOS refuses it, onto an existing name) while keeping what makes `to` the user's
// file. Through a symbolic link the file it leads to is replaced and the link stays; the file
// keeps its mode and its owner. A file with one name becomes the new file in one step; a file
// with several names (hard links), or one whose owner the new file cannot be given, stays one
// file and is overwritten in place: room for the new content is reserved first, and the file is
// cut to the new length only after the new content is on the disk. The new file is complete
// before anything of the old one changes; `from` is gone on success. The target must be a
// writable file (else kAccessDenied); no room to put the file in place is kWriteFault (the old
// file unchanged). A missing target is an ordinary rename. Both names on one drive.
bool ReplaceFile(const char* from, const char* to);
bool MakeDirectory(const char* path);    // 39h: kAccessDenied when the name exists
bool RemoveDirectory(const char* path);  // 3Ah: the directory must be empty

// Directory search (4Eh / 4Fh). `attributes` selects hidden, system and directory entries
// in addition to normal files, as DOS does. Entries come in host directory order.
struct FindData {
  uint8_t attribute;
  uint16_t time;  // DOS packed: hours << 11 | minutes << 5 | seconds / 2
  uint16_t date;  // DOS packed: (year - 1980) << 9 | month << 5 | day
  uint32_t size;
  char name[13];  // "NAME.EXT", upper case
  // Search state, private to the implementation.
  int32_t search_id;
};
bool FindFirst(const char* pattern, uint8_t attributes, FindData* found);
bool FindNext(FindData* found);
void FindClose(FindData* found);  // releases the search early; harmless after the end

uint8_t CurrentDrive();                  // 19h: 0 = A:
int SetCurrentDrive(uint8_t drive);      // 0Eh: the number of drive letters (26)
bool ChangeDirectory(const char* path);  // 3Bh
// 47h: the current directory of `drive` (0 = current, 1 = A:, ...) without the drive and the
// leading backslash, at most 64 characters.
bool GetCurrentDirectory(uint8_t drive, char* out);
// The C library's getcwd: "C:\WORK\PICS"; false when it does not fit `size`.
bool GetCwd(char* out, int size);
bool DriveMapped(uint8_t drive);  // 0 = A:

// Interrupt 24h: called for a failing drive with the drive (0 = A:) and the DOS error; the
// result (0 ignore, 1 retry, 2 abort, 3 fail) is recorded, but the call fails either way:
// the emulated DOS never retries and never asks.
using CriticalErrorHandler = int (*)(uint8_t drive, uint16_t error);
void SetCriticalErrorHandler(CriticalErrorHandler handler);
CriticalErrorHandler GetCriticalErrorHandler();
// Interrupt 23h: Ctrl-Break. The handler returns true to go on.
using CtrlBreakHandler = bool (*)();
void SetCtrlBreakHandler(CtrlBreakHandler handler);

// Host side: the host path a DOS path names, for the tests and the file-writing tools.
// False for a path that cannot be mapped (with the error in LastError()).
bool HostPath(const char* dos_path, char* host_path, int size);

// 60h: the full DOS path `dos_path` names, normalised: drive letter, absolute, "." and ".."
// applied, upper case ("c:pics\..\x.pcx" -> "C:\WORK\X.PCX"). The file need not exist.
bool FullPath(const char* dos_path, char* out, int size);

// Host side: the DOS path of host path `host_path` (absolute, or relative to the host working
// directory; "." and ".." as the host takes them), normalised, for the same file or folder: on
// the drive with the deepest root that holds it and can spell it in 8.3 names, otherwise on a
// new drive (the first free letter from D:) whose root is the file's folder. Every host name on
// the way is pinned: where folders or files differ only in case, the DOS path leads back to the
// one named. A file keeps its own name (a symbolic link is not resolved); its folder must exist.
// False when no DOS path can name it (a name that is not 8.3, no free drive letter).
bool DosPathOfHost(const char* host_path, char* out, int size);

// One argument of the program's command line as a host shell gave it, in the form the program
// takes: an argument that names an existing host file or folder, or a file in an existing host
// folder written with a "/" after its first character, becomes its DOS path (DosPathOfHost)
// in `out` and the result is true. Anything else passes unchanged (false, `out` untouched):
// the options ("/" and letters naming no host file), DOS paths, and bare names naming nothing
// (the DOS lookup ignores case).
bool CommandLineArgument(const char* argument, char* out, int size);

// Closes every handle and forgets the current directories; reads TSYE_DRIVE_* again.
void Reset();

}  // namespace dos
