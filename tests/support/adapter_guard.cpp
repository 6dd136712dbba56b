// Part of every test program: at its end, checks that nothing it ran set the adapter to a
// feature the emulated VGA does not have (vga::UnemulatedUseCount), which would have drawn
// wrong pixels without a word.
#include <gtest/gtest.h>

#include "platform/vga.h"

namespace {

class AdapterGuard : public ::testing::Environment {
 public:
  void TearDown() override {
    EXPECT_EQ(vga::UnemulatedUseCount(), 0u)
        << "the code under test used write mode 3, read mode 1, set/reset or the data rotate";
  }
};

[[maybe_unused]] ::testing::Environment* const kGuard =
    ::testing::AddGlobalTestEnvironment(new AdapterGuard);

}  // namespace
