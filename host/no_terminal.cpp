// The terminal front end of a program built without one: the paint program always draws in
// its window or headless, and needs no curses.
#include <cstdio>

#include "host/front_ends.h"

namespace front_ends {

bool StartTerminal() {
  std::fprintf(stderr, "This program has no terminal front end.\n");
  return false;
}

void StopTerminal() {}

}  // namespace front_ends
