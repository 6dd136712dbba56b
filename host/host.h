// Starting the emulated PC on this machine, with the front end TSYE_VIDEO chooses:
//
//   headless   no window and no terminal: input from the script TSYE_SCRIPT, virtual time
//              (see host/script.h); a malformed script ends the process with status 2
//              before the program runs
//   none       as headless, but no graphics screen can be opened
//   (other)    the paint program gets an SDL2 window, opened when the program sets the
//              graphics mode; the configurator gets the terminal through curses
//
// The paint program's console is in line mode: its text goes to standard output. When the
// configurator ends, the text it left on the screen (its closing message) is printed on
// standard output, as the text stays on a PC's screen after a program ends.
#pragma once

enum class HostProgram { kPaint, kConfigurator };

// Switches the machine on (machine::PowerOn) and installs the front end.
void StartHost(HostProgram program);
// Takes the front end down (closes the window, restores the terminal) and switches the
// machine off (machine::PowerOff).
void StopHost();
