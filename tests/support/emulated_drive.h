// A temporary host directory mapped as drive D: of the emulated PC, with the machine switched on
// fresh, for tests of the code that works through DOS file services.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/dos_files.h"
#include "platform/machine.h"
#include "tests/support/program_runner.h"

namespace e2e {

struct EmulatedDrive {
  EmulatedDrive() {
    setenv("TSYE_DRIVE_D", dir.path.c_str(), 1);
    machine::PowerOn();
    dos::SetCurrentDrive(3);
  }
  ~EmulatedDrive() {
    unsetenv("TSYE_DRIVE_D");
    machine::PowerOff();
  }
  // The host path of a file in the drive's root.
  std::string HostFile(const std::string& name) const { return dir.File(name); }
  TempDir dir;
};

}  // namespace e2e
