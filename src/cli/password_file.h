#pragma once

#include <cstddef>
#include <string>

#include "cli/secret_text.h"

namespace zelkora::cli {

inline constexpr std::size_t kMaxPasswordSize = 1024;

// Puts the first line of the file, without its line end ("\n" or "\r\n"), into password.
// Returns the one line that says why it cannot, empty on success.
std::string ReadPasswordFile(const std::string& path, SecretText& password);

}  // namespace zelkora::cli
