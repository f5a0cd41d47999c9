#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelkora::testing {

// The bytes as one gzip stream.
std::string Gzip(std::string_view bytes);
// What one gzip stream unpacks to; nullopt when it is damaged, cut, or followed by more bytes.
std::optional<std::string> Gunzip(std::string_view stream);

// n bytes that start as firmware (0xE9) and compress well: text and code-like words among
// noise.
std::string FirmwareLikeBytes(std::size_t n);

}  // namespace zelkora::testing
