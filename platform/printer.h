// The BIOS printer service (interrupt 17h) on LPT1..LPT3 (ports 0..2).
//
// TSYE_LPT1 (..2, ..3) names a host file that output is appended to, or "|command" to pipe
// the output into a shell command (for example "|lp -o raw"). Default: LPT1.PRN (...) in the
// directory the program was started from. A pipe whose command has ended, or which takes no
// data for several seconds, reports the port as not ready (time-out and I/O error) instead of
// blocking. Output is gathered in a buffer and handed on when it is full, at every Status and
// Initialise call and when the ports are closed.
//
// Status bits: 80h not busy, 40h acknowledge, 20h out of paper, 10h selected, 08h I/O error,
// 01h time-out.
#pragma once

#include <cstdint>

namespace printer {

constexpr uint8_t kReady = 0x90;
constexpr uint8_t kNotReady = 0x09;

uint8_t Status(int port);                             // 17h/02h
uint8_t Initialise(int port);                         // 17h/01h
uint8_t PrintCharacter(int port, uint8_t character);  // 17h/00h: the status afterwards

// Ends one port's file or command (waiting for the command, as CloseAll does), so that a command
// such as a spooler sees the end of its input; the next use opens the port afresh.
void Close(int port);
void CloseAll();  // ends every pipe and file; the machine does it when switched off

// How long a pipe may take: a write that makes no progress for `write_ms` fails the port; at
// closing, a command gets `end_ms` to finish after its input is closed (none when its port
// failed by a time-out: it has stopped reading), then `kill_ms` after SIGTERM.
struct Timeouts {
  int write_ms = 3000;
  int end_ms = 5000;
  int kill_ms = 1000;
};
void SetTimeouts(const Timeouts& timeouts);

}  // namespace printer
