// Programs run for their output: without a shell, bounded in time, nothing left open.
#include <gtest/gtest.h>

#include <chrono>

#include "frontend/command_output.h"
#include "support/fd_leak_check.h"

namespace zelkora {
namespace {

using testing::OpenDescriptorCount;

TEST(CommandOutput, GivesTheOutputOfAProgramThatSucceeds) {
  const int before = OpenDescriptorCount();
  EXPECT_EQ(CommandOutput({"/bin/echo", "running"}, 10000), "running\n");
  // No shell: the argument reaches the program as it stands.
  EXPECT_EQ(CommandOutput({"/bin/echo", "$HOME;", "|x"}, 10000), "$HOME; |x\n");
  EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(CommandOutput, NothingForAFailureOrAMissingProgram) {
  const int before = OpenDescriptorCount();
  EXPECT_FALSE(CommandOutput({"/bin/sh", "-c", "echo not running; exit 252"}, 10000));
  EXPECT_FALSE(CommandOutput({"/nonexistent/firewall-cmd", "--state"}, 10000));
  EXPECT_FALSE(CommandOutput({"echo", "relative"}, 10000));  // no search of PATH
  EXPECT_FALSE(CommandOutput({}, 10000));
  EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(CommandOutput, AProgramThatTakesTooLongIsKilled) {
  const int before = OpenDescriptorCount();
  const auto start = std::chrono::steady_clock::now();
  // Silent and holding its output open, or done with its output and still running.
  EXPECT_FALSE(CommandOutput({"/bin/sleep", "30"}, 200));
  EXPECT_FALSE(CommandOutput({"/bin/sh", "-c", "echo running; exec 1>&-; sleep 30"}, 200));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace zelkora
