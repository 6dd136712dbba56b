// The files of the drawing settings, palettes and brush sets: resource files holding one
// resource, named in the file selector in the utility directory.
#pragma once

#include <cstddef>
#include <cstdint>

// Runs the file selector on the utility directory with the pattern "*." and `extension`. On a
// choice the utility directory becomes the chosen drive and directory, and `path` gets the full
// name: the name as chosen, or (with `own_extension`) with its extension replaced by
// `extension`; `display` gets the name alone. False when the selector was cancelled or the name
// does not fit.
bool ChooseUtilityFile(const char* extension, bool own_extension, char* path, size_t path_size,
                       char* display, size_t display_size);

// The first `count` bytes of the first resource of `type` in the resource file `path`. False,
// with `out` unchanged, when the file does not open as a resource file, holds no such resource,
// the resource is shorter than `count` or the file ends before them.
bool ReadFirstResource(const char* path, const char type[4], void* out, uint16_t count);

// A resource file at `path` with `description` and one resource of `type` with id 0, saved the
// safe way (SaveReplacing): a file already there stays as it was until the new one is complete,
// and on failure nothing of the new file remains.
bool WriteSingleResourceFile(const char* path, const char* description, const char type[4],
                             const void* data, uint16_t length);

enum class FileResult { kDone, kCancelled, kFailed };

// The editors' Load: a file chosen and the first `count` bytes of its first resource of `type`
// read into `out` (unchanged unless kDone). The caller reports a failure.
FileResult LoadSettingsFile(const char* extension, const char type[4], void* out, uint16_t count);
// The editors' Save: a file chosen (its extension made `extension`), the overwrite question
// when it exists, the file written. A failure is shown as "Error writing file"; cancelling the
// selector or declining the overwrite is silent.
FileResult SaveSettingsFile(const char* extension, const char* description, const char type[4],
                            const void* data, uint16_t length);
