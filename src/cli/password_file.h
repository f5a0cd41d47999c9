#pragma once

#include <cstddef>
#include <string>

#include "cli/secret_text.h"
#include "flash/device_password.h"

namespace zelkora::cli {

// What is read of a password file at most: a byte-order mark, the longest password, one byte
// more to tell a longer one, and a carriage return.
inline constexpr std::size_t kPasswordFileRead = 3 + kMaxPasswordSize + 2;

// Puts the first line of the file, without its line end ("\n" or "\r\n"), into password.
// Returns the one line that says why it cannot, empty on success.
std::string ReadPasswordFile(const std::string& path, SecretText& password);

}  // namespace zelkora::cli
