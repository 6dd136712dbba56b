/*
 * Turns script text into a list of commands, then plays them as keyboard and mouse input, one poll
 * at a time. Parse cuts each line into words and builds a Command, stopping at the first bad line
 * with a numbered message. Step is called once a poll with the program's state and fills
 * PollActions for the front end to carry out; between polls the Runner holds the current command,
 * its phase, the held buttons and shift keys, and the waits in progress. StartRunner must come
 * before the first Step, and the Script must outlive the Runner, which keeps a pointer to it.
 */
#include "host/script.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "platform/code_page_437.h"
#include "platform/keyboard.h"

namespace script {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// One line cut into its command word, the words after it and the raw text after the
// command word (for `type`).
struct Words {
  // The command is a copy, but the arguments and the rest point into the line, so a Command must
  // copy whatever text it keeps.
  std::string command;
  std::vector<std::string_view> arguments;
  std::string_view rest;
};

Words Split(std::string_view line) {
  Words words;
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  size_t start = i;
  while (i < line.size() && !IsBlank(line[i])) ++i;
  words.command = Lower(line.substr(start, i - start));
  // The text of `type` starts after exactly one blank, so that leading spaces can be typed.
  words.rest = i < line.size() ? line.substr(i + 1) : std::string_view();
  // After `key` the first word may be '#' itself, the key of that name. Elsewhere a word starting
  // with '#' begins a comment that runs to the end of the line.
  bool name_as_written = words.command == "key";
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    std::string_view word = line.substr(start, i - start);
    // This ends the argument list but leaves the raw text whole, so `type a #b` types the '#' as
    // well.
    if (word[0] == '#' && !(name_as_written && words.arguments.empty())) break;
    words.arguments.push_back(word);
  }
  return words;
}

// The word in double quotes, to start a message about it. (Built by appending: GCC 12 at -O2
// warns of an overlapping copy in "literal" + std::string.)
std::string Quoted(std::string_view word) {
  std::string text = "\"";
  text.append(word).append("\"");
  return text;
}

// Builds the error for one line: "line N: what: text".
struct LineError {
  int number;
  std::string_view text;
  std::string* error;

  // Returns false so that a parser can report and fail in one statement, `return fail(...)`.
  bool operator()(const std::string& what) const {
    *error = "line " + std::to_string(number) + ": " + what + ": " + std::string(text);
    return false;
  }
};

bool ParseNumber(std::string_view word, long long low, long long high, long long* value) {
  size_t i = 0;
  bool negative = false;
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) {
    negative = word[0] == '-';
    i = 1;
  }
  // An empty word or a lone sign has no digits and is not a number.
  if (i == word.size()) return false;
  long long number = 0;
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    number = number * 10 + (word[i] - '0');
    // Stopping beyond 2^40 keeps the next multiplication by ten within 64 bits, however many
    // digits the word has. The caller's range is checked at the end, once the sign is applied.
    if (number > (1ll << 40)) return false;
  }
  if (negative) number = -number;
  if (number < low || number > high) return false;
  *value = number;
  return true;
}

// Fails through `fail` when the word is not a coordinate.
bool ParseCoordinate(std::string_view word, int16_t* value, const LineError& fail) {
  long long number = 0;
  if (!ParseNumber(word, -32768, 32767, &number))
    return fail(Quoted(word) + " is not a coordinate (a whole number)");
  *value = static_cast<int16_t>(number);
  return true;
}

bool ParseButton(std::string_view word, uint16_t* button) {
  std::string lower = Lower(word);
  if (lower == "left") {
    *button = 1;
  } else if (lower == "right") {
    *button = 2;
  } else {
    return false;
  }
  return true;
}

bool ShiftBit(std::string_view word, uint8_t* bit) {
  std::string lower = Lower(word);
  if (lower == "rshift") {
    *bit = keyboard::shift::kRightShift;
  } else if (lower == "lshift") {
    *bit = keyboard::shift::kLeftShift;
  } else if (lower == "ctrl") {
    *bit = keyboard::shift::kCtrl;
  } else if (lower == "alt") {
    *bit = keyboard::shift::kAlt;
  } else {
    return false;
  }
  return true;
}

std::string CountText(size_t count) {
  return std::to_string(count) + (count == 1 ? " argument" : " arguments");
}

// Checks the number of words after the command: between `low` and `high`.
bool CheckCount(const Words& words, size_t low, size_t high, const LineError& fail) {
  size_t count = words.arguments.size();
  if (count >= low && count <= high) return true;
  std::string expected =
      low == high ? CountText(low) : std::to_string(low) + " to " + CountText(high);
  if (count < low)
    return fail("missing argument to " + words.command + " (takes " + expected + ")");
  // Counting from zero, the word at index `high` is the first one too many, so that is the one the
  // message names.
  return fail("extra argument \"" + std::string(words.arguments[high]) + "\" to " + words.command +
              " (takes " + expected + ")");
}

bool ParseLine(const Words& words, const LineError& fail, Command* command) {
  const std::string& name = words.command;
  const auto& args = words.arguments;
  if (name == "move") {
    command->op = Op::kMove;
    if (!CheckCount(words, 2, 2, fail)) return false;
    if (!ParseCoordinate(args[0], &command->x1, fail) ||
        !ParseCoordinate(args[1], &command->y1, fail))
      return false;
  } else if (name == "down") {
    command->op = Op::kDown;
    if (!CheckCount(words, 0, 1, fail)) return false;
    // On failure ParseButton leaves its result alone, and with no argument it is not called, so
    // the button the Command started with stays.
    if (args.size() == 1 && !ParseButton(args[0], &command->button))
      return fail(Quoted(args[0]) + " is not a button (left or right)");
  } else if (name == "up") {
    command->op = Op::kUp;
    if (!CheckCount(words, 0, 0, fail)) return false;
  } else if (name == "click") {
    command->op = Op::kClick;
    if (!CheckCount(words, 2, 3, fail)) return false;
    if (!ParseCoordinate(args[0], &command->x1, fail) ||
        !ParseCoordinate(args[1], &command->y1, fail))
      return false;
    if (args.size() == 3 && !ParseButton(args[2], &command->button))
      return fail(Quoted(args[2]) + " is not a button (left or right)");
  } else if (name == "drag") {
    command->op = Op::kDrag;
    if (!CheckCount(words, 4, 6, fail)) return false;
    if (!ParseCoordinate(args[0], &command->x1, fail) ||
        !ParseCoordinate(args[1], &command->y1, fail) ||
        !ParseCoordinate(args[2], &command->x2, fail) ||
        !ParseCoordinate(args[3], &command->y2, fail))
      return false;
    size_t i = 4;
    // Button and step count are each optional but come in this order. In `drag 0 0 90 90 20` the
    // word 20 is no button, so the index stays at 4 and the word is read as the step count.
    if (i < args.size() && ParseButton(args[i], &command->button)) ++i;
    if (i < args.size()) {
      long long steps = 0;
      if (!ParseNumber(args[i], 1, 65535, &steps)) {
        return fail(Quoted(args[i]) +
                    " is neither a button (left or right) nor a step count (1 to 65535)");
      }
      command->steps = static_cast<int>(steps);
      ++i;
    }
    // Six words pass the count check even in the wrong order: in `drag 0 0 90 90 20 left` the 20
    // is taken as steps and `left` is reported here.
    if (i < args.size()) return fail("extra argument \"" + std::string(args[i]) + "\" to drag");
  } else if (name == "key") {
    command->op = Op::kKey;
    if (!CheckCount(words, 1, 1, fail)) return false;
    Stroke stroke{};
    if (!host_keys::ParseKeyName(args[0], &stroke.key, &stroke.character, &stroke.modifiers))
      return fail("unknown key \"" + std::string(args[0]) + "\"");
    // A name can be valid and still have no code, such as ctrl+1. Refusing it here stops the
    // script before the program runs, rather than losing the key during play.
    if (host_keys::Translate(stroke.key, stroke.character, stroke.modifiers) == 0)
      return fail("the PC keyboard has no code for \"" + std::string(args[0]) + "\"");
    command->strokes.push_back(stroke);
  } else if (name == "type") {
    command->op = Op::kType;
    // Uses the raw text, not the arguments, so that runs of blanks and '#' are typed as written.
    std::string_view text = words.rest;
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.empty()) return fail("missing text to type");
    for (size_t at = 0; at < text.size();) {
      const char c = text[at];
      Stroke stroke{};
      // The cast matters where char is signed: there a byte such as 0xC3 is negative and would
      // fail the comparison.
      if (static_cast<uint8_t>(c) >= 0x80) {
        // Beyond ASCII: the character's code page 437 code, as Alt and the number pad type it.
        uint32_t character = 0;
        const size_t start = at;
        const bool valid = cp437::NextUtf8Character(text, &at, &character);
        // This code is final: StrokeCode returns it unchanged, whatever shift keys are held.
        stroke.code = valid ? host_keys::TypedCharacterCode(character) : 0;
        if (stroke.code == 0) {
          return fail("no key types the character \"" +
                      std::string(text.substr(start, at - start)) + "\"");
        }
        stroke.key = host_keys::Key::kCharacter;
        command->strokes.push_back(stroke);
        continue;
      }
      ++at;
      if (c == '\t') {
        stroke.key = host_keys::Key::kTab;
      } else if (host_keys::IsTypable(c)) {
        stroke.key = c == ' ' ? host_keys::Key::kSpace : host_keys::Key::kCharacter;
        stroke.character = c;
      } else {
        char code[8];
        // An untypable control character is shown as its code in hex, such as 07h, since printing
        // it raw could upset the terminal.
        std::snprintf(code, sizeof code, "%02Xh", static_cast<unsigned char>(c));
        return fail(std::string("no key types the character ") + code);
      }
      command->strokes.push_back(stroke);
    }
  } else if (name == "hold" || name == "release") {
    command->op = name == "hold" ? Op::kHold : Op::kRelease;
    if (!CheckCount(words, 1, 1, fail)) return false;
    if (!ShiftBit(args[0], &command->shift_bit))
      return fail(Quoted(args[0]) + " is not a shift key (lshift, rshift, ctrl, alt)");
  } else if (name == "wait") {
    command->op = Op::kWait;
    if (!CheckCount(words, 1, 1, fail)) return false;
    long long milliseconds = 0;
    if (!ParseNumber(args[0], 0, 0x7FFFFFFF, &milliseconds))
      return fail(Quoted(args[0]) + " is not a number of milliseconds");
    command->milliseconds = static_cast<uint32_t>(milliseconds);
  } else if (name == "shot") {
    command->op = Op::kShot;
    if (!CheckCount(words, 1, 1, fail)) return false;
    command->file = std::string(args[0]);
  } else if (name == "exit") {
    command->op = Op::kExit;
    if (!CheckCount(words, 0, 0, fail)) return false;
  } else {
    return fail("unknown command \"" + name + "\"");
  }
  return true;
}

void Advance(Runner* runner) {
  ++runner->next;
  runner->phase = 0;
}

// Adds the shift keys held by `hold` to the stroke's own modifiers, so with lshift held `type a`
// gives the code of 'A'. The result can be 0 when the held key makes a combination the PC keyboard
// lacks.
uint16_t StrokeCode(const Stroke& stroke, uint8_t shift_state) {
  if (stroke.code != 0) return stroke.code;
  host_keys::Modifiers modifiers = stroke.modifiers;
  if (shift_state & keyboard::shift::kEitherShift) modifiers.shift = true;
  if (shift_state & keyboard::shift::kCtrl) modifiers.ctrl = true;
  if (shift_state & keyboard::shift::kAlt) modifiers.alt = true;
  return host_keys::Translate(stroke.key, stroke.character, modifiers);
}

// Notes when the mouse changed and how many queries the program had made by then. Step holds back
// the script until that count grows or kUnseenMouseMs passes; otherwise a press and its release
// could both fall between two queries and the click would be lost.
void MouseChanged(Runner* runner, const PollState& state) {
  runner->mouse_unseen = true;
  runner->queries_at_change = state.mouse_queries;
  runner->changed_at = state.now_ms;
}

void Move(Runner* runner, const PollState& state, PollActions* actions, int x, int y) {
  MouseChanged(runner, state);
  actions->move = true;
  actions->x = static_cast<int16_t>(x);
  actions->y = static_cast<int16_t>(y);
}

void Buttons(Runner* runner, const PollState& state, PollActions* actions, uint16_t buttons) {
  MouseChanged(runner, state);
  // Kept in the runner because later commands build on it, and because the front end sends it
  // along with each move.
  runner->buttons = buttons;
  actions->buttons_changed = true;
  actions->buttons = buttons;
}

// The keys of a key or type command, as many a poll as the buffer has room for. Returns
// true when this poll is done (keys went in, or the run is stuck or waits for room).
bool FeedKeys(Runner* runner, const Command& command, uint64_t now_ms, int buffer_room,
              PollActions* actions) {
  // The strokes are turned into codes once, when the command starts, using the shift state of that
  // moment. Later polls only hand out what is left in the queue.
  if (runner->phase == 0) {
    runner->queued_keys.clear();
    runner->queued_next = 0;
    for (const Stroke& stroke : command.strokes) {
      uint16_t code = StrokeCode(stroke, runner->shift_state);
      // A stroke without a code is dropped, for example the key 1 while ctrl is held.
      if (code != 0) runner->queued_keys.push_back(code);
    }
    runner->phase = 1;
    runner->waiting_for_room = false;
  }
  size_t left = runner->queued_keys.size() - runner->queued_next;
  // Reached when every stroke was dropped. Returning false lets Step go on to the next command in
  // the same poll.
  if (left == 0) {
    Advance(runner);
    return false;
  }
  if (buffer_room <= 0) {
    // The clock for a stuck program starts at the first poll that finds the buffer full, and
    // starts afresh after any poll that finds room. A slow program that keeps reading is therefore
    // not taken for a stuck one.
    if (!runner->waiting_for_room) {
      runner->waiting_for_room = true;
      runner->full_since = now_ms;
    } else if (now_ms - runner->full_since >= kStuckMs) {
      actions->end = PollActions::End::kStuck;
      actions->message = "script line " + std::to_string(command.line) + ": " +
                         std::to_string(left) +
                         " keys still to type, but the program has not read a key for " +
                         std::to_string(kStuckMs / 1000) + " s";
    }
    return true;
  }
  runner->waiting_for_room = false;
  // With 20 keys left and room for 15, this poll sends 15 and the other 5 wait for a later one.
  size_t count = left < static_cast<size_t>(buffer_room) ? left : static_cast<size_t>(buffer_room);
  for (size_t i = 0; i < count; ++i)
    actions->keys.push_back(runner->queued_keys[runner->queued_next++]);
  if (runner->queued_next == runner->queued_keys.size()) Advance(runner);
  return true;
}

// Shots and the end of the run let the program read the keys already typed first.
bool KeysStillUnread(Runner* runner, const PollState& state) {
  if (state.keys_waiting <= 0) {
    runner->waiting_for_reads = false;
    return false;
  }
  if (!runner->waiting_for_reads) {
    runner->waiting_for_reads = true;
    runner->reads_since = state.now_ms;
  }
  // The wait has a limit: after kStuckMs with keys still unread this turns false, and the shot or
  // the exit goes ahead anyway.
  return state.now_ms - runner->reads_since < kStuckMs;
}

}  // namespace

bool Parse(std::string_view text, Script* script, std::string* error) {
  script->commands.clear();
  int number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still read: the search finds no end, so the whole rest is
    // the line and nothing remains.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Blank lines and comments count too, so that the numbers in messages match the file.
    ++number;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    if (line.find('\0') != std::string_view::npos) {
      *error = "line " + std::to_string(number) + ": a NUL byte in the line";
      return false;
    }
    Command command;
    command.line = number;
    // The parser gets the untrimmed line, because `type` keeps trailing blanks; the trimmed one
    // serves only for the message.
    if (!ParseLine(Split(line), LineError{number, trimmed, error}, &command)) return false;
    script->commands.push_back(std::move(command));
  }
  return true;
}

// Read with stdio rather than a file stream: the first stream of a process builds the C++
// locale, which costs more than the rest of the headless start-up.
bool Load(const char* path, Script* script, std::string* error) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    *error = "cannot read the file";
    return false;
  }
  std::string text;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  // A read of zero bytes can mean the end or an error, and this must be asked before the file is
  // closed.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *error = "cannot read the file";
    return false;
  }
  return Parse(text, script, error);
}

void StartRunner(const Script* script, Runner* runner) {
  *runner = Runner{};
  runner->script = script;
}

// Issues at most one change of the mouse or of the shift keys, or one batch of keys, and then
// returns so that the program can react. A finished wait, a shot or an empty key queue goes round
// the loop to the next command in the same poll.
void Step(Runner* runner, const PollState& state, PollActions* actions) {
  *actions = PollActions{};
  const uint64_t now_ms = state.now_ms;
  if (runner->mouse_unseen) {
    // Until the program has looked at the last mouse change or the time is up, the poll ends with
    // no actions at all.
    if (state.mouse_queries <= runner->queries_at_change &&
        now_ms - runner->changed_at < kUnseenMouseMs)
      return;
    runner->mouse_unseen = false;
  }
  const std::vector<Command>& commands = runner->script->commands;
  for (;;) {
    // The index is tested first, here and in the next condition, so the list is not read past its
    // end. Running out of commands counts as an exit.
    bool ending = runner->next >= commands.size() || commands[runner->next].op == Op::kExit;
    if ((ending || commands[runner->next].op == Op::kShot) && KeysStillUnread(runner, state))
      return;
    // Cleared once the wait is over, so that the next shot or exit gets its full time.
    runner->waiting_for_reads = false;
    if (ending) {
      actions->end = PollActions::End::kExit;
      return;
    }
    const Command& command = commands[runner->next];
    switch (command.op) {
      case Op::kMove:
        Move(runner, state, actions, command.x1, command.y1);
        Advance(runner);
        return;
      case Op::kDown:
        Buttons(runner, state, actions, runner->buttons | command.button);
        Advance(runner);
        return;
      case Op::kUp:
        // Releases every button, whichever were pressed, while click and drag let go of their own
        // button alone.
        Buttons(runner, state, actions, 0);
        Advance(runner);
        return;
      case Op::kClick:
        // Takes three polls: move, press, release. Each one is a mouse change, so the program gets
        // a chance to see it before the next.
        if (runner->phase == 0) {
          Move(runner, state, actions, command.x1, command.y1);
        } else if (runner->phase == 1) {
          Buttons(runner, state, actions, runner->buttons | command.button);
        } else {
          Buttons(runner, state, actions, runner->buttons & ~command.button);
          Advance(runner);
          return;
        }
        ++runner->phase;
        return;
      case Op::kDrag: {
        // Phase 0 moves to the start, 1 presses, 2 .. steps + 1 move, steps + 2 releases.
        if (runner->phase == 0) {
          Move(runner, state, actions, command.x1, command.y1);
        } else if (runner->phase == 1) {
          Buttons(runner, state, actions, runner->buttons | command.button);
        } else if (runner->phase <= command.steps + 1) {
          // A drag from x = 0 to 100 in 4 steps visits 25, 50, 75 and 100 in phases 2 to 5 and
          // releases in phase 6. Multiplying before dividing makes the last step land exactly on
          // the end point.
          int step = runner->phase - 1;
          Move(runner, state, actions,
               command.x1 + (command.x2 - command.x1) * step / command.steps,
               command.y1 + (command.y2 - command.y1) * step / command.steps);
        } else {
          Buttons(runner, state, actions, runner->buttons & ~command.button);
          Advance(runner);
          return;
        }
        ++runner->phase;
        return;
      }
      case Op::kKey:
      case Op::kType:
        if (FeedKeys(runner, command, now_ms, state.buffer_room, actions)) return;
        break;
      case Op::kHold:
      case Op::kRelease:
        if (command.op == Op::kHold) {
          runner->shift_state |= command.shift_bit;
        } else {
          runner->shift_state &= static_cast<uint8_t>(~command.shift_bit);
        }
        actions->shift_changed = true;
        actions->shift_state = runner->shift_state;
        Advance(runner);
        return;
      case Op::kWait:
        // The deadline is set by the poll that first reaches the command. With `wait 0` it has
        // already passed, so the next command runs in the same poll.
        if (runner->phase == 0) {
          runner->wait_until = now_ms + command.milliseconds;
          runner->phase = 1;
        }
        if (now_ms < runner->wait_until) return;
        Advance(runner);
        break;
      case Op::kShot:
        actions->shots.push_back(command.file);
        Advance(runner);
        break;
      case Op::kExit:
        break;  // handled above
    }
  }
}

}  // namespace script
