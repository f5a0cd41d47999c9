#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/socket_handle.h"

namespace zelkora::cli {

// The program's arguments as UTF-8, the program name first.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes the standard outputs fit for the log: UTF-8 on a console, and a reader that goes
// away (a closed pipe) shows as a failed write instead of ending the process mid-update.
void PrepareStandardOutputs();

bool IsTerminal(int fd);

// Writes every byte, retrying short writes; false once the descriptor refuses.
bool WriteAll(int fd, const char* data, std::size_t size);

// An environment variable's value as UTF-8; none when it is not set.
std::optional<std::string> EnvironmentText(const char* name);

// Reads one line from the terminal in_fd without showing what is typed, after writing the
// prompt to out_fd. The echo is back on afterwards, also when a signal ends the program in
// between; a signal the program handles itself (a cancel) is left to its handler. None when
// in_fd is no terminal, at the end of input, or once `wake` (a cancel token's wake handle) is
// readable. A line longer than max_size comes back cut to max_size + 1 bytes (the rest is read
// and dropped), so that the caller can say it was too long.
std::optional<std::string> ReadHiddenLine(int in_fd, int out_fd, std::string_view prompt,
                                          std::size_t max_size,
                                          TSocketHandle wake = kInvalidSocket);

}  // namespace zelkora::cli
