#include "cli/progress_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "string_sink.h"

namespace zelkora::cli {
namespace {

using testing::StringSink;

// What a terminal receives for a bar at the given percentage.
std::string Frame(int percent) {
  const int filled = percent * ProgressBar::kWidth / 100;
  std::string number = std::to_string(percent);
  return "\r[" + std::string(filled, '#') + std::string(ProgressBar::kWidth - filled, '-') + "] " +
         std::string(3 - number.size(), ' ') + number + "%";
}

const std::string kErase = "\r" + std::string(Frame(0).size() - 1, ' ') + "\r";

enum class Op { Max, Position, LogLine, Finish };
struct Step {
  Op op;
  int value = 0;
};

struct BarCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> writes;
};

void PrintTo(const BarCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgressBarTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(ProgressBarTest, WritesFramesOnlyWhenTheScreenMustChange) {
  StringSink sink;
  ProgressBar bar(sink);
  for (const Step& step : GetParam().steps) {
    switch (step.op) {
      case Op::Max:
        bar.SetMax(step.value);
        break;
      case Op::Position:
        bar.SetPosition(step.value);
        break;
      case Op::LogLine:
        bar.MakeRoomForLine();
        break;
      case Op::Finish:
        bar.Finish();
        break;
    }
  }
  EXPECT_EQ(sink.writes, GetParam().writes);
}

constexpr Step Max(int v) {
  return {Op::Max, v};
}
constexpr Step Pos(int v) {
  return {Op::Position, v};
}
constexpr Step kLine{Op::LogLine};
constexpr Step kFinish{Op::Finish};

const BarCase kCases[] = {
    // A run that fails before the transfer never shows a bar.
    {"NothingBeforeTheRunSetsIt", {kLine, kLine, kFinish}, {}},
    // The run sets the position to 0 and then the maximum to 100: one frame, not two.
    {"StartDrawsOnce", {Pos(0), Max(100)}, {Frame(0)}},
    {"SamePercentIsNotRedrawn",
     {Pos(0), Max(100), Pos(12), Pos(12), Pos(25)},
     {Frame(0), Frame(12), Frame(25)}},
    {"PercentOfAnOtherMaximum",
     {Max(3), Pos(1), Pos(2), Max(0)},
     {Frame(0), Frame(33), Frame(66), Frame(0)}},
    {"OutOfRangePositionsAreClamped", {Pos(-5), Pos(250)}, {Frame(0), Frame(100)}},
    // A log line during the transfer clears the bar; the next progress puts it back.
    {"LineClearsThenProgressRedraws",
     {Pos(0), Pos(50), kLine, kLine, Pos(50), Pos(62)},
     {Frame(0), Frame(50), kErase, Frame(50), Frame(62)}},
    // Once full, the bar stays above the closing lines and is not drawn again.
    {"FullBarIsKeptByTheNextLine",
     {Pos(0), Pos(100), Pos(100), kLine, Pos(100), kLine, kFinish},
     {Frame(0), Frame(100), "\n"}},
    {"FinishEndsTheBarLine",
     {Pos(0), Pos(38), kFinish, kFinish, kLine},
     {Frame(0), Frame(38), "\n"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProgressBarTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkora::cli
