#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelkora::sim {

// The tool's answer to "AUTH <nonce>": "200 <cnonce> <response>" and a line feed.
struct AuthAnswer {
  std::string cnonce;
  std::string response;
};

// The answer in a datagram, or nothing (and the reason in *why) when the device ignores it:
// not three fields, a command other than 200, a cnonce or response not 32 characters long.
std::optional<AuthAnswer> ParseAuthAnswer(std::string_view datagram, std::string* why);

// MD5 of the text as 32 lower-case hex digits.
std::string Md5Hex(std::string_view text);

// The response a device expects: md5hex(password_md5 + ":" + nonce + ":" + cnonce), where
// password_md5 is the password's MD5 in lower-case hex.
std::string AuthResponse(std::string_view password_md5, std::string_view nonce,
                         std::string_view cnonce);

}  // namespace zelkora::sim
