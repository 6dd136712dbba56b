// TSYE.EXE: the paint program on its emulated PC.
#include "host/host.h"
#include "shell/options.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  StartHost(HostProgram::kPaint);
  // Host paths among the arguments become the DOS paths of the same files.
  DosCommandLine line;
  MakeDosCommandLine(argc, argv, &line);
  int status = TsyeMain(line.argc(), line.argv.data());
  StopHost();
  return status;
}
