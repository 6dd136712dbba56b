// Program-wide state of the paint program that lives for the whole run.
#pragma once

#include <cstdint>

#include "resources/resource_file.h"

constexpr int kDirectorySize = 128;
// A whole path: a directory of kDirectorySize bytes and an 8.3 name, with room to spare.
constexpr int kPathBytes = kDirectorySize + 32;

extern uint8_t g_running;        // the main loop repeats while non-zero; Quit clears it
extern uint8_t g_document_open;  // 0 or FFh
extern int16_t g_modified;       // 0 or -1: changes not yet saved
extern resources::ResourceHandle g_resource_file;  // TSYE.RES, open for the whole run
// Open, Save and Save as work in the picture directory, every other file dialog in the
// utility directory. Both always end in a backslash.
extern char g_picture_directory[kDirectorySize];
extern char g_utility_directory[kDirectorySize];
