// Running the real programs headless for end-to-end tests: a fresh working directory, an input
// script, the exit status, what they printed, and the screen shots they wrote.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct RunResult {
  int status = -1;     // the exit status; -1 when the program did not exit normally
  std::string output;  // standard output and standard error together
};

struct Run {
  std::string program = "TSYE.EXE";  // a file of build/dist
  std::vector<std::string> arguments;
  std::string script;                                            // the lines of the input script
  std::vector<std::pair<std::string, std::string>> environment;  // added to the defaults
  // The program's file-size limit in bytes (as `ulimit -f` sets it), 0 for none. It stands in
  // for a disk that fills up: writes beyond it fail.
  uint64_t file_size_limit = 0;
};

// A new empty directory under the system's temporary directory, removed by the destructor.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
  std::string File(const std::string& name) const { return path + "/" + name; }
};

std::string DistDir();  // build/dist of this build

// With TSYE_TEST_SHOT_DIR set, copies the PNG shots of `dir` there, each named
// "<prefix>-<shot>", so that they can be looked at after the run; otherwise nothing.
void KeepShots(const std::string& dir, const std::string& prefix);

// Runs the program in `working_dir` with TSYE_VIDEO=headless and the script; gives up after
// two minutes.
RunResult RunProgram(const Run& run, const std::string& working_dir);

struct Screen {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
bool ReadPng(const std::string& path, Screen* screen);

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace e2e
