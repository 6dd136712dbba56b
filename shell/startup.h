// Start-up, the main loop and shutdown of the paint program.
#pragma once

// The program's entry on the emulated PC: returns the exit status.
int TsyeMain(int argc, char** argv);

// The processor class from the flag tests: 86, 286, 386 or 486.
int DetectProcessor();

// Shutdown: leave graphics mode, read away the waiting keys, clear the text screen and free
// the document picture, the floating selection with its save-under and the clipboard.
void ShutDown();
