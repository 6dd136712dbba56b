// Finding the settings block inside the linked program file: the symbol g_config of its ELF
// symbol table, turned into a file offset through the section that holds it, where the bytes
// must start with the block's magic and version words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The file offset, or -1 with a reason in *error.
long LocateConfigBlock(const std::vector<uint8_t>& file, std::string* error);

bool ReadWholeFile(const char* path, std::vector<uint8_t>* file);
