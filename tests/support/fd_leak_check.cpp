#include "support/fd_leak_check.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zelkora::testing {

int OpenDescriptorCount() {
#if defined(__linux__)
  std::error_code ec;
  int count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++count;
  }
  return ec ? -1 : count - 1;  // the iterator's own descriptor
#else
  return -1;
#endif
}

namespace {

// Fails the run when the suite as a whole leaves a descriptor open.
class DescriptorLeakEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { before_ = OpenDescriptorCount(); }
  void TearDown() override {
    if (before_ < 0) return;
    EXPECT_EQ(OpenDescriptorCount(), before_) << "descriptors left open by the test suite";
  }

 private:
  int before_ = -1;
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new DescriptorLeakEnvironment);

}  // namespace
}  // namespace zelkora::testing
