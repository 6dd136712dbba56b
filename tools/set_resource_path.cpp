// Sets the resource path of the settings block inside a program file to the root of a drive,
// as the configurator would for an installed copy.
//
//   set_resource_path TSYE.EXE LETTER
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "shell/config_block.h"
#include "tools/config_locate.h"

int main(int argc, char** argv) {
  std::vector<uint8_t> file;
  std::string error = "cannot be read";
  long offset = -1;
  bool letter_ok = argc == 3 && std::strlen(argv[2]) == 1 && std::isalpha(argv[2][0]);
  if (letter_ok && ReadWholeFile(argv[1], &file)) offset = LocateConfigBlock(file, &error);
  if (!letter_ok || offset < 0) {
    std::fprintf(stderr, "set_resource_path: %s\n",
                 letter_ok ? error.c_str() : "usage: set_resource_path PROGRAM LETTER");
    return 1;
  }
  char path[sizeof ConfigBlock::resource_path] = {};
  std::snprintf(path, sizeof path, "%c:\\", std::toupper(argv[2][0]));
  std::memcpy(file.data() + offset + offsetof(ConfigBlock, resource_path), path, sizeof path);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return out ? 0 : 1;
}
