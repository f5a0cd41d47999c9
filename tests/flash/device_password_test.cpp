// The device's challenge and our response to it.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "flash/device_password.h"

namespace zelkora {
namespace {

constexpr const char* kNonce = "0e66a2b4c6d8e0f1a3b5c7d9e1f3a5b7";
constexpr const char* kCnonce = "f00dfeedcafebabe0123456789abcdef";

struct ResponseCase {
  std::string password;
  std::string nonce;
  std::string response;  // worked out with md5sum
};

TEST(AuthResponse, MatchesTheDigestWorkedOutByHand) {
  const ResponseCase cases[] = {
      {"hunter2 pass", kNonce, "0eb948e744aea2506d7d16b964c1be46"},
      {"", kNonce, "0e76b77218292fc928041471a4f2f81a"},
      {"p\xC3\xA4ssw\xC3\xB6rd", kNonce, "783c704caac0c650a52afcee37d228b0"},  // UTF-8 bytes
      // The nonce goes in as the device wrote it, case included.
      {"hunter2 pass", "0E66A2B4C6D8E0F1A3B5C7D9E1F3A5B7", "9864bf286a6aad654f88e8a7a915845e"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AuthResponse(c.password, c.nonce, kCnonce), c.response) << '"' << c.password << '"';
}

TEST(AuthNonce, OnlyThirtyTwoHexDigitsAfterAuthAndASpace) {
  const std::string nonce = kNonce;
  EXPECT_EQ(AuthNonce("AUTH " + nonce), nonce);
  EXPECT_EQ(AuthNonce("AUTH 0E66A2B4C6D8E0F1A3B5C7D9E1F3A5B7"),
            std::optional<std::string>("0E66A2B4C6D8E0F1A3B5C7D9E1F3A5B7"));
  const std::string not_a_challenge[] = {
      "AUTH",
      "AUTH ",
      "AUTH " + nonce.substr(1),        // 31 digits
      "AUTH " + nonce + "0",            // 33 digits
      "AUTH " + nonce.substr(1) + "g",  // not a hex digit
      "AUTH  " + nonce.substr(1),       // two spaces
      "AUTH\t" + nonce,                 // not a space
      "auth " + nonce,                  // the word is upper case
      "AUTH " + nonce.substr(0, 16) + " " + nonce.substr(17),
      "OK",
  };
  for (const auto& reply : not_a_challenge)
    EXPECT_EQ(AuthNonce(reply), std::nullopt) << '"' << reply << '"';
}

TEST(NewCnonce, IsFreshLowerCaseHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    const std::string cnonce = NewCnonce();
    ASSERT_EQ(cnonce.size(), 32u);
    EXPECT_EQ(cnonce.find_first_not_of("0123456789abcdef"), std::string::npos) << cnonce;
    seen.insert(cnonce);
  }
  EXPECT_EQ(seen.size(), 8u) << "every attempt gets its own cnonce";
}

}  // namespace
}  // namespace zelkora
