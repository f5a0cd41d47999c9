#include "flash/local_port.h"

#include <limits>
#include <mutex>
#include <random>

namespace zelkora {

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;  // no digit of any base
}

}  // namespace

std::int64_t PortTextToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;

  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';

  int base = 10;
  if (i < text.size()) {
    const char c = text[i];
    if (c == '$' || c == 'x' || c == 'X') {
      base = 16;
      ++i;
    } else if (c == '%') {
      base = 2;
      ++i;
    } else if (c == '&') {
      base = 8;
      ++i;
    } else if (c == '0' && i + 1 < text.size() && text[i + 1] == 'x') {
      base = 16;
      i += 2;
    }
  }
  if (i == text.size()) return 0;  // no digit at all

  // The magnitude saturates instead of wrapping: a huge number must fail at the bind, not
  // come out as some small port by accident.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i]);
    if (digit >= base) return 0;
    const auto d = static_cast<std::uint64_t>(digit);
    magnitude = magnitude > (kMax - d) / static_cast<std::uint64_t>(base)
                    ? kMax
                    : magnitude * static_cast<std::uint64_t>(base) + d;
  }

  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    return magnitude > kLargest ? std::numeric_limits<std::int64_t>::max()
                                : static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kLargest) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(magnitude);
}

std::uint32_t RandomBelow(std::uint32_t n) {
  // Seeded once with 0 and never from the clock: the ports drawn are the same after every
  // program start.
  static std::mt19937 generator(0u);
  // Runs side by side in one program draw from the one sequence.
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  const std::uint64_t u = generator();
  return static_cast<std::uint32_t>((u * n) >> 32);
}

int RandomLocalPort() {
  return 10000 + static_cast<int>(RandomBelow(22767));
}

}  // namespace zelkora
