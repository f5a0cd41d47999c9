/*
 * Turns byte counts into whole milliseconds of flash work, carrying the unfilled sector's bytes
 * and the leftover microseconds from call to call.
 */
#include "sim/flash_timing.h"

namespace zelkora::sim {

int FlashTiming::AfterBytes(std::int64_t bytes) {
  collected_ += bytes;
  const std::int64_t sectors = collected_ / kSector;
  collected_ %= kSector;
  // Without erase time, 300 us per KiB makes one sector 1200 us: 1 ms now, 200 us owed.
  return Due(sectors * (erase_us_ + write_us_per_kib_ * kSector / 1024));
}

int FlashTiming::AtTheEnd() {
  if (collected_ == 0) return Due(0);
  const std::int64_t us = erase_us_ + write_us_per_kib_ * collected_ / 1024;
  collected_ = 0;
  return Due(us);
}

int FlashTiming::Due(std::int64_t us) {
  owed_us_ += us;
  const std::int64_t ms = owed_us_ / 1000;
  owed_us_ %= 1000;
  return static_cast<int>(ms);
}

}  // namespace zelkora::sim
