// Command 100: a filesystem image goes into the filesystem area, without the firmware's checks.
#include <fstream>
#include <iterator>

#include "device_fixture.h"

namespace zelkora::testing {
namespace {

// Drives the simulated device with command 100 and checks what it stores, how it judges the digest
// and how it limits the announced size. The first two tests run a whole transfer: invitation,
// "OK", the connection back, the data, then everything the device sends until the end. The
// parameterized test needs no data, because the reply to the invitation already tells whether the
// size is accepted.
constexpr int kFilesystem = 100;

TEST_F(DeviceTest, FilesystemImageIsStoredWithoutTheMagicByte) {
  TempDir dir;
  sim::SimOptions o = Fast();
  o.save_to = dir.PathOf("fs.bin");
  StartDevice(o);
  std::string image = ImageBytes(kPiece + 100);
  image[0] = 0x00;

  tool_.Send(DevicePort(), tool_.InvitationFor(image, kFilesystem));
  ASSERT_EQ(tool_.Reply(kWaitMs).value_or(Datagram{}).text, "OK");
  ASSERT_TRUE(tool_.Accept(kWaitMs));
  tool_.SendData(image);
  EXPECT_TRUE(CountsThen(tool_.ReadToEnd().bytes, image.size(), "OK"));

  const auto session = Session();
  EXPECT_EQ(session.command, kFilesystem);
  EXPECT_EQ(session.received, image);
  EXPECT_EQ(session.verdict, "OK");
  std::ifstream saved(o.save_to, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), image);
}

TEST_F(DeviceTest, FilesystemImageKeepsItsDigestCheck) {
  StartDevice();
  const std::string image = ImageBytes(500);
  std::string sent = image;
  // One flipped bit keeps the length at 500, so the size still matches the invitation and only the
  // digest differs.
  sent[100] ^= 1;

  tool_.Send(DevicePort(), tool_.InvitationFor(image, kFilesystem));
  ASSERT_EQ(tool_.Reply(kWaitMs).value_or(Datagram{}).text, "OK");
  ASSERT_TRUE(tool_.Accept(kWaitMs));
  tool_.SendData(sent);

  // A refusal goes down the connection as the verdict text and a line end, while the "OK" above
  // has none.
  EXPECT_EQ(tool_.ReadToEnd().bytes, "500" + Session().verdict + "\n");
  EXPECT_TRUE(Session().verdict.starts_with("ERROR[7]: MD5 verification failed"));
}

struct SpaceCase {
  // Becomes part of the test's name, so it must be unique in the table and hold no spaces or
  // punctuation.
  const char* name;
  int command;
  long size;
  std::string reply;
};

void PrintTo(const SpaceCase& c, std::ostream* os) {
  *os << c.name;
}

class Space : public DeviceTest, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(Space, FilesystemAreaBoundsTheSize) {
  const SpaceCase& c = GetParam();
  sim::SimOptions o = Fast();
  o.fs_size = 4096;
  // Without a connection the session ends after the reply, so Session() returns without a
  // transfer.
  o.connect = sim::SimOptions::Connect::Never;
  StartDevice(o);

  tool_.Send(DevicePort(), std::to_string(c.command) + " 4000 " + std::to_string(c.size) +
                               " 0123456789abcdef0123456789abcdef\r\n");
  EXPECT_EQ(tool_.Reply(kWaitMs).value_or(Datagram{}).text, c.reply);
  EXPECT_EQ(Session().command, c.command);
}

// The area is 4096 bytes: exactly 4096 fits and 4097 is one too many. A size of 0 gets an error of
// its own, and command 0 may announce 4097 because this limit is not applied to it.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Space,
    ::testing::Values(SpaceCase{"Fits", kFilesystem, 4096, "OK"},
                      SpaceCase{"TooLarge", kFilesystem, 4097, "ERR: ERROR[4]: Not Enough Space"},
                      SpaceCase{"Empty", kFilesystem, 0, "ERR: ERROR[5]: Bad Size Given"},
                      SpaceCase{"FirmwareIsNotBoundByIt", 0, 4097, "OK"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkora::testing
