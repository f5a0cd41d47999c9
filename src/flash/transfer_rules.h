#pragma once

// What the two ways of sending the image share: its pieces, the progress they make, the
// bytes of the device's answers, and when a device counts as having stopped taking data.

#include <cstdint>
#include <string>

namespace zelkora {

inline constexpr int kPieceSize = 1460;
// A device that lets this many acknowledgement waits in a row pass without a count has stopped
// taking data (a full buffer, a crashed writer); waiting on would only make the user wait.
inline constexpr int kSilentAckWaits = 10;

// Percentage of the image handed over, rounded half to even.
int ProgressValue(std::int64_t total, std::int64_t size);

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The line that ends a transfer after kSilentAckWaits acknowledgement waits of ack_wait ms.
std::string SilentLine(int ack_wait);

}  // namespace zelkora
