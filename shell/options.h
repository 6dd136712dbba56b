// Command-line options: "/" and a three-letter key, each overriding one setting of the
// settings block in memory for this run.
#pragma once

#include <string>
#include <vector>

// Applies every argument from argv[1] on that starts with '/', in order; later options win.
void ApplyOptions(int argc, char** argv);
// The picture to open after start-up: the first argument when it does not start with '/'.
const char* CommandLineFileName(int argc, char** argv);

// The command line as the program takes it: argv[0], then every argument in the form of
// dos::CommandLineArgument, so that a host path the shell gave (relative, absolute, with "."
// and "..") names the same file as a DOS path. `argv` points into `texts`.
struct DosCommandLine {
  std::vector<std::string> texts;
  std::vector<char*> argv;
  int argc() const { return static_cast<int>(texts.size()); }
};
void MakeDosCommandLine(int argc, char** argv, DosCommandLine* line);
