#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zelkora::cli {

// The program's arguments as UTF-8, the program name first.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes the standard outputs fit for the log: UTF-8 on a console, and a reader that goes
// away (a closed pipe) shows as a failed write instead of ending the process mid-update.
void PrepareStandardOutputs();

bool IsTerminal(int fd);

// Writes every byte, retrying short writes; false once the descriptor refuses.
bool WriteAll(int fd, const char* data, std::size_t size);

}  // namespace zelkora::cli
