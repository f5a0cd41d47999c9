// The line a desktop notification gives for a run that ended while the window was not in
// front, and the address list's state lines.

#include <gtest/gtest.h>

#include <string>

#include "frontend/board_choice.h"
#include "frontend/board_list_state.h"
#include "frontend/run_verdict_text.h"

namespace zelkora {
namespace {

struct VerdictCase {
  const char* name;
  TFlashResult result;
  const char* message;
  const char* after_prompt_line;
  const char* last_log_line;
  const char* verdict;
};

class RunVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(RunVerdict, SaysHowTheRunEnded) {
  const VerdictCase& c = GetParam();
  TFlashOutcome outcome;
  outcome.result = c.result;
  outcome.message = c.message;
  outcome.after_prompt_line = c.after_prompt_line;
  EXPECT_EQ(RunVerdictText(outcome, BoardNamedAt("esp8266-garage", "127.0.0.3"), c.last_log_line),
            c.verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RunVerdict,
    ::testing::Values(VerdictCase{"Updated", TFlashResult::Updated, "", "",
                                  "10:00:01 002 ***************************",
                                  "Updated esp8266-garage (127.0.0.3)"},
                      VerdictCase{"FailedGivesItsLastLine", TFlashResult::Failed, "", "",
                                  "10:00:01 002 No device response", "No device response"},
                      VerdictCase{"AnyTimeSeparator", TFlashResult::Failed, "", "",
                                  "10.00.01 002 Invalid device response: NO",
                                  "Invalid device response: NO"},
                      VerdictCase{"Cancelled", TFlashResult::Cancelled, "", "",
                                  "23:59:59 999 Update cancelled: the window was closed",
                                  "Update cancelled: the window was closed"},
                      VerdictCase{"UnstampedLineAsItIs", TFlashResult::Failed, "", "", "12:3 short",
                                  "12:3 short"},
                      VerdictCase{"ErrorGivesTheLineAfterItsPrompt", TFlashResult::Error,
                                  "File not found",
                                  "Update not started: the image file could not be opened",
                                  "10:00:01 002 **** Flash ESP with [a.bin]",
                                  "Update not started: the image file could not be opened"},
                      VerdictCase{"ErrorWithoutOneGivesThePromptsMessage", TFlashResult::Error,
                                  "Socket error 10048", "", "10:00:01 002 Send invitation to ESP",
                                  "Socket error 10048."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunVerdict, ABoardWithoutANameIsItsAddress) {
  TFlashOutcome updated;
  EXPECT_EQ(RunVerdictText(updated, BoardNamedAt("", "esp.local"), ""), "Updated esp.local");
  // A name came from the network: its control bytes are shown escaped.
  EXPECT_EQ(BoardNamedAt("esp\x1b[2J", "127.0.0.3"), "esp\\x1b[2J (127.0.0.3)");
}

TEST(BoardListState, OneLineStandsForAListWithoutBoards) {
  EXPECT_EQ(BoardListStateLine(0, true), "Searching for boards\xE2\x80\xA6");
  EXPECT_EQ(BoardListStateLine(0, false), "No boards found on this network");
  // Boards found before stay while the list is browsed again.
  EXPECT_EQ(BoardListStateLine(2, true), std::nullopt);
  EXPECT_EQ(BoardListStateLine(1, false), std::nullopt);
}

}  // namespace
}  // namespace zelkora
