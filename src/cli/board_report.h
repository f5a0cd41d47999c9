#pragma once

// --json: how the command ended for each board, for scripts and build tools.

#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "flash/flash_outcome.h"

namespace zelkora::cli {

struct BoardReport {
  std::string address;  // as given, or as a browse found it
  std::string name;     // the board's name when a browse found it; empty otherwise
  int port = 0;         // the device port the run used
  std::string result;   // "updated", "failed", "cancelled" or "skipped" (the board named twice)
  std::string message;  // the summary line's text after the address
  double seconds = 0;   // how long its run took
  std::int64_t bytes_sent = 0;
  std::int64_t image_bytes = 0;
};

// The summary's words for a run that ended so: "updated", or why it did not.
std::string SummaryText(const TFlashOutcome& outcome, const std::string& last_message,
                        const std::string& image_file);

// A board's report after its run; seconds rounded to milliseconds.
BoardReport RunReport(const CliOptions& options, const std::string& address,
                      const std::string& port, const TFlashOutcome& outcome,
                      const std::string& message, double seconds, std::int64_t image_bytes);

// The same report for every board, when the command ended before any run: result "failed" or
// "cancelled", the line that ended it as the message.
std::vector<BoardReport> EveryBoard(const CliOptions& options, TFlashResult result,
                                    const std::string& message);

// Bytes in the image file; 0 when it cannot be opened.
std::int64_t ImageFileBytes(const std::string& file);

// A JSON array with one object per board, one per line: the keys address, name (only when
// known), port, result, message, seconds, bytes_sent and image_bytes. Text that is not valid
// UTF-8 is replaced by U+FFFD, so that the output always parses.
std::string ReportJson(const std::vector<BoardReport>& boards);

}  // namespace zelkora::cli
