#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelkora {

// Length of the device's nonce, of our cnonce and of the response: an MD5 in hex.
inline constexpr std::size_t kAuthDigits = 32;

// The longest password the tool sends, whichever front end it comes from.
inline constexpr std::size_t kMaxPasswordSize = 1024;

// The nonce of a trimmed reply "AUTH <nonce>" whose nonce is exactly 32 hex digits; nullopt
// for every other reply, the bare "AUTH" included.
std::optional<std::string> AuthNonce(std::string_view reply);

// 32 lower-case hex digits, fresh from the system's random source for every attempt.
std::string NewCnonce();

// md5hex(md5hex(password) ":" nonce ":" cnonce) in lower case. The texts it builds on the way
// are wiped before it returns.
std::string AuthResponse(std::string_view password, std::string_view nonce,
                         std::string_view cnonce);

// The answer datagram to the device's challenge.
std::string AuthAnswer(std::string_view cnonce, std::string_view response);

// Overwrites the text's bytes, then empties it, so that a secret does not stay in memory.
void WipeText(std::string& text);

// Wipes a secret text on every way out of a scope, an exception included.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& secret) : secret_(secret) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { WipeText(secret_); }

 private:
  std::string& secret_;
};

}  // namespace zelkora
