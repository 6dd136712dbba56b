// The configurator on its emulated PC: the text screen in the terminal, or headless with an
// input script.
#include "host/host.h"
#include "installer/installer.h"

int main() {
  StartHost(HostProgram::kConfigurator);
  int status = installer::RunInstaller();
  StopHost();
  return status;
}
