#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zelkora::cli::testing {

enum class ErrorOutput {
  Pipe,      // stderr is a pipe, like a redirect or a build log
  Terminal,  // stderr is a pseudo terminal in raw mode: bytes arrive as written
  // stdin and stderr share a pseudo terminal in its default mode (line editing, echo), as a
  // user's shell has it: what the terminal shows arrives in err
  TerminalWithInput,
};

struct ChildOptions {
  ErrorOutput error_output = ErrorOutput::Pipe;
  bool stdout_reader_gone = false;  // stdout is a pipe whose reading end is already closed
  int limit_ms = 60000;             // a guard against a hanging child, not a measurement
  // "NAME=VALUE" sets a variable for the child, "NAME" leaves it out; the rest is inherited.
  std::vector<std::string> environment;
  // TerminalWithInput: once the terminal shows the prompt, these keys are typed.
  std::string prompt;
  std::string keys;
  // Once stdout or stderr shows this text, the child gets the signal (0: none).
  std::string signal_when;
  int signal_number = 0;
  // Instead of the text: once this holds (asked every few ms), the child gets the signal.
  std::function<bool()> signal_once;
};

struct ChildResult {
  int exit_code = -1;  // -1 when it did not exit normally
  int signal = 0;
  bool killed_at_limit = false;
  bool terminal_echoes = false;  // TerminalWithInput: the terminal echoes typed keys at the end
  std::string out;
  std::string err;
};

// Runs the program with the arguments (program path first), stdin on /dev/null unless it is a
// terminal, and collects both outputs. Leaves no descriptor open.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace zelkora::cli::testing
