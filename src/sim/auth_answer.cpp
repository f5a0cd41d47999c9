/*
 * Checks the tool's answer to a password challenge and computes the response it should carry.
 * ParseAuthAnswer looks only at the form; comparing the response with AuthResponse is left to the
 * caller.
 */
#include "sim/auth_answer.h"

#include "flash/image_file.h"
#include "flash/md5.h"

namespace zelkora::sim {

std::optional<AuthAnswer> ParseAuthAnswer(std::string_view datagram, std::string* why) {
  // One line ending at most is removed; a further one would count as part of the response.
  if (datagram.ends_with("\r\n"))
    datagram.remove_suffix(2);
  else if (datagram.ends_with('\n'))
    datagram.remove_suffix(1);

  const std::size_t first = datagram.find(' ');
  // Without a first space the second is npos too, so one test covers both.
  const std::size_t second =
      first == std::string_view::npos ? first : datagram.find(' ', first + 1);
  if (second == std::string_view::npos ||
      datagram.find(' ', second + 1) != std::string_view::npos) {
    *why = "not three fields";
    return std::nullopt;
  }
  if (datagram.substr(0, first) != "200") {
    *why = "not command 200";
    return std::nullopt;
  }
  AuthAnswer answer{std::string(datagram.substr(first + 1, second - first - 1)),
                    std::string(datagram.substr(second + 1))};
  // Two spaces in a row make an empty field, which fails here with a size of 0.
  if (answer.cnonce.size() != 32 || answer.response.size() != 32) {
    *why = "cnonce of " + std::to_string(answer.cnonce.size()) + " and response of " +
           std::to_string(answer.response.size()) + " characters";
    return std::nullopt;
  }
  return answer;
}

std::string Md5Hex(std::string_view text) {
  Md5 md5;
  md5.Update(text.data(), text.size());
  return DigestText(md5.Finish());
}

std::string AuthResponse(std::string_view password_md5, std::string_view nonce,
                         std::string_view cnonce) {
  std::string text;
  // The 2 is for the two colons.
  text.reserve(password_md5.size() + nonce.size() + cnonce.size() + 2);
  text.append(password_md5).append(":").append(nonce).append(":").append(cnonce);
  return Md5Hex(text);
}

}  // namespace zelkora::sim
