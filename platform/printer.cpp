// The printer ports. A port is opened at its first use: a host file opened for appending, or
// a shell command started with its standard input on a pipe. The command runs in its own
// process group with its standard output sent to /dev/null (a spooler's "request id" line
// must not land in the program's own output); its standard error is left alone.
//
// A pipe, FIFO or device must never stop the program. Every port is written without blocking;
// bytes are gathered in the port's buffer and written in one go. A reader that takes no more
// makes the port busy, as a printer that is not ready: the buffered bytes wait and the caller
// asks the status again, so a reader that starts late or pauses loses nothing. SIGPIPE is
// ignored once, when the first command starts, so that a reader that has gone away shows as a
// failed write; that, a write error and a command that has exited (noticed by the next status
// call) fail the port: not ready until Initialise or CloseAll closes it, after which the next
// use opens it afresh.

#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace printer {
namespace {

constexpr int kPortCount = 3;
constexpr size_t kBufferBytes = 4096;
constexpr int kStatusWaitMs = 50;

enum class Kind : uint8_t { kClosed, kFile, kPipe };

struct Port {
  Kind kind = Kind::kClosed;
  bool failed = false;
  bool timed_out = false;  // the command stopped reading: closing does not wait for it
  int fd = -1;
  pid_t child = -1;  // -1 once reaped
  size_t pending = 0;
  uint8_t buffer[kBufferBytes];
};

struct State {
  Port ports[kPortCount];
  Timeouts timeouts;
  bool sigpipe_ignored = false;
};
State state;

void Sleep(int milliseconds) { poll(nullptr, 0, milliseconds); }

// Whether the command has exited (reaping it). A child that cannot be waited for, because the
// host reaps children itself, counts as ended.
bool ChildEnded(Port& port) {
  if (port.child < 0) return true;
  int status = 0;
  pid_t result = waitpid(port.child, &status, WNOHANG);
  if (result == 0) return false;
  port.child = -1;
  return true;
}

bool WaitForChild(Port& port, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 10) {
    if (ChildEnded(port)) return true;
    Sleep(10);
  }
  return ChildEnded(port);
}

bool StartCommand(Port& port, const std::string& command) {
  if (!state.sigpipe_ignored) {
    signal(SIGPIPE, SIG_IGN);
    state.sigpipe_ignored = true;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigmask(&attributes, &no_mask);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::string text = command;
  char shell_name[] = "sh";
  char option[] = "-c";
  char* argv[] = {shell_name, option, text.data(), nullptr};
  pid_t child = -1;
  int result = posix_spawn(&child, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(fds[0]);
  if (result != 0) {
    close(fds[1]);
    return false;
  }
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  port.fd = fds[1];
  port.child = child;
  return true;
}

void OpenPort(Port& port, int index) {
  char name[] = "TSYE_LPT?";
  name[8] = static_cast<char>('1' + index);
  const char* setting = std::getenv(name);
  std::string target;
  if (setting && *setting) {
    target = setting;
  } else {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) {
      target = std::string(cwd) + "/LPT" + static_cast<char>('1' + index) + ".PRN";
    }
  }
  if (!target.empty() && target[0] == '|') {
    port.kind = Kind::kPipe;
    port.failed = !StartCommand(port, target.substr(1));
  } else {
    port.kind = Kind::kFile;
    // Never blocking: a FIFO nobody reads fails at once, and a FIFO or device that takes no
    // more makes the port busy instead of holding the machine.
    port.fd = target.empty() ? -1
                             : open(target.c_str(),
                                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    port.failed = port.fd < 0;
  }
}

// Writes the buffered bytes, waiting at most `wait_ms` for a pipe or device that takes no more;
// true when none are left. Bytes it did not take stay buffered (the port is busy); a reader that
// has gone away or a write error fails the port and drops them.
bool Flush(Port& port, int wait_ms) {
  size_t done = 0;
  bool stalled = false;
  while (!port.failed && !stalled && done < port.pending) {
    ssize_t written = write(port.fd, port.buffer + done, port.pending - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      pollfd wanted{port.fd, POLLOUT, 0};
      int ready = poll(&wanted, 1, wait_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0 && (wanted.revents & POLLOUT)) continue;
      if (ready == 0) {
        stalled = true;
        continue;
      }
    }
    port.failed = true;  // reader gone or a write error
  }
  if (port.failed) {
    port.pending = 0;
    return false;
  }
  port.pending -= done;
  if (done > 0 && port.pending > 0) std::memmove(port.buffer, port.buffer + done, port.pending);
  return port.pending == 0;
}

void ClosePort(Port& port) {
  if (port.fd >= 0) {
    // What is still buffered gets one write time-out; a command that takes none of it in that
    // time has stopped reading and is not waited for.
    if (!port.failed && !Flush(port, state.timeouts.write_ms) && !port.failed)
      port.timed_out = true;
    close(port.fd);
  }
  const int end_wait = port.timed_out ? 0 : state.timeouts.end_ms;
  if (port.kind == Kind::kPipe && port.child > 0 && !WaitForChild(port, end_wait)) {
    kill(-port.child, SIGTERM);
    if (!WaitForChild(port, state.timeouts.kill_ms)) {
      kill(-port.child, SIGKILL);
      int status = 0;
      waitpid(port.child, &status, 0);
    }
  }
  port.kind = Kind::kClosed;
  port.failed = port.timed_out = false;
  port.fd = -1;
  port.child = -1;
  port.pending = 0;
}

// The port, opened if it is closed; null for no such port.
Port* Use(int port) {
  if (port < 0 || port >= kPortCount) return nullptr;
  Port& p = state.ports[port];
  if (p.kind == Kind::kClosed) OpenPort(p, port);
  return &p;
}

}  // namespace

uint8_t Status(int port) {
  Port* p = Use(port);
  if (!p) return kNotReady;
  // A short wait only: the caller asks again while the port is busy, and keeps the screen and
  // the keyboard going in between.
  const bool emptied = Flush(*p, std::min(kStatusWaitMs, state.timeouts.write_ms));
  if (!p->failed && p->kind == Kind::kPipe && ChildEnded(*p)) p->failed = true;
  if (p->failed) return kNotReady;
  return emptied ? kReady : kBusy;
}

uint8_t Initialise(int port) {
  if (port >= 0 && port < kPortCount && state.ports[port].failed) ClosePort(state.ports[port]);
  return Status(port);
}

uint8_t PrintCharacter(int port, uint8_t character) {
  Port* p = Use(port);
  if (!p || p->failed) return kNotReady;
  // A caller that did not wait for a busy port: the byte is taken only if room can be made.
  if (p->pending == kBufferBytes) Flush(*p, state.timeouts.write_ms);
  if (p->failed || p->pending == kBufferBytes) return kNotReady;
  p->buffer[p->pending++] = character;
  if (p->pending == kBufferBytes) Flush(*p, state.timeouts.write_ms);
  if (p->failed) return kNotReady;
  return p->pending == kBufferBytes ? kBusy : kReady;
}

void Close(int port) {
  if (port >= 0 && port < kPortCount) ClosePort(state.ports[port]);
}

void CloseAll() {
  for (Port& port : state.ports) ClosePort(port);
}

void SetTimeouts(const Timeouts& timeouts) { state.timeouts = timeouts; }

}  // namespace printer
