// The bridge between a run's thread and a window's: the run's side on a thread of its own, the
// window's side on the test's.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontend/run_events.h"

namespace zelkora {
namespace {

using namespace std::chrono_literals;

class RunEventsTest : public ::testing::Test {
 protected:
  // Takes until the run has asked for a password; false when it never did.
  bool SeeThePasswordAsked() {
    for (int i = 0; i < 2000; ++i, std::this_thread::sleep_for(10ms))
      if (!events_.Take().empty()) return true;
    return false;
  }

  std::atomic<int> wakes_{0};
  TRunEvents events_{[this] { ++wakes_; }};
};

TEST_F(RunEventsTest, EventsArriveInTheirOrderWithOneWakePerBurst) {
  events_.LogLine("one");
  events_.Progress(5, 100);
  events_.LocalPortChosen("4000");
  events_.LogLine("two");
  EXPECT_EQ(wakes_, 1);
  std::deque<TRunEvent> taken = events_.Take();
  ASSERT_EQ(taken.size(), 4u);
  EXPECT_EQ(std::get<TLogLineEvent>(taken[0]).line, "one");
  EXPECT_EQ(std::get<TProgressEvent>(taken[1]).position, 5);
  EXPECT_EQ(std::get<TLocalPortEvent>(taken[2]).text, "4000");
  EXPECT_EQ(std::get<TLogLineEvent>(taken[3]).line, "two");
  events_.LogLine("three");
  EXPECT_EQ(wakes_, 2) << "the next event after the queue was emptied wakes again";
}

TEST_F(RunEventsTest, ARowOfPositionsKeepsOnlyItsLast) {
  events_.Progress(1, 10);
  events_.Progress(2, 10);
  events_.LogLine("between");
  events_.Progress(3, 10);
  events_.Progress(4, 10);
  std::deque<TRunEvent> taken = events_.Take();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(std::get<TProgressEvent>(taken[0]).position, 2);
  EXPECT_EQ(std::get<TLogLineEvent>(taken[1]).line, "between");
  EXPECT_EQ(std::get<TProgressEvent>(taken[2]).position, 4);
  EXPECT_EQ(std::get<TProgressEvent>(taken[2]).max, 10);
  events_.Progress(5, 10);
  EXPECT_EQ(wakes_, 2) << "a position into the emptied queue wakes again";
  EXPECT_EQ(std::get<TProgressEvent>(events_.Take().at(0)).position, 5);
}

TEST_F(RunEventsTest, APasswordIsAskedWhileTheRunWaitsAndTheWaitEndsOnCancel) {
  std::optional<std::string> got = "unset";
  std::thread run([&] { got = events_.PasswordWanted("10.0.0.1"); });
  ASSERT_TRUE(SeeThePasswordAsked());
  events_.AnswerPassword("sesame");
  run.join();
  EXPECT_EQ(got, "sesame");

  std::thread cancelled([&] { got = events_.PasswordWanted("10.0.0.1"); });
  events_.Cancel("the window was closed");
  cancelled.join();  // a wait that did not end would hang here
  EXPECT_EQ(got, std::nullopt);
}

TEST(RunEventsCancel, EndsTheWaitForThePasswordWhereverTheRunIsInIt) {
  for (const bool before_the_ask : {true, false}) {
    SCOPED_TRACE(before_the_ask ? "cancelled before the ask" : "cancelled while it waits");
    TRunEvents events([] {});
    if (before_the_ask) events.Cancel("the window was closed");
    std::optional<std::string> got = "unset";
    std::thread run([&] { got = events.PasswordWanted("10.0.0.1"); });
    std::deque<TRunEvent> taken;
    for (int i = 0; i < 2000 && taken.empty(); ++i, std::this_thread::sleep_for(10ms))
      taken = events.Take();
    EXPECT_EQ(taken.size(), 1u) << "the ask reaches the window's side either way";
    if (!taken.empty()) {
      EXPECT_EQ(std::get<TPasswordEvent>(taken[0]).device_address, "10.0.0.1");
    }
    if (!before_the_ask) events.Cancel("the window was closed");
    run.join();  // a wait that did not end would hang here
    EXPECT_EQ(got, std::nullopt);
    EXPECT_EQ(events.Token().Reason(), "the window was closed");
    events.AnswerPassword("too late");  // the prompt answers after the run stopped waiting
  }
}

// A run that reports fast, against a window's side that takes once per wake: nothing is lost,
// nothing comes out of order, and no wake finds the queue empty.
TEST(RunEventsBurst, AWorkersEventsArriveInOrderAndEveryWakeFindsSome) {
  std::mutex mutex;
  std::condition_variable woken;
  int wakes = 0;
  TRunEvents events([&] {
    {
      const std::lock_guard lock(mutex);
      ++wakes;
    }
    woken.notify_one();
  });
  constexpr int kLines = 20000;
  std::thread run([&] {
    for (int i = 0; i < kLines; ++i) {
      events.LogLine(std::to_string(i));
      if (i % 7 == 0) events.Progress(i, kLines);
    }
    TFlashOutcome outcome;
    outcome.local_port = 4321;
    events.Ended(outcome);
  });

  std::vector<std::string> lines;
  int last_position = -1;
  int handled = 0;
  int empty_takes = 0;
  std::optional<TFlashOutcome> ended;
  while (!ended) {
    {
      std::unique_lock lock(mutex);
      if (!woken.wait_for(lock, 60s, [&] { return wakes > handled; })) break;
      ++handled;
    }
    std::deque<TRunEvent> batch = events.Take();
    empty_takes += batch.empty();
    for (TRunEvent& event : batch) {
      EXPECT_FALSE(ended) << "an event after the end";
      if (auto* line = std::get_if<TLogLineEvent>(&event)) lines.push_back(std::move(line->line));
      if (auto* progress = std::get_if<TProgressEvent>(&event)) {
        EXPECT_GT(progress->position, last_position);
        last_position = progress->position;
      }
      if (auto* end = std::get_if<TRunEndedEvent>(&event)) ended = end->outcome;
    }
  }
  run.join();
  ASSERT_TRUE(ended) << "the end never arrived";
  EXPECT_EQ(ended->local_port, 4321);
  EXPECT_EQ(empty_takes, 0);
  EXPECT_EQ(wakes, handled) << "a wake after the end";
  EXPECT_EQ(last_position, (kLines - 1) / 7 * 7);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
  for (int i = 0; i < kLines; ++i)
    ASSERT_EQ(lines[static_cast<std::size_t>(i)], std::to_string(i));
}

}  // namespace
}  // namespace zelkora
