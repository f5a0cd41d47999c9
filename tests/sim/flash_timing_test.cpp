// The flash's pauses: per 4 KiB sector an erase and a write, summed without losing the parts of
// a millisecond, and taken while the connection is not read.
#include <chrono>

#include "device_fixture.h"
#include "sim/flash_timing.h"

namespace zelkora::testing {
namespace {

TEST(FlashTiming, PausesAddUpToTheSectorsOfTheImage) {
  struct Case {
    std::int64_t size;
    int read;
    int expected_ms;  // the sectors' time in all, rounded down
  };
  // A board's flash: 45 ms erase and 4 x 2.8 ms write per sector, 56.2 ms in all.
  for (const Case c : {Case{1 << 20, 1460, 256 * 562 / 10}, Case{4096, 4096, 56},
                       Case{4097, 1460, 56 + 45},  // a partly filled last sector is erased too
                       Case{100, 100, 45}}) {
    sim::FlashTiming flash(45, 2800);
    std::int64_t ms = 0;
    for (std::int64_t done = 0; done < c.size; done += c.read)
      ms += flash.AfterBytes(std::min<std::int64_t>(c.read, c.size - done));
    ms += flash.AtTheEnd();
    EXPECT_EQ(ms, c.expected_ms) << c.size << " bytes in reads of " << c.read;
  }
}

TEST(FlashTiming, NothingIsDueBeforeASectorIsFull) {
  sim::FlashTiming flash(45, 2800);
  EXPECT_EQ(flash.AfterBytes(4095), 0);
  EXPECT_EQ(flash.AfterBytes(1), 56);
  EXPECT_EQ(flash.AtTheEnd(), 0) << "no sector was begun";
}

TEST_F(DeviceTest, AcknowledgementWaitsForTheSectorItFilled) {
  constexpr int kEraseMs = 400;
  sim::SimOptions o = Fast();
  o.erase_ms = kEraseMs;
  StartDevice(o);
  const std::string image = ImageBytes(kPiece * 3 + 100);  // the third piece fills a sector
  Open(image);

  using Clock = std::chrono::steady_clock;
  const auto SentAndAcknowledged = [this, &image](int piece) {
    const auto start = Clock::now();
    tool_.SendData(image.substr(static_cast<std::size_t>(piece) * kPiece, kPiece));
    EXPECT_EQ(tool_.NextBytes(kWaitMs), "1460") << "piece " << piece;
    return Clock::now() - start;
  };
  SentAndAcknowledged(0);
  SentAndAcknowledged(1);
  // A lower bound only: a busy machine makes it longer, never shorter.
  EXPECT_GE(SentAndAcknowledged(2), std::chrono::milliseconds(kEraseMs - 50));
  tool_.SendData(image.substr(3 * kPiece));
  EXPECT_EQ(Session().verdict, "OK");
}

}  // namespace
}  // namespace zelkora::testing
