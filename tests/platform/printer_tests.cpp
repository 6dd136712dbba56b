#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/printer.h"

namespace {

namespace fs = std::filesystem;

class Printer : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tsye-lpt-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* name : {"TSYE_LPT1", "TSYE_LPT2", "TSYE_LPT3"}) unsetenv(name);
    // A reader that stops makes its port busy after a fifth of a second.
    printer::SetTimeouts({.write_ms = 200, .end_ms = 5000, .kill_ms = 1000});
  }

  void TearDown() override {
    printer::CloseAll();
    printer::SetTimeouts({});
    for (const char* name : {"TSYE_LPT1", "TSYE_LPT2", "TSYE_LPT3"}) unsetenv(name);
    fs::remove_all(dir_);
  }

  static void Print(int port, const std::string& text) {
    for (char c : text) {
      ASSERT_EQ(printer::Status(port) & 0x80, 0x80);
      ASSERT_EQ(printer::PrintCharacter(port, static_cast<uint8_t>(c)), printer::kReady);
    }
  }

  static std::string ReadHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Prints until the port stops taking bytes; false if it never does.
  static bool PrintsUntilNotReady(int port) {
    for (int i = 0; i < 1 << 20; ++i) {
      if (printer::PrintCharacter(port, 'x') == printer::kNotReady) return true;
    }
    return false;
  }

  fs::path dir_;
};

TEST_F(Printer, AppendsToAFile) {
  std::ofstream(dir_ / "out.prn") << "old:";
  setenv("TSYE_LPT1", (dir_ / "out.prn").c_str(), 1);
  EXPECT_EQ(printer::Initialise(0), printer::kReady);
  Print(0, "ABC");
  printer::CloseAll();
  Print(0, "DE");
  printer::CloseAll();
  EXPECT_EQ(ReadHost(dir_ / "out.prn"), "old:ABCDE");
}

TEST_F(Printer, PipesEveryByteIntoACommand) {
  setenv("TSYE_LPT2", ("|cat > " + (dir_ / "piped").string()).c_str(), 1);
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  Print(1, bytes);
  // Far more than a buffer's worth without a status call between the bytes.
  std::string bulk;
  for (int i = 0; i < 100000; ++i) bulk += static_cast<char>('a' + i % 26);
  for (char c : bulk)
    ASSERT_EQ(printer::PrintCharacter(1, static_cast<uint8_t>(c)), printer::kReady);
  printer::CloseAll();  // waits for the command
  EXPECT_EQ(ReadHost(dir_ / "piped"), bytes + bulk);
}

TEST_F(Printer, DefaultIsAFileInTheStartDirectory) {
  struct RestoreCwd {
    fs::path saved = fs::current_path();
    ~RestoreCwd() { fs::current_path(saved); }
  } restore;
  fs::current_path(dir_);
  Print(2, "three");
  printer::CloseAll();
  EXPECT_EQ(ReadHost(dir_ / "LPT3.PRN"), "three");
}

TEST_F(Printer, CommandThatEndsOrFailsIsNotReady) {
  for (const char* command : {"|exit 1", "|false", "|/nonexistent/printer/spooler 2>/dev/null",
                              "|head -c 10 > /dev/null"}) {
    setenv("TSYE_LPT1", command, 1);
    EXPECT_TRUE(PrintsUntilNotReady(0)) << command;
    EXPECT_EQ(printer::Status(0), printer::kNotReady) << command;
    printer::CloseAll();
  }
}

TEST_F(Printer, CommandThatStopsReadingIsNotReady) {
  setenv("TSYE_LPT1", "|sleep 60", 1);
  EXPECT_TRUE(PrintsUntilNotReady(0));
  printer::CloseAll();  // must not wait for the minute to pass
}

TEST_F(Printer, AFifoOrDeviceThatTakesNoMoreDoesNotHoldTheMachine) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  setenv("TSYE_LPT1", fifo.c_str(), 1);
  // Nobody reads the FIFO: the port is not ready at once instead of waiting for a reader.
  EXPECT_EQ(printer::Status(0), printer::kNotReady);
  printer::CloseAll();
  // A reader that never reads: once the FIFO is full the port is busy, then takes no more.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(PrintsUntilNotReady(0));
  EXPECT_EQ(printer::Status(0), printer::kBusy);
  printer::CloseAll();
  close(reader);
}

TEST_F(Printer, InitialiseRetriesAFailedPort) {
  setenv("TSYE_LPT1", (dir_ / "later" / "out.prn").c_str(), 1);
  EXPECT_EQ(printer::Status(0), printer::kNotReady);
  fs::create_directory(dir_ / "later");
  EXPECT_EQ(printer::Status(0), printer::kNotReady);  // stays failed until initialised
  EXPECT_EQ(printer::Initialise(0), printer::kReady);
  Print(0, "ok");
  printer::CloseAll();
  EXPECT_EQ(ReadHost(dir_ / "later" / "out.prn"), "ok");
}

TEST_F(Printer, OnlyThreePorts) {
  for (int port : {-1, 3, 100}) {
    EXPECT_EQ(printer::Status(port), printer::kNotReady) << port;
    EXPECT_EQ(printer::PrintCharacter(port, 'x'), printer::kNotReady) << port;
  }
}

}  // namespace
