// A signal cancels a run the way the command line's Ctrl-C does: its handler calls
// CancelFromSignal, which takes no lock, on the thread that is waiting.
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "flash_run_fixture.h"

namespace zelkora::testing {
namespace {

TCancelToken* signal_token = nullptr;

extern "C" void OnSignal(int) {
  signal_token->CancelFromSignal();
}

TEST_F(FlashRunTest, SignalDuringTheReplyWaitCancelsTheRun) {
  sim::SimOptions o;
  o.reply = sim::SimOptions::Reply::None;
  StartDevice(o);
  Image(100);
  TFlashTimings t;  // the reply is waited for 10 s

  TCancelToken token;
  token.SetSignalReason("interrupted");
  signal_token = &token;
  struct sigaction action {};
  struct sigaction before {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &before), 0);

  const pthread_t run_thread = ::pthread_self();
  bool invited = false;
  events_.on_line = [&invited](const std::string& line) {
    invited = invited || line.find("Send invitation") != std::string::npos;
  };
  std::thread sender([&] {
    // The handler runs on the run's own thread, in the middle of its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::pthread_kill(run_thread, SIGUSR1);
  });
  const auto start = std::chrono::steady_clock::now();
  const TFlashOutcome outcome = RunOutcome(t, token);
  const auto took = std::chrono::steady_clock::now() - start;
  sender.join();
  ::sigaction(SIGUSR1, &before, nullptr);
  signal_token = nullptr;

  EXPECT_TRUE(invited);
  EXPECT_EQ(outcome.result, TFlashResult::Cancelled);
  EXPECT_EQ(events_.Messages().back(), "Update cancelled: interrupted");
  EXPECT_LT(took, std::chrono::seconds(3)) << "far below the 10 s the reply is waited for";
}

}  // namespace
}  // namespace zelkora::testing
