// The cancel token: the reason it keeps, and a wake handle that is readable once it is
// cancelled, whether it was made before or after.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/cancel_token.h"
#include "net/net_platform.h"

namespace zelkora::testing {
namespace {

enum class Step { MakeWake, Cancel, CancelAgain, Signal };

struct TokenCase {
  const char* name;
  std::vector<Step> steps;
  bool cancelled;
  std::string reason;
};

void PrintTo(const TokenCase& c, std::ostream* os) {
  *os << c.name;
}

bool Readable(TSocketHandle handle) {
  bool ready = false;
  return net::WaitReadable(handle, 0, ready) == 0 && ready;
}

class CancelTokenSteps : public ::testing::TestWithParam<TokenCase> {};

TEST_P(CancelTokenSteps, KeepTheFirstReasonAndWake) {
  const TokenCase& c = GetParam();
  TCancelToken token;
  token.SetSignalReason("interrupted");
  for (const Step step : c.steps) {
    switch (step) {
      case Step::MakeWake:
        token.WakeHandle();
        break;
      case Step::Cancel:
        token.Cancel("first");
        break;
      case Step::CancelAgain:
        token.Cancel("second");
        break;
      case Step::Signal:
        token.CancelFromSignal();
        break;
    }
  }
  EXPECT_EQ(token.Cancelled(), c.cancelled);
  EXPECT_EQ(token.Reason(), c.reason);
  const TSocketHandle wake = token.WakeHandle();
  ASSERT_NE(wake, kInvalidSocket);
  EXPECT_EQ(token.WakeHandle(), wake) << "one handle for the token's life";
  EXPECT_EQ(Readable(wake), c.cancelled);
}

using S = Step;
INSTANTIATE_TEST_SUITE_P(
    Orders, CancelTokenSteps,
    ::testing::Values(
        TokenCase{"NeverCancelled", {S::MakeWake}, false, ""},
        TokenCase{"WakeMadeBefore", {S::MakeWake, S::Cancel}, true, "first"},
        TokenCase{"WakeMadeAfter", {S::Cancel}, true, "first"},
        TokenCase{"SecondReasonIsDropped", {S::Cancel, S::CancelAgain}, true, "first"},
        TokenCase{"SignalFirst", {S::MakeWake, S::Signal, S::Cancel}, true, "interrupted"},
        TokenCase{"SignalAfter", {S::Cancel, S::Signal}, true, "first"},
        TokenCase{"SignalBeforeTheWake", {S::Signal}, true, "interrupted"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkora::testing
