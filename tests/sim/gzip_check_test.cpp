// Gzip images at the device: unpacked and checked, or refused as older firmware does.
#include "device_fixture.h"
#include "sim/sim_session.h"
#include "support/gzip_bytes.h"

namespace zelkora::testing {
namespace {

// Judges gzip images in two ways: by calling the verdict function directly on intact and damaged
// streams, and by a transfer to a device set to refuse gzip after the first piece. All refusals
// here share one text, the one for a wrong first byte, so a failing case does not tell by its
// verdict what was wrong with the stream.
constexpr const char* kRefused = "ERROR[10]: Magic byte is not 0xE9";

struct GzipVerdictCase {
  const char* name;
  // A function, so that the image is built inside the test that needs it and the table stays
  // small.
  std::function<std::string()> image;
  bool takes_gzip;
  std::string verdict;
};

// GoogleTest finds this through the type's namespace; without it a failure message would dump the
// struct's bytes.
void PrintTo(const GzipVerdictCase& c, std::ostream* os) {
  *os << c.name;
}

class GzipVerdicts : public ::testing::TestWithParam<GzipVerdictCase> {};

TEST_P(GzipVerdicts, JudgeWhatIsInside) {
  const GzipVerdictCase& c = GetParam();
  const std::string image = c.image();
  // The digest is taken from the image as it is, damage included, so a refusal cannot come from
  // the digest check.
  EXPECT_EQ(sim::Verdict(image, Md5Text(image), sim::kFirmwareCommand, c.takes_gzip), c.verdict);
}

std::string Firmware() {
  return FirmwareLikeBytes(100 * 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Images, GzipVerdicts,
    ::testing::Values(
        GzipVerdictCase{"Firmware", [] { return Gzip(Firmware()); }, true, "OK"},
        GzipVerdictCase{"PlainFirmwareEitherWay", [] { return Firmware(); }, false, "OK"},
        GzipVerdictCase{"OlderFirmware", [] { return Gzip(Firmware()); }, false, kRefused},
        GzipVerdictCase{"NoFirmwareInside", [] { return Gzip("not firmware"); }, true, kRefused},
        GzipVerdictCase{"CutShort",
                        [] {
                          // A gzip stream ends in 8 bytes, the CRC-32 and the length. Cutting 10
                          // removes both and the last 2 bytes of compressed data.
                          const std::string g = Gzip(Firmware());
                          return g.substr(0, g.size() - 10);
                        },
                        true, kRefused},
        GzipVerdictCase{"DamagedCheckSum",
                        [] {
                          std::string g = Gzip(Firmware());
                          // The CRC-32 takes the bytes from size - 8 to size - 5, so this flips a
                          // bit in its third byte and leaves the length field intact.
                          g[g.size() - 6] ^= 1;
                          return g;
                        },
                        true, kRefused},
        GzipVerdictCase{"MoreAfterTheStream", [] { return Gzip(Firmware()) + "x"; }, true,
                        kRefused},
        GzipVerdictCase{"OtherMethod",
                        [] {
                          std::string g = Gzip(Firmware());
                          // Byte 2 of the header names the compression method, and 8 means
                          // deflate. The two identifying bytes before it stay, so this still looks
                          // like gzip.
                          g[2] = 0x07;
                          return g;
                        },
                        true, kRefused}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, OlderFirmwareRefusesAGzipImageAfterTheFirstPiece) {
  sim::SimOptions o = Fast();
  o.no_gzip = sim::SimOptions::NoGzip::First;
  StartDevice(o);
  const std::string image = Gzip(FirmwareLikeBytes(50 * 1000));
  Open(image);

  // Nothing more is sent, so the refusal has to come from these 1460 bytes alone and not from the
  // end of the image.
  tool_.SendData(image.substr(0, kPiece));
  const Tail tail = tool_.ReadToEnd();
  EXPECT_EQ(tail.bytes, std::string(kRefused) + "\n");
  EXPECT_EQ(tail.end, End::Closed);
  const auto session = Session();
  EXPECT_EQ(session.verdict, kRefused);
  EXPECT_EQ(session.received, image.substr(0, kPiece));
}

TEST_F(DeviceTest, RefusalAfterTheFirstPieceLeavesPlainFirmwareAlone) {
  sim::SimOptions o = Fast();
  o.no_gzip = sim::SimOptions::NoGzip::First;
  StartDevice(o);
  // 2927 bytes make three pieces of 1460, 1460 and 7. SendPieces waits for an answer after the
  // first two, which is where a wrong refusal would show.
  const std::string image = FirmwareLikeBytes(kPiece * 2 + 7);
  Open(image);
  SendPieces(image, PiecesOf(image));
  EXPECT_EQ(Session().verdict, "OK");
}

}  // namespace
}  // namespace zelkora::testing
