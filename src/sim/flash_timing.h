#pragma once

#include <cstdint>

namespace zelkora::sim {

// A board's flash behind its update service: it collects 4 KiB, then erases that sector and
// writes it, and reads nothing from the connection meanwhile.
class FlashTiming {
 public:
  FlashTiming(int erase_ms, int write_us_per_kib)
      : erase_us_(std::int64_t{erase_ms} * 1000), write_us_per_kib_(write_us_per_kib) {}

  // Whole ms the flash is busy now that `bytes` more have arrived: the sectors they filled.
  // What is left of a ms is carried to the next call.
  int AfterBytes(std::int64_t bytes);
  // At the end: the last sector, filled in part.
  int AtTheEnd();

 private:
  static constexpr std::int64_t kSector = 4096;

  int Due(std::int64_t us);

  std::int64_t erase_us_;
  std::int64_t write_us_per_kib_;
  std::int64_t collected_ = 0;  // bytes of the sector being filled
  std::int64_t owed_us_ = 0;    // carried fraction of a ms
};

}  // namespace zelkora::sim
