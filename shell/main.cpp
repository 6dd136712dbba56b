// TSYE.EXE: the paint program on its emulated PC.
#include "host/host.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  StartHost(HostProgram::kPaint);
  int status = TsyeMain(argc, argv);
  StopHost();
  return status;
}
