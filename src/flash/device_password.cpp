/*
 * Builds the answer to a device's password challenge out of MD5 hex texts. The nonce cut from the
 * device's reply and a fresh random cnonce are hashed together with the password's own hash. The
 * answer line then carries the cnonce and the response, so neither the password nor its bare hash
 * is put in it.
 */
#include "flash/device_password.h"

#include <array>
#include <cstdint>

#include "flash/image_file.h"
#include "flash/md5.h"
#include "flash/secure_random.h"

namespace zelkora {

namespace {

constexpr std::string_view kAuthPrefix = "AUTH ";
constexpr std::string_view kAnswerCommand = "200";

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Hex text of the MD5 of one input, without a copy of the input.
std::string Md5Hex(std::string_view input) {
  Md5 md5;
  md5.Update(input.data(), input.size());
  TDigest digest = md5.Finish();
  std::string text = DigestText(digest);
  digest.fill(0);
  return text;
}

}  // namespace

std::optional<std::string> AuthNonce(std::string_view reply) {
  // Exactly 5 + 32 = 37 characters, so a leftover line end is refused and both substr calls stay
  // in range.
  if (reply.size() != kAuthPrefix.size() + kAuthDigits) return std::nullopt;
  if (reply.substr(0, kAuthPrefix.size()) != kAuthPrefix) return std::nullopt;
  const std::string_view nonce = reply.substr(kAuthPrefix.size());
  for (const char c : nonce)
    if (!IsHexDigit(c)) return std::nullopt;
  return std::string(nonce);
}

std::string NewCnonce() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::array<std::uint8_t, kAuthDigits / 2> bytes{};
  SecureRandomBytes(bytes.data(), bytes.size());
  std::string text;
  text.reserve(kAuthDigits);
  for (const std::uint8_t byte : bytes) {
    // High half first: byte 0x3a gives "3a", so 16 bytes fill the 32 digits.
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
  return text;
}

std::string AuthResponse(std::string_view password, std::string_view nonce,
                         std::string_view cnonce) {
  // Sized up front so that no reallocation leaves a copy of the password's hash behind.
  std::string input;
  // Declared after input, so it is destroyed first and wipes a string that still exists, after the
  // return value has been computed.
  const WipeOnExit wipe_input(input);
  input.reserve(kAuthDigits + 1 + nonce.size() + 1 + cnonce.size());
  {
    std::string password_hash = Md5Hex(password);
    const WipeOnExit wipe_hash(password_hash);
    input.append(password_hash).append(":").append(nonce).append(":").append(cnonce);
  }
  return Md5Hex(input);
}

std::string AuthAnswer(std::string_view cnonce, std::string_view response) {
  std::string answer;
  answer.append(kAnswerCommand).append(" ").append(cnonce).append(" ").append(response);
  answer += '\n';
  return answer;
}

void WipeText(std::string& text) {
  // Writes through volatile must be kept by the compiler, though the text is emptied right after.
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i)
    bytes[i] = 0;
  text.clear();
}

}  // namespace zelkora
