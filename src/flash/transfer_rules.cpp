#include "flash/transfer_rules.h"

#include <cmath>

namespace zelkora {
namespace {

std::string Duration(int milliseconds) {
  if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
  return std::to_string(milliseconds) + " ms";
}

}  // namespace

int ProgressValue(std::int64_t total, std::int64_t size) {
  if (size <= 0) return 100;
  const double product = static_cast<double>(total) / static_cast<double>(size) * 100.0;
  double whole = std::floor(product);
  const double fraction = product - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  if (whole < 0.0) return 0;
  if (whole > 100.0) return 100;
  return static_cast<int>(whole);
}

std::string SilentLine(int ack_wait) {
  return "The device stopped taking data: nothing acknowledged for " +
         Duration(kSilentAckWaits * ack_wait);
}

}  // namespace zelkora
