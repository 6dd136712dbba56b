// The file selector: the one dialog through which the user names every file.
//
// It lists the files of a directory that match a mask (narrowed by an optional filter), the
// subdirectories and a set of drive letters in one sorted list. Clicking a directory or a
// drive twice moves there; clicking a file twice, or typing a name and pressing Ok, chooses
// it. The caller's path follows the moves, so the caller gets the directory and the name back.
#pragma once

#include <cstdint>

// The caller's path text: drive, directory and mask, such as C:\PICS\*.PCX. The selector
// writes at most this many bytes into it (a move to a directory whose path would not fit is
// refused with a beep).
constexpr int kSelectorPathBytes = 80;
constexpr int kSelectorNameBytes = 13;  // at most 12 characters and the NUL
// List items: 14 characters and a NUL.
constexpr int kSelectorItemWidth = 14;
constexpr int kSelectorItemBytes = kSelectorItemWidth + 1;
// The most items one listing holds (the list's count is 16-bit); beyond it a directory lists
// its first entries only.
constexpr int kSelectorMaxItems = 32767;

// Non-zero to list the file.
using FileFilter = bool (*)(const char* name);

// Runs the selector with its window's inner top-left corner at (x, y); every caller passes 48.
// `path` holds at least kSelectorPathBytes bytes, `name` kSelectorNameBytes; `drives` is the
// text of drive letters to offer. Returns the first character of the chosen name: 0 when the
// user cancelled or confirmed an empty name.
uint8_t SelectFile(char* path, char* name, int16_t x, int16_t y, const char* drives,
                   FileFilter filter);

// The sorted items for a path: accepted file names, "\NAME" for each subdirectory without an
// extension (the parent as "\.."), "[ X ]" for each drive letter; kSelectorItemBytes bytes
// each, allocated from the far heap for the caller to free. Null, with *count 0, when there is
// nothing to list or no memory.
char* ListDirectory(const char* path, int16_t* count, const char* drives, FileFilter filter);

// Probes drive `drive` (0 = A:) by opening X:\TEMP.DAT for reading. True when the drive fails
// with a critical error (not ready); the working directory is the same afterwards.
bool DriveFails(int drive);

// The name field's key filter: letters (upper-cased), digits and "."; anything else is 0.
uint16_t FileNameFilter(uint16_t key);

// Accepts a name whose text after its first "." is the extension of an installed format
// driver.
bool PictureFileFilter(const char* name);
