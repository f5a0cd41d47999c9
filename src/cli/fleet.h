#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/board_report.h"
#include "cli/cli_options.h"
#include "cli/password_source.h"
#include "cli/text_sink.h"
#include "flash/flash_events.h"
#include "flash/flash_outcome.h"
#include "flash/flash_request.h"
#include "flash/flash_timings.h"
#include "net/cancel_token.h"

namespace zelkora::cli {

// A log line of the command's own, time-stamped as the runs' lines are, without a line end.
std::string StampedLine(const std::string& message);
void WriteStamped(ITextSink& out, const std::string& message);

// The line that ends the command before any device hears of it: the image is missing, empty
// or no firmware. Empty when it may go.
std::string ImageRefusal(const CliOptions& options);

// Several devices from one command: the image is checked, opened and digested once, then at
// most options.jobs runs go on at a time, each with its own drawn port, their log lines
// prefixed with the device's address; one summary line per address ends the output. A typed
// ".local" name without --port goes to the port its board announces. An address that resolves
// to the board of an earlier one starts no run: its line names that one. Gives the exit
// status: 0 when every device confirmed, 1 otherwise, 3 when the image cannot be opened (its
// message on err), 130 when cancelled. reports, when given, gets one report per address, also
// when the command ends before the runs.
int RunFleet(const CliOptions& options, PasswordSource& passwords, const TCancelToken& cancel,
             ITextSink& out, ITextSink& err, TFlashTimings timings = {},
             std::vector<BoardReport>* reports = nullptr);

// One device's run: RunFlash, or a test's stand-in.
using BoardRun = std::function<TFlashOutcome(const TFlashRequest& request, IFlashEvents& events,
                                             const TCancelToken& cancel)>;
int RunFleet(const CliOptions& options, PasswordSource& passwords, const TCancelToken& cancel,
             ITextSink& out, ITextSink& err, const BoardRun& run,
             std::vector<BoardReport>* reports = nullptr);

}  // namespace zelkora::cli
