// Faulty devices as the tool meets them: how the data connection ends, what is said before.
#include <chrono>
#include <functional>

#include "device_fixture.h"
#include "support/under_wine.h"

namespace zelkora::testing {
namespace {

using Ending = sim::SimOptions::Ending;

// The pieces are 1460, 1460 and 296 bytes, so a case that sends three of them reaches the verdict,
// and one that sends fewer leaves the image incomplete.
const std::string kImage = ImageBytes(2 * kPiece + 296);
constexpr const char* kWineNoReset = "Wine ends a connection closed for a reset in order";
constexpr int kQuietMs = 300;  // how long a device that says nothing is listened to

// One scripted fault, followed from the options through the pieces sent to what the tool reads and
// how the connection ends. The verdict is held apart from the tail, because several of these
// devices judge the image without telling the tool.
struct FaultCase {
  const char* name;
  std::function<void(sim::SimOptions&)> script;
  std::size_t pieces;             // sent one by one, each acknowledgement but the last read
  std::vector<std::string> acks;  // what comes after each of those pieces
  std::string tail;               // what comes after that, up to the end
  End end;
  std::string verdict;  // the device's judgement, whether it says it or not
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class Faults : public DeviceTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, EndTheDataConnectionAsScripted) {
  const FaultCase& c = GetParam();
  if (c.end == End::Reset && RunningUnderWine()) GTEST_SKIP() << kWineNoReset;
  sim::SimOptions o = Fast();
  c.script(o);
  StartDevice(o);

  Open(kImage);
  std::vector<std::string> acks;
  for (std::size_t i = 0; i < c.pieces; ++i) {
    // The last piece is shorter because substr stops at the end of the image. More than three
    // pieces would start beyond it, and substr would throw.
    tool_.SendData(kImage.substr(i * kPiece, kPiece));
    // Collects the four bytes of "1460" rather than taking a single read, since a trickling device
    // sends them one at a time. The last acknowledgement is left for the tail.
    if (i + 1 < c.pieces) acks.push_back(tool_.Collect(4, kWaitMs));
  }
  // A connection that stays open makes this wait run its full length, so such cases get the
  // shorter time.
  const Tail tail = tool_.ReadToEnd(c.end == End::Silent ? kQuietMs : kWaitMs);

  EXPECT_EQ(acks, c.acks);
  EXPECT_EQ(tail.bytes, c.tail);
  EXPECT_EQ(tail.end, c.end);
  tool_.CloseData();  // a device holding the connection open ends its session now
  const auto session = Session();
  // Three pieces would be 4380 bytes, but the image has 3216, hence the smaller of the two.
  EXPECT_EQ(session.received, kImage.substr(0, std::min(c.pieces * kPiece, kImage.size())));
  EXPECT_EQ(session.verdict, c.verdict);
}

// Used both as the text the device is told to send and as the tail the tool must read, so the two
// cannot drift apart.
const std::string kEraseFailed = "ERROR[2]: Flash erase failed\n";

// The "Silent" device withholds its verdict but closes, so its end is Closed; "HoldOpen" withholds
// it and keeps the connection, which the tool sees as End::Silent. Both have judged the image
// "OK". A foreign final word likewise leaves the recorded verdict alone.
INSTANTIATE_TEST_SUITE_P(
    Scripts, Faults,
    ::testing::Values(
        FaultCase{
            "Verdict", [](sim::SimOptions&) {}, 3, {"1460", "1460"}, "296OK", End::Closed, "OK"},
        FaultCase{"Silent",
                  [](sim::SimOptions& o) { o.ending = Ending::Silent; },
                  3,
                  {"1460", "1460"},
                  "296",
                  End::Closed,
                  "OK"},
        FaultCase{"HoldOpen",
                  [](sim::SimOptions& o) { o.ending = Ending::HoldOpen; },
                  3,
                  {"1460", "1460"},
                  "296",
                  End::Silent,
                  "OK"},
        FaultCase{"Reset",
                  [](sim::SimOptions& o) { o.ending = Ending::Reset; },
                  3,
                  {"1460", "1460"},
                  "296",
                  End::Reset,
                  "OK"},
        FaultCase{"ForeignFinalWord",
                  [](sim::SimOptions& o) { o.final_text = "FAIL: bad image"; },
                  3,
                  {"1460", "1460"},
                  "296FAIL: bad image",
                  End::Closed,
                  "OK"},
        FaultCase{"Trickled",
                  [](sim::SimOptions& o) { o.trickle_ms = 5; },
                  3,
                  {"1460", "1460"},
                  "296OK",
                  End::Closed,
                  "OK"},
        FaultCase{"ErrorThenClose",
                  [](sim::SimOptions& o) {
                    // The limit of 2920 bytes falls on the end of the second piece. The error text
                    // takes the place of that piece's acknowledgement, so the tail holds the error
                    // and no count.
                    o.close_after = 2 * kPiece;
                    o.abort_text = kEraseFailed;
                  },
                  2,
                  {"1460"},
                  kEraseFailed,
                  End::Closed,
                  ""},
        FaultCase{"ErrorThenReset",
                  [](sim::SimOptions& o) {
                    // The same limit and text with a reset at the end: the tool must still get the
                    // whole error line before it.
                    o.reset_after = 2 * kPiece;
                    o.abort_text = kEraseFailed;
                  },
                  2,
                  {"1460"},
                  kEraseFailed,
                  End::Reset,
                  ""},
        FaultCase{"TrickledErrorThenClose",
                  [](sim::SimOptions& o) {
                    // The limit is reached with the first piece, so no acknowledgement is expected
                    // at all, and the error must arrive complete although it leaves byte by byte
                    // before the close.
                    o.close_after = kPiece;
                    o.abort_text = "ERROR[1]: Flash write failed\n";
                    o.trickle_ms = 2;
                  },
                  1,
                  {},
                  "ERROR[1]: Flash write failed\n",
                  End::Closed,
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, TrickledWordsComeOneByteAtATime) {
  sim::SimOptions o = Fast();
  o.trickle_ms = 40;
  StartDevice(o);
  // One full piece and ten bytes more, so the device says "1460", then "10" and "OK": eight bytes
  // in all.
  const std::string image = ImageBytes(kPiece + 10);

  Open(image);
  tool_.SendData(image.substr(0, kPiece));
  // Handed to both Collect calls, so that the check at the end covers the eight bytes together.
  int reads = 0;
  EXPECT_EQ(tool_.Collect(4, kWaitMs, &reads), "1460");
  tool_.SendData(image.substr(kPiece));
  EXPECT_EQ(tool_.Collect(4, kWaitMs, &reads), "10OK");

  // Eight bytes, 40 ms apart: only a reader stalled for most of that sees them in one read.
  EXPECT_GE(reads, 4);
}

TEST_F(DeviceTest, HoldOpenEndsWhenTheDeviceStops) {
  sim::SimOptions o = Fast();
  o.ending = Ending::HoldOpen;
  StartDevice(o);
  Open(kImage);
  tool_.SendData(kImage);
  std::string counts;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!CountsAddUpTo(counts, kImage.size()) && std::chrono::steady_clock::now() < until)
    counts += tool_.NextBytes(100);
  EXPECT_TRUE(CountsThen(counts, kImage.size(), "")) << "the image's counts";

  device_->Stop();

  const Tail tail = tool_.ReadToEnd();
  EXPECT_EQ(tail.bytes, "") << "no word after the counts";
  EXPECT_EQ(tail.end, End::Closed);
  EXPECT_EQ(device_->Sessions().at(0).verdict, "OK");
}

TEST_F(DeviceTest, NeverReadTakesNoByteAndEndsWhenTheToolCloses) {
  if (RunningUnderWine()) GTEST_SKIP() << "Winsock tells a close only to a read";
  sim::SimOptions o = Fast();
  o.never_read = true;
  StartDevice(o);
  const std::string image = ImageBytes(2 * kPiece);

  Open(image);
  tool_.SendData(image);  // fits a board's receive buffer: the close reaches the device
  EXPECT_EQ(tool_.NextBytes(150), "");
  tool_.CloseData();

  const auto session = Session();
  EXPECT_TRUE(session.connected);
  EXPECT_EQ(session.received, "");
  EXPECT_TRUE(HasEvent("the tool ended the connection"));
}

TEST_F(DeviceTest, NeverReadEndsWhenTheDeviceStops) {
  sim::SimOptions o = Fast();
  o.never_read = true;
  StartDevice(o);
  const std::string image = ImageBytes(kPiece);

  Open(image);
  tool_.SendData(image);
  // The tool keeps its side open, so stopping the device is what must end this session.
  device_->Stop();

  EXPECT_FALSE(device_->Running());
  // Closed and Reset are both accepted, since closing a socket with unread data may be sent as a
  // reset. What must not happen is a connection that stays open.
  EXPECT_NE(tool_.ReadToEnd().end, End::Silent) << "the connection must end with the device";
  EXPECT_EQ(device_->Sessions().at(0).received, "");
}

}  // namespace
}  // namespace zelkora::testing
