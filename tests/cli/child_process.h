#pragma once

#include <string>
#include <vector>

namespace zelkora::cli::testing {

enum class ErrorOutput {
  Pipe,      // stderr is a pipe, like a redirect or a build log
  Terminal,  // stderr is a pseudo terminal in raw mode: bytes arrive as written
};

struct ChildOptions {
  ErrorOutput error_output = ErrorOutput::Pipe;
  bool stdout_reader_gone = false;  // stdout is a pipe whose reading end is already closed
  int limit_ms = 60000;             // a guard against a hanging child, not a measurement
};

struct ChildResult {
  int exit_code = -1;  // -1 when it did not exit normally
  int signal = 0;
  bool killed_at_limit = false;
  std::string out;
  std::string err;
};

// Runs the program with the arguments (program path first), stdin on /dev/null, and collects
// both outputs. Leaves no descriptor open.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace zelkora::cli::testing
