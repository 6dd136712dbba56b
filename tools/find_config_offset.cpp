// Writes the file offset of the settings block in the linked program as a header for the
// configurator of the same build.
//
//   find_config_offset TSYE.EXE OUTPUT.h
#include <cstdio>
#include <fstream>

#include "tools/config_locate.h"

int main(int argc, char** argv) {
  std::vector<uint8_t> file;
  std::string error = "cannot be read";
  long offset = -1;
  if (argc == 3 && ReadWholeFile(argv[1], &file)) offset = LocateConfigBlock(file, &error);
  if (argc != 3 || offset < 0) {
    std::fprintf(stderr, "find_config_offset: %s\n",
                 argc != 3 ? "usage: find_config_offset PROGRAM OUTPUT" : error.c_str());
    return 1;
  }
  std::ofstream out(argv[2]);
  out << "// Written by the build: where the settings block lies in TSYE.EXE.\n"
      << "#pragma once\n"
      << "constexpr long kConfigBlockOffset = " << offset << ";\n";
  return out ? 0 : 1;
}
