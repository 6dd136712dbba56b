/*
 * Runs a program in a child process and collects its exit status, its output and the files it
 * leaves in the working directory. RunProgram writes the script there and forks; the child
 * redirects its output, sets its environment and limit and then becomes the program, while the
 * parent watches for its end and reads the output back. A TempDir used as that directory must stay
 * alive until the shots have been read.
 */
#include "tests/support/program_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/vga.h"

namespace e2e {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tsye-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp writes the final name over the X's, hence the writable copy with its own terminator.
  // If it fails, path stays empty and the destructor removes nothing.
  if (mkdtemp(buffer.data())) path = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

std::string DistDir() { return std::string(TSYE_BINARY_DIR) + "/dist"; }

void KeepShots(const std::string& dir, const std::string& prefix) {
  const char* keep = std::getenv("TSYE_TEST_SHOT_DIR");
  if (!keep) return;
  std::filesystem::create_directories(keep);
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".png")
      std::filesystem::copy_file(
          entry.path(),
          std::filesystem::path(keep) / (prefix + "-" + entry.path().filename().string()),
          std::filesystem::copy_options::overwrite_existing);
}

RunResult RunProgram(const Run& run, const std::string& working_dir) {
  RunResult result;
  // The child uses this path after its chdir and the parent uses it before, so working_dir has to
  // be absolute.
  std::string script_path = working_dir + "/input.script";
  {
    // The inner scope closes the stream before the fork, so the script is complete on disk when
    // the program opens it.
    std::ofstream script(script_path);
    script << run.script;
  }
  std::string output_path = working_dir + "/output.txt";
  pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    // _exit skips the exit handlers and stdio buffers copied from the test process, which must not
    // run or be written twice. A program that cannot be started comes back as status 127.
    if (chdir(working_dir.c_str()) != 0) _exit(127);
    int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    setenv("TSYE_VIDEO", "headless", 1);
    setenv("TSYE_SCRIPT", script_path.c_str(), 1);
    // Set last and overwriting, so a test can also replace the two defaults above.
    for (const auto& [name, value] : run.environment) setenv(name.c_str(), value.c_str(), 1);
    if (run.file_size_limit != 0) {
      rlimit limit;
      getrlimit(RLIMIT_FSIZE, &limit);
      // Lowers only the soft limit, and only in the child. It covers output.txt as well, since the
      // program writes that file too.
      limit.rlim_cur = static_cast<rlim_t>(run.file_size_limit);
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::string program =
        run.program.find('/') == std::string::npos ? DistDir() + "/" + run.program : run.program;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : run.arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (;;) {
    // WNOHANG returns 0 while the child runs, which leaves room to check the deadline between
    // looks.
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // Collects the killed child, which would otherwise remain as a zombie.
      waitpid(child, &status, 0);
      result.output = "(killed after two minutes)\n";
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  std::vector<uint8_t> output;
  if (ReadFile(output_path, &output)) result.output.append(output.begin(), output.end());
  // Each run that ends before the deadline is checked for this report, so the calling test fails
  // on it even when the exit status is 0.
  EXPECT_EQ(result.output.find(vga::kUnemulatedUseReport), std::string::npos) << result.output;
  return result;
}

bool ReadPng(const std::string& path, Screen* screen) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  screen->width = static_cast<int>(image.width);
  screen->height = static_cast<int>(image.height);
  screen->pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, screen->pixels.data(), 0, nullptr)) return false;
  // On a little-endian host the bytes B, G, R, A form 0xAARRGGBB: 10 20 30 FF (hex) read as
  // 0xFF302010, and the mask leaves 0x00302010.
  for (uint32_t& pixel : screen->pixels) pixel &= 0x00FFFFFF;
  return true;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace e2e
