// A call that cannot be bounded by itself (the system's resolver) is waited for only so long.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/call_within.h"

namespace zelkora::testing {
namespace {

using namespace std::chrono_literals;

TEST(CallWithin, GivesTheResultOfAQuickCall) {
  const std::string owned = "board.local";
  EXPECT_EQ(net::CallWithin<std::string>(5000, [owned] { return owned + "!"; }), "board.local!");
}

TEST(CallWithin, DoesNotWaitForASlowCall) {
  const auto start = std::chrono::steady_clock::now();
  const auto result = net::CallWithin<int>(200, [] {
    std::this_thread::sleep_for(10s);
    return 1;
  });
  EXPECT_FALSE(result.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "held as long as the call";
}

}  // namespace
}  // namespace zelkora::testing
