// Input scripts: the automation interface of both programs when they run headless.
//
// One command per line; a line whose first non-blank character is '#' is a comment, and so
// is everything from a word starting with '#' (except the text of `type` and the name of
// `key`, which are taken as written):
//
//   move X Y                             pointer to (X, Y)
//   down [left|right]   up               press a button (default left), release all
//   click X Y [left|right]               move, press, release
//   drag X1 Y1 X2 Y2 [left|right] [STEPS]  move to 1, press, STEPS moves to 2, release
//   key NAME                             one key (see host_keys::ParseKeyName)
//   type TEXT                            the characters of TEXT, one key each
//   hold KEY   release KEY               shift state: lshift rshift ctrl alt
//   wait MS                              leave the input alone for MS milliseconds
//   shot FILE                            screen shot
//   exit                                 switch the machine off
//
// The runner hands out the commands at the program's polls. Every command that changes the
// input (a move, a press, a release, a shift change, a key entering the buffer) is alone in
// its poll, so the program sees each change at least once before the next one happens. A
// change of the mouse counts as seen only when a mouse query has answered after it: a loop
// that tests the keyboard and then queries the mouse must not miss a click because the
// press came at the keyboard's poll and the release at the mouse's. (A program that stops
// querying the mouse holds the script up for kUnseenMouseMs at most.) Keys are translated
// when they are typed, with the shift keys held at that moment, and wait in the runner until
// the keyboard buffer has room, so none are lost. A shot and the end of the run wait until
// the program has read the keys in the buffer (for kStuckMs at most), so that a shot shows
// what the keys did and the machine is not switched off under a key not yet read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/keys.h"

namespace script {

enum class Op : uint8_t {
  kMove,
  kDown,
  kUp,
  kClick,
  kDrag,
  kKey,
  kType,
  kHold,
  kRelease,
  kWait,
  kShot,
  kExit,
};

struct Stroke {
  host_keys::Key key;
  char character;
  host_keys::Modifiers modifiers;
  uint16_t code = 0;  // when not 0, the BIOS code itself (characters beyond the US layout)
};

struct Command {
  Op op = Op::kExit;
  int line = 0;  // 1-based line of the script
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint16_t button = 1;          // bit 0 left, bit 1 right
  int steps = 8;                // drag
  uint8_t shift_bit = 0;        // hold, release: the bit of the BIOS shift-state byte
  uint32_t milliseconds = 0;    // wait
  std::vector<Stroke> strokes;  // key: one, type: one per character
  std::string file;             // shot
};

struct Script {
  std::vector<Command> commands;
};

// Parses a whole script. On the first malformed line returns false with `error` saying
// what is wrong, with the line's number and text.
bool Parse(std::string_view text, Script* script, std::string* error);
// Reads and parses the file; a file that cannot be read is an error too.
bool Load(const char* path, Script* script, std::string* error);

// What the machine is to do at one poll. Shots come first (they show the screen as the
// program left it); then at most one input change; or the end of the run.
struct PollActions {
  enum class End : uint8_t { kRunning, kExit, kStuck };

  std::vector<std::string> shots;
  bool move = false;  // pointer to (x, y)
  int16_t x = 0, y = 0;
  bool buttons_changed = false;
  uint16_t buttons = 0;
  bool shift_changed = false;
  uint8_t shift_state = 0;
  std::vector<uint16_t> keys;  // into the BIOS buffer, never more than the room it had
  End end = End::kRunning;
  std::string message;  // why the run is stuck
};

// The machine as the runner sees it at one poll.
struct PollState {
  uint64_t now_ms = 0;
  int buffer_room = 0;         // free slots in the keyboard buffer
  int keys_waiting = 0;        // keys in it the program has not read
  uint64_t mouse_queries = 0;  // mouse::QueryCount() before this poll's query answers
};

struct Runner {
  const Script* script = nullptr;
  bool mouse_unseen = false;  // a mouse change no query has answered yet
  uint64_t queries_at_change = 0;
  uint64_t changed_at = 0;
  size_t next = 0;  // the command being carried out
  int phase = 0;    // its step, for commands of several steps
  uint64_t wait_until = 0;
  uint64_t full_since = 0;  // when keys started waiting for a full buffer
  bool waiting_for_room = false;
  bool waiting_for_reads = false;  // a shot or the end waits for the buffer to empty
  uint64_t reads_since = 0;
  std::vector<uint16_t> queued_keys;
  size_t queued_next = 0;
  uint16_t buttons = 0;
  uint8_t shift_state = 0;
};

// Keys that wait this long (of the machine's time) for a buffer the program never empties
// stop the run: the script and the program disagree.
constexpr uint64_t kStuckMs = 10000;
constexpr uint64_t kUnseenMouseMs = 1000;

void StartRunner(const Script* script, Runner* runner);
// One poll of the program.
void Step(Runner* runner, const PollState& state, PollActions* actions);

}  // namespace script
