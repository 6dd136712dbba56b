#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/script.h"

namespace {

struct BadLine {
  const char* script;
  int line;
  const char* complaint;  // part of the message
};

const BadLine kBadLines[] = {
    {"jump 1 2", 1, "unknown command \"jump\""},
    {"move 1 2\n\n# fine\nmove 1", 4, "missing argument"},
    {"move 1 2 3", 1, "extra argument \"3\""},
    {"move 1 two", 1, "\"two\" is not a coordinate"},
    {"move 1 40000", 1, "\"40000\" is not a coordinate"},
    {"click 5 5 middle", 1, "\"middle\" is not a button"},
    {"down both", 1, "\"both\" is not a button"},
    {"up left", 1, "extra argument \"left\""},
    {"drag 0 0 9 9 left 0", 1, "\"0\" is neither a button"},
    {"drag 0 0 9 9 left 4 5", 1, "extra argument \"5\""},
    {"drag 0 0 9", 1, "missing argument"},
    {"key", 1, "missing argument"},
    {"key Enter Esc", 1, "extra argument"},
    {"key F11", 1, "unknown key \"F11\""},
    {"key alt+", 1, "unknown key"},
    {"key ctrl+1", 1, "no code for \"ctrl+1\""},
    {"type", 1, "missing text"},
    {"type 10 \xE2\x82\xAC", 1, "no key types the character \"\xE2\x82\xAC\""},
    {"type caf\xC3", 1, "no key types the character \"\xC3\""},
    {"type \xC0\xA0", 1, "no key types the character"},
    {"hold shift", 1, "\"shift\" is not a shift key"},
    {"release", 1, "missing argument"},
    {"wait", 1, "missing argument"},
    {"wait -1", 1, "\"-1\" is not a number of milliseconds"},
    {"wait 10ms", 1, "\"10ms\" is not a number"},
    {"shot", 1, "missing argument"},
    {"exit now", 1, "extra argument \"now\""},
};

TEST(ScriptParser, MalformedLinesAreNamedWithTheirNumberAndText) {
  for (const BadLine& bad : kBadLines) {
    script::Script parsed;
    std::string error;
    EXPECT_FALSE(script::Parse(bad.script, &parsed, &error)) << bad.script;
    std::string text = bad.script;
    text = text.substr(text.rfind('\n') + 1);
    EXPECT_NE(error.find("line " + std::to_string(bad.line) + ":"), std::string::npos) << error;
    EXPECT_NE(error.find(bad.complaint), std::string::npos) << error;
    EXPECT_NE(error.find(text), std::string::npos) << error;
  }
}

TEST(ScriptParser, CommentsBlanksAndCaseAreAccepted) {
  script::Script parsed;
  std::string error;
  ASSERT_TRUE(
      script::Parse("# a comment\r\n\n  MOVE 1 2  # there\r\nkey #\ntype a # b\n"
                    "drag 1 2 3 4 7\nclick 1 2 RIGHT\nshot out.png\n",
                    &parsed, &error))
      << error;
  ASSERT_EQ(parsed.commands.size(), 6u);
  EXPECT_EQ(parsed.commands[0].line, 3);
  EXPECT_EQ(parsed.commands[1].strokes[0].character, '#');
  EXPECT_EQ(parsed.commands[2].strokes.size(), 5u);  // "a # b" is typed as written
  EXPECT_EQ(parsed.commands[3].steps, 7);
  EXPECT_EQ(parsed.commands[3].button, 1);
  EXPECT_EQ(parsed.commands[4].button, 2);
  EXPECT_EQ(parsed.commands[5].file, "out.png");
}

TEST(ScriptParser, AMissingFileOrADirectoryIsAnError) {
  for (const char* path : {"/nonexistent/dir/script.txt", "/"}) {
    script::Script parsed;
    std::string error;
    EXPECT_FALSE(script::Load(path, &parsed, &error)) << path;
    EXPECT_FALSE(error.empty()) << path;
  }
}

// A file is read to its end, however many reads that takes.
TEST(ScriptParser, AScriptFileLoadsWhole) {
  const std::string path = ::testing::TempDir() + "script_loads_whole.txt";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  for (int i = 0; i < 3000; ++i) std::fputs("wait 1\r\n", file);
  std::fputs("shot last.png", file);
  std::fclose(file);
  script::Script parsed;
  std::string error;
  ASSERT_TRUE(script::Load(path.c_str(), &parsed, &error)) << error;
  ASSERT_EQ(parsed.commands.size(), 3001u);
  EXPECT_EQ(parsed.commands.back().file, "last.png");
  EXPECT_EQ(parsed.commands.back().line, 3001);
  std::remove(path.c_str());
}

// What one poll did, in words.
std::string Describe(const script::PollActions& actions) {
  std::string text;
  char part[32];
  for (const std::string& shot : actions.shots) text += "shot " + shot + ";";
  if (actions.move) {
    std::snprintf(part, sizeof part, "move %d %d;", actions.x, actions.y);
    text += part;
  }
  if (actions.buttons_changed) text += "buttons " + std::to_string(actions.buttons) + ";";
  if (actions.shift_changed) text += "shift " + std::to_string(actions.shift_state) + ";";
  for (uint16_t key : actions.keys) {
    std::snprintf(part, sizeof part, "key %04X;", key);
    text += part;
  }
  if (actions.end == script::PollActions::End::kExit) text += "exit;";
  if (actions.end == script::PollActions::End::kStuck) text += "stuck;";
  return text;
}

int InputChanges(const script::PollActions& actions) {
  return actions.move + actions.buttons_changed + actions.shift_changed +
         (actions.keys.empty() ? 0 : 1);
}

// A program driven by the runner: polls one millisecond apart, each either a keyboard test
// ('k') or a mouse query ('m') as `pattern` says (repeating), with the keyboard buffer's room
// as `room` says for each poll (the last value repeats).
struct Program {
  const char* pattern = "m";
  std::vector<int> room = {15};
  std::vector<std::string> polls;         // what each poll did
  std::vector<std::string> mouse_states;  // what the mouse queries answered, when it changed
};

void RunProgram(const char* text, Program* program) {
  script::Script parsed;
  std::string error;
  ASSERT_TRUE(script::Parse(text, &parsed, &error)) << error;
  script::Runner runner;
  script::StartRunner(&parsed, &runner);
  script::PollActions actions;
  script::PollState state;
  int x = 0, y = 0;
  size_t pattern_length = std::string(program->pattern).size();
  for (uint64_t now = 1; now < 100000; ++now) {
    size_t poll = program->polls.size();
    state.now_ms = now;
    state.buffer_room =
        program->room[poll < program->room.size() ? poll : program->room.size() - 1];
    script::Step(&runner, state, &actions);
    EXPECT_LE(InputChanges(actions), 1) << "poll " << poll;
    EXPECT_LE(static_cast<int>(actions.keys.size()), state.buffer_room);
    program->polls.push_back(Describe(actions));
    if (actions.end != script::PollActions::End::kRunning) break;
    if (actions.move) {
      x = actions.x;
      y = actions.y;
    }
    if (program->pattern[poll % pattern_length] == 'm') {
      ++state.mouse_queries;  // the query answers after its poll
      std::string seen =
          std::to_string(x) + "," + std::to_string(y) + ":" + std::to_string(runner.buttons);
      if (program->mouse_states.empty() || program->mouse_states.back() != seen)
        program->mouse_states.push_back(seen);
    }
  }
}

std::vector<std::string> RunScript(const char* text, std::vector<int> room = {15}) {
  Program program;
  program.room = room;
  RunProgram(text, &program);
  return program.polls;
}

TEST(ScriptRunner, EveryInputChangeHasAPollOfItsOwn) {
  std::vector<std::string> expected = {
      "move 10 20;", "buttons 1;", "buttons 0;",                             // click
      "move 0 0;",   "buttons 2;", "move 2 4;",  "move 4 8;", "buttons 0;",  // drag, 2 steps
      "shift 2;",    "key 1E41;",  "shift 0;",                               // shifted a
      "buttons 1;",  "buttons 0;", "exit;",
  };
  EXPECT_EQ(RunScript("click 10 20\ndrag 0 0 4 8 right 2\nhold lshift\nkey a\nrelease lshift\n"
                      "down\nup\n"),
            expected);
}

TEST(ScriptRunner, ShotsAndEndNeedNoPollOfTheirOwn) {
  std::vector<std::string> expected = {"move 1 1;", "shot a.png;shot b.png;exit;"};
  EXPECT_EQ(RunScript("move 1 1\nshot a.png\nshot b.png\nexit\nmove 5 5\n"), expected);
}

TEST(ScriptRunner, TypedKeysWaitForRoomInTheBuffer) {
  std::vector<std::string> expected = {
      "key 2368;key 1769;", "", "key 0221;", "move 3 3;", "exit;",
  };
  EXPECT_EQ(RunScript("type hi!\nmove 3 3\n", {2, 0, 1}), expected);
}

TEST(ScriptRunner, CharactersBeyondTheUsLayoutAreTypedAsTheirCodePageCodes) {
  // e acute, pound, sharp s; then an ASCII letter as its key.
  std::vector<std::string> expected = {"key 0082;key 009C;key 00E1;key 1E61;", "exit;"};
  EXPECT_EQ(RunScript("type \xC3\xA9\xC2\xA3\xC3\x9F"
                      "a\n"),
            expected);
}

TEST(ScriptRunner, WaitHoldsTheInputForItsTime) {
  std::vector<std::string> polls = RunScript("move 1 1\nwait 5\nmove 2 2\n");
  // The wait starts at the second poll (time 2) and lets the next move happen at time 7.
  ASSERT_EQ(polls.size(), 8u);
  EXPECT_EQ(polls[6], "move 2 2;");
  for (int i = 1; i < 6; ++i) EXPECT_EQ(polls[i], "") << i;
}

TEST(ScriptRunner, KeysThatAreNeverReadStopTheRun) {
  std::vector<std::string> polls = RunScript("key a\n", {0});
  EXPECT_EQ(polls.back(), "stuck;");
  EXPECT_EQ(polls.size(), script::kStuckMs + 1);
}

}  // namespace

namespace {

// The main loop tests the keyboard, then queries the mouse: a press that comes at the
// keyboard's poll must still be answered by a query before the release comes.
TEST(ScriptRunner, MouseChangesWaitForAMouseQuery) {
  for (const char* pattern : {"m", "km", "kkm", "kmk"}) {
    Program program;
    program.pattern = pattern;
    RunProgram("click 10 20\ndrag 1 1 5 5 right 2\n", &program);
    std::vector<std::string> expected = {"10,20:0", "10,20:1", "10,20:0", "1,1:0",
                                         "1,1:2",   "3,3:2",   "5,5:2",   "5,5:0"};
    EXPECT_EQ(program.mouse_states, expected) << pattern;
  }
}

// A program that never queries the mouse (the configurator) holds a mouse command up only
// for a while.
TEST(ScriptRunner, MouseChangesNobodyQueriesDoNotHang) {
  Program program;
  program.pattern = "k";
  RunProgram("click 1 1\nkey a\n", &program);
  EXPECT_EQ(program.polls.back(), "exit;");
  EXPECT_GE(program.polls.size(), 3 * script::kUnseenMouseMs);
  EXPECT_LT(program.polls.size(), 4 * script::kUnseenMouseMs);
}

}  // namespace

namespace {

// A shot shows what the typed keys did, and the machine is not switched off under a key the
// program has not read yet; a program that never reads them holds the script up only so long.
TEST(ScriptRunner, ShotsAndTheEndWaitForTypedKeysToBeRead) {
  script::Script parsed;
  std::string error;
  ASSERT_TRUE(script::Parse("key a\nshot s.png\nkey b\n", &parsed, &error)) << error;
  script::Runner runner;
  script::StartRunner(&parsed, &runner);
  script::PollActions actions;
  struct Poll {
    uint64_t now;
    int keys_waiting;
    const char* expected;
  };
  const Poll polls[] = {
      {1, 0, "key 1E61;"},
      {2, 1, ""},
      {3, 0, "shot s.png;key 3062;"},
      {4, 1, ""},
      {4 + script::kStuckMs - 1, 1, ""},
      {4 + script::kStuckMs, 1, "exit;"},
  };
  for (const Poll& poll : polls) {
    script::PollState state;
    state.now_ms = poll.now;
    state.keys_waiting = poll.keys_waiting;
    state.buffer_room = 15 - poll.keys_waiting;
    script::Step(&runner, state, &actions);
    EXPECT_EQ(Describe(actions), poll.expected) << "at " << poll.now;
  }
}

}  // namespace
