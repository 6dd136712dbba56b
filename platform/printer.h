// The BIOS printer service (interrupt 17h) on LPT1..LPT3 (ports 0..2).
//
// TSYE_LPT1 (..2, ..3) names a host file that output is appended to, or "|command" to pipe
// the output into a shell command (for example "|lp -o raw"). Default: LPT1.PRN (...) in the
// directory the program was started from. Output is gathered in a buffer and handed on when it
// is full, at every Status and Initialise call and when the ports are closed. Nothing blocks: a
// pipe, FIFO or device that takes no more data reports the port busy (the data waits in the
// buffer), and a pipe whose command has ended, a FIFO nobody reads or a write error reports it
// not ready (time-out and I/O error).
//
// Status bits: 80h not busy, 40h acknowledge, 20h out of paper, 10h selected, 08h I/O error,
// 01h time-out.
#pragma once

#include <cstdint>

namespace printer {

constexpr uint8_t kReady = 0x90;
constexpr uint8_t kNotReady = 0x09;
constexpr uint8_t kBusy = 0x10;  // selected, holding bytes it could not hand on yet

// Busy while bytes are still buffered after a short wait for the reader.
uint8_t Status(int port);      // 17h/02h
uint8_t Initialise(int port);  // 17h/01h
// The status afterwards: busy when the byte was taken but the buffer is full and the reader
// took none of it within the write time-out; not ready when the byte was not taken.
uint8_t PrintCharacter(int port, uint8_t character);  // 17h/00h

// Ends one port's file or command (waiting for the command, as CloseAll does), so that a command
// such as a spooler sees the end of its input; the next use opens the port afresh.
void Close(int port);
void CloseAll();  // ends every pipe and file; the machine does it when switched off

// How long a pipe may take: a full buffer waits at most `write_ms` for the reader before the port
// reports busy; at closing, the bytes still buffered get `write_ms`, then a command gets `end_ms`
// to finish after its input is closed (none when it took none of those bytes: it has stopped
// reading), then `kill_ms` after SIGTERM.
struct Timeouts {
  int write_ms = 250;
  int end_ms = 5000;
  int kill_ms = 1000;
};
void SetTimeouts(const Timeouts& timeouts);

}  // namespace printer
