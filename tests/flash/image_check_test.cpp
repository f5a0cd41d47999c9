// Images no device takes are refused before anything is sent.
#include <string>

#include "flash/image_check.h"
#include "flash_run_fixture.h"

namespace zelkora::testing {
namespace {

struct HeadCase {
  const char* name;
  std::string bytes;
  std::string line;  // empty: the image may go
};

// GoogleTest finds this overload by argument lookup and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const HeadCase& c, std::ostream* os) {
  *os << c.name;
}

class ImageCheck : public ::testing::TestWithParam<HeadCase> {
 protected:
  TempDir dir_;
};

// An empty result means the image is accepted; otherwise the text must match the expected line
// exactly.
TEST_P(ImageCheck, JudgesTheFirstBytes) {
  const HeadCase& c = GetParam();
  EXPECT_EQ(FirmwareImageProblem(dir_.WriteFile("image.bin", c.bytes)), c.line);
}

// The first byte chooses the rule: 0x1F asks for 0x8B as the second byte, and anything else must
// be 0xE9. "AT+GMR" starts with 'A', so the line names 0x41. Strings with a zero byte inside are
// built with an explicit length, because a plain literal would end at the zero and "GzipBroken"
// would turn into "GzipCut".
INSTANTIATE_TEST_SUITE_P(
    Heads, ImageCheck,
    ::testing::Values(
        HeadCase{"Firmware", ImageBytes(3000), ""}, HeadCase{"FirmwareOfOneByte", "\xE9", ""},
        HeadCase{"Gzip", std::string("\x1F\x8B\x08\x00", 4) + "rest", ""},
        HeadCase{"Empty", "", "Image file is empty"},
        HeadCase{"Text", "AT+GMR\r\n", "Not a firmware image: first byte 0x41, expected 0xE9"},
        HeadCase{"ZeroByte", std::string(100, '\0'),
                 "Not a firmware image: first byte 0x00, expected 0xE9"},
        HeadCase{"GzipBroken", std::string("\x1F\x00\x08", 3),
                 "Not a gzip image: second byte 0x00, expected 0x8B"},
        HeadCase{"GzipCut", "\x1F", "Not a gzip image: no second byte, expected 0x8B"}),
    [](const auto& info) { return info.param.name; });

TEST_F(FlashRunTest, UnfitFirmwareEndsTheRunBeforeAnyDatagram) {
  StartDevice();
  // With verbose on, resolving or opening a socket would add trace lines, so the exact two-line
  // comparison below also shows that no socket work was begun.
  request_.verbose = true;
  for (const auto& [bytes, line] :
       {std::pair{std::string(), std::string("Image file is empty")},
        std::pair{std::string("PK\x03\x04"),
                  std::string("Not a firmware image: first byte 0x50, expected 0xE9")}}) {
    // Both images share one fixture, so the first run's lines must go before the second is
    // compared.
    events_.lines.clear();
    request_.image_file = dir_.WriteFile("unfit.bin", bytes);
    ASSERT_EQ(Run(), TFlashResult::Failed) << line;
    const std::vector<std::string> expected = {"**** Flash ESP with [" + request_.image_file + "]",
                                               line};
    EXPECT_EQ(events_.Messages(), expected);
  }
  // Checked once after the loop, this covers both refused images.
  EXPECT_FALSE(sim_->WaitSessions(1, 200)) << "nothing may reach the device";
  EXPECT_TRUE(events_.positions.empty());
}

TEST_F(FlashRunTest, GzipImageIsSentWhole) {
  sim::SimOptions o;
  o.zero_delay = true;
  StartDevice(o);
  image_ = ImageBytes(3000);
  // Two bytes are enough to pass the head check. The rest is still plain firmware bytes, so the
  // test judges what arrived and not the result of the run.
  image_[0] = '\x1F';
  image_[1] = '\x8B';
  request_.image_file = dir_.WriteFile("firmware.bin.gz", image_);

  Run();
  const auto session = Session();
  // Gzip goes out under the same command, 0, as plain firmware.
  EXPECT_EQ(session.command, 0);
  EXPECT_EQ(session.received, image_);
}

// An empty filesystem image is refused like an empty firmware image, before any traffic.
TEST_F(FlashRunTest, EmptyFilesystemImageEndsTheRunBeforeAnyDatagram) {
  sim::SimOptions o;
  o.zero_delay = true;
  StartDevice(o);
  request_.image_file = dir_.WriteFile("fs.bin", "");
  request_.filesystem = true;

  ASSERT_EQ(Run(), TFlashResult::Failed);
  EXPECT_EQ(events_.Messages().back(), "Image file is empty");
  EXPECT_EQ(LocalPortText(), "") << "no port is drawn";
  EXPECT_FALSE(sim_->WaitSessions(1, 200)) << "no invitation may be sent";
}

TEST_F(FlashRunTest, FilesystemImageIsSentAsItIsWithItsOwnCommand) {
  sim::SimOptions o;
  o.zero_delay = true;
  StartDevice(o);
  // Starts with 'f', which would be refused as firmware; the filesystem flag is what lets it
  // through. The text is 40 bytes long, the size expected in the invitation.
  image_ = "filesystem area: no firmware header here";
  request_.image_file = dir_.WriteFile("fs.bin", image_);
  request_.filesystem = true;

  ASSERT_EQ(Run(), TFlashResult::Updated);
  const auto session = Session();
  // Searching backwards from position 0 can match just at the start, so this is a prefix test:
  // command 100, local port, size 40, with the rest of the invitation left open.
  EXPECT_EQ(session.invitation.rfind("100 " + LocalPortText() + " 40 ", 0), 0u)
      << session.invitation;
  EXPECT_EQ(session.command, 100);
  EXPECT_EQ(session.received, image_);
  EXPECT_EQ(session.verdict, "OK");
}

}  // namespace
}  // namespace zelkora::testing
