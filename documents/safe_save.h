// Saving a file without putting the old one at risk, for every file the program writes over:
// pictures, screen saves, and any other file written whole.
#pragma once

#include <cstdint>

// Writes the complete new file under the temporary DOS path it is given; 0 when it is complete,
// otherwise a result code of the error box (kTsyeErrorCreating, kTsyeErrorWriting, ...).
using FileWriter = uint16_t (*)(const char* temporary_path, void* context);

// Saves `path` the safe way: `write` makes the new file under a temporary name of `path`'s own
// file name inside a new "TSYE$nnn" folder beside it (writers may record the name in the file;
// where the folder cannot be made, a free name beside the file is used), and only when it
// returns 0 does the new file take the place of `path` (dos::ReplaceFile: the old file's mode,
// owner where allowed, symbolic link and other hard links stay). Whatever fails leaves the file
// `path` named exactly as it was and removes everything the write made. The result is write's,
// or 2 when no temporary place can be made or the new file cannot take the old one's place (a
// read-only file, say), or 4 when there is no room to put it in place.
uint16_t SaveReplacing(const char* path, FileWriter write, void* context);
