#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "flash/local_port.h"

namespace zelkora {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(PortTextToInt, ConvertsLikeTheLocalPortField) {
  struct Case {
    std::string text;
    std::int64_t value;
  } const cases[] = {
      {"4000", 4000},
      {" 4000", 4000},
      {"  \t 4000", 4000},
      {"\t12", 12},
      {"+4000", 4000},
      {"-5", -5},
      {"$FA0", 4000},
      {"$fa0", 4000},
      {"0xfa0", 4000},
      {"0xFA0", 4000},
      {"x1F", 31},
      {"X1f", 31},
      {"-$10", -16},
      {"%101", 5},
      {"&17", 15},
      {"0017", 17},  // leading zeros are decimal, not octal
      {"0", 0},
      {"", 0},
      {"   ", 0},
      {"4000 ", 0},  // a trailing blank is a wrong character
      {"4000\t", 0},
      {"abc", 0},
      {"12ab", 0},
      {"%102", 0},  // 2 is no binary digit
      {"&8", 0},
      {"$G", 0},
      {"$", 0},  // a prefix without digits
      {"0x", 0},
      {"0X10", 0},  // only the lower-case 0x prefix
      {"+", 0},
      {"-", 0},
      {"+-5", 0},
      {"- 5", 0},
      {" \n5", 0},  // only blanks and tabs are skipped
      {std::string("5\0", 2), 0},
      {"\xEF\xBC\x95", 0},  // a full-width digit
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"9223372036854775808", kMax},
      {"18446744073709555616", kMax},  // 2^64 + 4000 must not wrap to 4000
      {"$10000000000000FA0", kMax},
      {"-99999999999999999999999", kMin},
      {"65536", 65536},  // no range check here
  };
  for (const auto& c : cases)
    EXPECT_EQ(PortTextToInt(c.text), c.value) << '"' << c.text << '"';
}

// The only test that draws, so that it sees the generator's first outputs.
TEST(RandomLocalPort, FollowsTheSequenceOfSeedZero) {
  std::mt19937 reference(0u);
  auto draw = [&reference](std::uint32_t n) {
    const std::uint64_t u = static_cast<std::uint32_t>(reference());
    return static_cast<std::uint32_t>(u * n / (std::uint64_t{1} << 32));
  };
  for (int i = 0; i < 8; ++i) {
    const int port = RandomLocalPort();
    EXPECT_EQ(port, 10000 + static_cast<int>(draw(22767))) << "draw " << i;
    EXPECT_GE(port, 10000);
    EXPECT_LE(port, 32766);
  }
  // Other bounds draw from the same generator.
  for (const std::uint32_t n : {1u, 2u, 1000u, 4294967295u})
    EXPECT_EQ(RandomBelow(n), draw(n)) << n;
}

}  // namespace
}  // namespace zelkora
