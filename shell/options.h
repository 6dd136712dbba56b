// Command-line options: "/" and a three-letter key, each overriding one setting of the
// settings block in memory for this run.
#pragma once

// Applies every argument from argv[1] on that starts with '/', in order; later options win.
void ApplyOptions(int argc, char** argv);
// The picture to open after start-up: the first argument when it does not start with '/'.
const char* CommandLineFileName(int argc, char** argv);
