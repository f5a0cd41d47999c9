// The data connection: the device connects back, takes the image, acknowledges and judges it.
#include <fstream>
#include <functional>
#include <iterator>

#include "device_fixture.h"
#include "support/under_wine.h"

namespace zelkora::testing {
namespace {

using Connect = sim::SimOptions::Connect;

// Two full pieces of 1460 bytes and a short one of 296, 3216 bytes in all. The short last piece
// gives its count a value of its own, so the tests can tell the final acknowledgement, "296", from
// the earlier ones.
const std::string kImage = ImageBytes(2 * kPiece + 296);
// Windows resets a connection closed with a linger time of 0; Wine closes it in order.
constexpr const char* kWineNoReset = "Wine ends a connection closed for a reset in order";

// Binary mode keeps Windows from translating line ends or stopping at a 0x1A byte inside the
// image. A file that cannot be opened gives an empty string, which then fails the comparison with
// the image.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(DeviceTest, FullSessionTakesTheImageAcknowledgesEachReadAndSaysOk) {
  TempDir dir;
  sim::SimOptions o = Fast();
  o.save_to = dir.PathOf("image.bin");
  StartDevice(o);

  Open(kImage);
  // Three pieces give two entries: the acknowledgement of the last piece is left unread, so that
  // ReadToEnd gets it together with the verdict.
  EXPECT_EQ(SendPieces(kImage, 3), (std::vector<std::string>{"1460", "1460"}));
  const Tail tail = tool_.ReadToEnd();

  // Counts and verdict follow each other without a separator, so the last count, 296, and "OK"
  // arrive as one run of text.
  EXPECT_EQ(tail.bytes, "296OK");
  EXPECT_EQ(tail.end, End::Closed);
  const auto session = Session();
  EXPECT_TRUE(session.connected);
  EXPECT_EQ(session.peer, "127.0.0.1");
  EXPECT_EQ(session.received, kImage);
  EXPECT_EQ(session.verdict, "OK");
  EXPECT_EQ(ReadFile(o.save_to), kImage);
}

TEST_F(DeviceTest, ServesOneInvitationAfterAnother) {
  TempDir dir;
  sim::SimOptions o = Fast();
  o.save_to = dir.PathOf("image.bin");
  StartDevice(o);
  // 1461 bytes, a different length from kImage, so leftovers of the first session in the second
  // one's data or file would show.
  const std::string second = ImageBytes(kPiece + 1);

  for (const std::string* image : {&kImage, &second}) {
    Open(*image);
    SendPieces(*image, PiecesOf(*image));
    // Only the ending is compared because the last counts differ: "296OK" for the first image,
    // "1OK" for the second.
    EXPECT_TRUE(tool_.ReadToEnd().bytes.ends_with("OK"));
    // Lets go of the finished connection before the next invitation brings a new one.
    tool_.CloseData();
  }

  EXPECT_EQ(Session(0).received, kImage);
  EXPECT_EQ(Session(1).received, second);
  EXPECT_EQ(Session(1).verdict, "OK");
  EXPECT_EQ(ReadFile(o.save_to), second) << "the file holds the last session's image";
}

TEST_F(DeviceTest, BytesBeyondTheNamedSizeAreLeftOut) {
  StartDevice();
  Open(kImage);
  SendPieces(kImage, 2);
  // Takes the acknowledgement of the second piece, which SendPieces left unread. Otherwise it
  // would stand in front of "296OK" in the tail.
  tool_.NextBytes(kWaitMs);
  // The last 296 bytes and 500 surplus ones go out in one send, 796 bytes, yet the count must say
  // 296.
  tool_.SendData(kImage.substr(2 * kPiece) + std::string(500, 'x'));

  const Tail tail = tool_.ReadToEnd();
  EXPECT_EQ(tail.bytes, "296OK");
  // TCP stacks commonly answer the closing of a socket that still holds unread data with a reset,
  // which can cost the sender the verdict. An orderly end here shows that the surplus did not have
  // that effect.
  EXPECT_EQ(tail.end, End::Closed) << "surplus bytes must not turn the close into a reset";
  EXPECT_EQ(Session().received, kImage);
  EXPECT_EQ(Session().verdict, "OK");
}

// One way of acknowledging: the script changes the options before the device starts, and the two
// texts are what the tool then has to see.
struct AckCase {
  const char* name;
  std::function<void(sim::SimOptions&)> script;
  std::string ack;   // what comes after each full piece; empty: nothing
  std::string tail;  // what comes after the last piece, up to the close
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const AckCase& c, std::ostream* os) {
  *os << c.name;
}

// TEST_P needs a fixture that is both a test and a source of parameters; this joins the device
// fixture with the case type.
class Acknowledgements : public DeviceTest, public ::testing::WithParamInterface<AckCase> {};

TEST_P(Acknowledgements, AfterEachReadAndAtTheEnd) {
  const AckCase& c = GetParam();
  sim::SimOptions o = Fast();
  // The script has to run before StartDevice, which is handed the finished options.
  c.script(o);
  StartDevice(o);

  Open(kImage);
  // Waiting for nothing costs this long, so keep it short when no acknowledgement comes.
  const auto acks = SendPieces(kImage, 3, c.ack.empty() ? 150 : kWaitMs);
  const Tail tail = tool_.ReadToEnd();

  // Two entries for three pieces, as the third acknowledgement belongs to the tail. With
  // "LongAcks" that tail is "1460+moreOK": the scripted text stands in for the count even after
  // the 296-byte piece.
  EXPECT_EQ(acks, (std::vector<std::string>{c.ack, c.ack}));
  EXPECT_EQ(tail.bytes, c.tail);
  EXPECT_EQ(tail.end, End::Closed);
  EXPECT_EQ(Session().received, kImage);
}

// The last argument turns the case name into part of the test name, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Scripts, Acknowledgements,
    ::testing::Values(
        AckCase{"Counts", [](sim::SimOptions&) {}, "1460", "296OK"},
        AckCase{"LongAcks", [](sim::SimOptions& o) { o.ack_text = "1460+more"; }, "1460+more",
                "1460+moreOK"},
        AckCase{"NoAcks", [](sim::SimOptions& o) { o.no_acks = true; }, "", "OK"},
        AckCase{"SlowAcks", [](sim::SimOptions& o) { o.ack_delay_ms = 30; }, "1460", "296OK"},
        AckCase{"FinalText",
                [](sim::SimOptions& o) { o.final_text = "OK and thirty-two bytes or more!!"; },
                "1460", "296OK and thirty-two bytes or more!!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, EverySecondReadIsAcknowledgedWithTheSummedCount) {
  sim::SimOptions o = Fast();
  // The device adds up two reads before it answers: 1460 + 1460 = 2920. Five pieces leave one read
  // over, and its 1460 is sent just before "OK".
  o.ack_every = 2;
  StartDevice(o);
  const std::string image = ImageBytes(5 * kPiece);

  Open(image);
  // A sender that waits: nothing after the first piece of each pair, the sum after the second.
  const auto acks = SendPieces(image, 5, 150);
  const Tail tail = tool_.ReadToEnd();

  EXPECT_EQ(acks, (std::vector<std::string>{"", "2920", "", "2920"}));
  EXPECT_EQ(tail.bytes, "1460OK") << "what is owed goes out at the end";
  EXPECT_EQ(Session().received, image);
}

TEST_F(DeviceTest, ASenderThatDoesNotWaitGetsOneSummedCount) {
  sim::SimOptions o = Fast();
  // Far more reads than ten pieces should take, so no count falls due on the way. However TCP
  // groups the bytes, one sum of 14600 goes out at the end.
  o.ack_every = 1000;
  StartDevice(o);
  const std::string image = ImageBytes(10 * kPiece);

  Open(image);
  tool_.SendData(image);
  const Tail tail = tool_.ReadToEnd();

  EXPECT_EQ(tail.bytes, "14600OK");
  EXPECT_EQ(Session().received, image);
}

// A damaged image and what comes of it: the judgement the device records, and the text the tool
// reads, which may differ when a final text is scripted.
struct VerdictCase {
  const char* name;
  // Changes bytes in place and must keep the length, because the invitation names the size of the
  // undamaged image.
  std::function<void(std::string& image)> damage;  // the bytes actually sent
  std::string final_text;
  // Gets the digest named in the invitation and the digest of the bytes sent, for judgements that
  // quote both.
  std::function<std::string(const std::string& named, const std::string& sent)> verdict;
  // Builds the expected tail from the judgement, starting with the count of the last piece, 296.
  std::function<std::string(const std::string& verdict)> tail;
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
  *os << c.name;
}

class Verdicts : public DeviceTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(Verdicts, FailureLineComesRightAfterTheLastCountThenTheClose) {
  const VerdictCase& c = GetParam();
  sim::SimOptions o = Fast();
  o.final_text = c.final_text;
  StartDevice(o);
  // A copy, so that the damage does not reach kImage, which the other tests share.
  std::string sent = kImage;
  c.damage(sent);

  tool_.Send(DevicePort(), tool_.InvitationFor(kImage));  // names the digest of the good image
  ASSERT_TRUE(tool_.Reply(kWaitMs).has_value());
  ASSERT_TRUE(tool_.Accept(kWaitMs));
  EXPECT_EQ(SendPieces(sent, 3), (std::vector<std::string>{"1460", "1460"}));
  const Tail tail = tool_.ReadToEnd();

  const std::string verdict = c.verdict(Md5Text(kImage), Md5Text(sent));
  // The recorded judgement and the transmitted tail are checked separately: a scripted final text
  // changes what is sent, but not what the device concluded.
  EXPECT_EQ(Session().verdict, verdict);
  EXPECT_EQ(Session().received, sent);
  EXPECT_EQ(tail.bytes, c.tail(verdict));
  EXPECT_EQ(tail.end, End::Closed);
}

INSTANTIATE_TEST_SUITE_P(
    Images, Verdicts,
    ::testing::Values(VerdictCase{"BadMagic", [](std::string& s) { s[0] = 0x00; }, "",
                                  [](const std::string&, const std::string&) {
                                    return std::string("ERROR[10]: Magic byte is not 0xE9");
                                  },
                                  [](const std::string& v) { return "296" + v + "\n"; }},
                      VerdictCase{"BadMd5", [](std::string& s) { s[2000] ^= 1; }, "",
                                  [](const std::string& named, const std::string& sent) {
                                    // The message quotes both digests, the named one first. Byte
                                    // 2000 lies in the second piece, so the magic byte at the
                                    // start stays good and the digest alone is wrong.
                                    return "ERROR[7]: MD5 verification failed: expected: " + named +
                                           ", calculated: " + sent;
                                  },
                                  [](const std::string& v) { return "296" + v + "\n"; }},
                      VerdictCase{"MagicIsJudgedFirst",
                                  [](std::string& s) {
                                    // Both faults at once: the digest is wrong too, but just the
                                    // magic byte error may be reported.
                                    s[0] = 0x00;
                                    s[2000] ^= 1;
                                  },
                                  "",
                                  [](const std::string&, const std::string&) {
                                    return std::string("ERROR[10]: Magic byte is not 0xE9");
                                  },
                                  [](const std::string& v) { return "296" + v + "\n"; }},
                      VerdictCase{"FinalTextReplacesTheLine", [](std::string& s) { s[0] = 0x00; },
                                  "scripted",
                                  [](const std::string&, const std::string&) {
                                    // The judgement stays the magic byte error even though the
                                    // tool reads "scripted", which comes without the line break
                                    // that ends an error line.
                                    return std::string("ERROR[10]: Magic byte is not 0xE9");
                                  },
                                  [](const std::string&) { return std::string("296scripted"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A connection the device ends by itself after a number of bytes. In the rows -1 switches a limit
// off, while 0 is a real limit: the end comes before any byte is taken.
struct ScriptedEndCase {
  const char* name;
  std::int64_t close_after;
  std::int64_t reset_after;
  std::size_t pieces;  // sent before the end, the acknowledgement of each but the last read
  std::vector<std::string> acks;
  End end;
  // How many bytes the device keeps. The limit of 1560 lies 100 bytes into the second piece, so
  // the remaining 1360 bytes of that piece must not be counted as received.
  std::size_t received;
};

void PrintTo(const ScriptedEndCase& c, std::ostream* os) {
  *os << c.name;
}

class ScriptedEnd : public DeviceTest, public ::testing::WithParamInterface<ScriptedEndCase> {};

TEST_P(ScriptedEnd, EndsTheConnectionAfterThatManyBytes) {
  const ScriptedEndCase& c = GetParam();
  if (c.end == End::Reset && RunningUnderWine()) GTEST_SKIP() << kWineNoReset;
  sim::SimOptions o = Fast();
  o.close_after = c.close_after;
  o.reset_after = c.reset_after;
  StartDevice(o);

  Open(kImage);
  EXPECT_EQ(SendPieces(kImage, c.pieces), c.acks);
  const Tail tail = tool_.ReadToEnd();

  // The read that reaches the limit is not acknowledged, even when the limit falls exactly on the
  // end of a piece, as with 1460.
  EXPECT_EQ(tail.bytes, "") << "no acknowledgement, no verdict";
  EXPECT_EQ(tail.end, c.end);
  const auto session = Session();
  EXPECT_EQ(session.received, kImage.substr(0, c.received));
  // An image cut short is not judged, so the verdict stays empty.
  EXPECT_EQ(session.verdict, "");
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptedEnd,
    ::testing::Values(
        ScriptedEndCase{"CloseInsideAPiece", 1560, -1, 2, {"1460"}, End::Closed, 1560},
        ScriptedEndCase{"ResetInsideAPiece", -1, 1560, 2, {"1460"}, End::Reset, 1560},
        ScriptedEndCase{"ResetAtAPieceEnd", -1, 1460, 1, {}, End::Reset, 1460},
        ScriptedEndCase{"CloseBeforeAnyByte", 0, -1, 0, {}, End::Closed, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The opposite direction: here the tool ends the connection, and the device has to tell an orderly
// close from a reset in its event.
struct ToolEndCase {
  const char* name;
  bool reset;
  std::string event;
};

void PrintTo(const ToolEndCase& c, std::ostream* os) {
  *os << c.name;
}

class ToolEnds : public DeviceTest, public ::testing::WithParamInterface<ToolEndCase> {};

TEST_P(ToolEnds, DeviceGivesUpTheSessionWithoutAVerdict) {
  const ToolEndCase& c = GetParam();
  if (c.reset && RunningUnderWine()) GTEST_SKIP() << kWineNoReset;
  StartDevice();
  Open(kImage);
  SendPieces(kImage, 2);
  // Reading the second acknowledgement first shows that the device has taken both pieces; a reset
  // could otherwise discard bytes it had not read yet. It also keeps an unread acknowledgement
  // from turning the tool's own close into a reset.
  tool_.NextBytes(kWaitMs);
  c.reset ? tool_.ResetData() : tool_.CloseData();

  const auto session = Session();
  // What arrived before the end is kept, 2920 bytes, though it gets no verdict.
  EXPECT_EQ(session.received, kImage.substr(0, 2 * kPiece));
  EXPECT_EQ(session.verdict, "");
  EXPECT_TRUE(HasEvent(c.event));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ToolEnds,
    ::testing::Values(ToolEndCase{"Close", false,
                                  "the tool closed the connection after 2920 bytes"},
                      ToolEndCase{"Reset", true, "the tool reset the connection after 2920 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, GivesUpOnSilenceAndClosesWithoutAWord) {
  sim::SimOptions o = Fast();
  o.idle_timeout_ms = 100;
  StartDevice(o);
  Open(kImage);
  SendPieces(kImage, 2);
  // With both counts read, nothing is on its way any more, so the tail shows what the device says
  // when it gives up.
  EXPECT_EQ(tool_.NextBytes(kWaitMs), "1460");

  const Tail tail = tool_.ReadToEnd();
  EXPECT_EQ(tail.bytes, "");
  EXPECT_EQ(tail.end, End::Closed);
  EXPECT_EQ(Session().received, kImage.substr(0, 2 * kPiece));
  EXPECT_EQ(Session().verdict, "");
  EXPECT_TRUE(HasEvent("giving up: nothing arrived for 100 ms"));
}

TEST_F(DeviceTest, NeverConnectAnswersOkAndStaysAway) {
  sim::SimOptions o = Fast();
  o.connect = Connect::Never;
  StartDevice(o);

  tool_.Send(DevicePort(), tool_.InvitationFor(kImage));
  // A missing reply becomes an empty datagram, so the comparison fails with a readable message
  // instead of an access to an empty optional.
  ASSERT_EQ(tool_.Reply(kWaitMs).value_or(Datagram{}).text, "OK");
  const auto session = Session();
  // Waiting for a connection that must not come costs the full time, hence the short 100 ms.
  EXPECT_FALSE(tool_.Accept(100));
  EXPECT_FALSE(session.connected);
}

TEST_F(DeviceTest, ConnectAndCloseEndsTheConnectionAtOnce) {
  sim::SimOptions o = Fast();
  o.connect = Connect::ConnectAndClose;
  StartDevice(o);

  Open(kImage);
  const Tail tail = tool_.ReadToEnd();
  EXPECT_EQ(tail.bytes, "");
  EXPECT_EQ(tail.end, End::Closed);
  // Tells this case from a device that stays away: the connection was made, but no byte was taken
  // over it.
  EXPECT_TRUE(Session().connected);
  EXPECT_EQ(Session().received, "");
}

TEST_F(DeviceTest, ConnectsFromTheScriptedAddress) {
  sim::SimOptions o = Fast();
  o.connect_from = "127.0.0.2";
  StartDevice(o);

  tool_.Send(DevicePort(), tool_.InvitationFor(kImage));
  ASSERT_TRUE(tool_.Reply(kWaitMs).has_value());
  std::string peer;
  // This peer is the device as the listener sees it, whereas the peer in the session record is the
  // tool's address.
  ASSERT_TRUE(tool_.Accept(kWaitMs, &peer));
  EXPECT_EQ(peer, "127.0.0.2");
}

TEST_F(DeviceTest, ConnectsBackToTheAddressTheInvitationCameFrom) {
  if (RunningUnderWine()) {
    GTEST_SKIP() << "Wine gives a datagram sent from 127.0.0.3 the sender 127.0.0.1";
  }
  ToolSide other("127.0.0.3");  // its listener takes connections on 127.0.0.3 only
  StartDevice();

  other.Send(DevicePort(), other.InvitationFor(kImage));
  ASSERT_TRUE(other.Reply(kWaitMs).has_value());
  ASSERT_TRUE(other.Accept(kWaitMs));
  other.SendData(kImage);
  EXPECT_EQ(other.ReadToEnd().end, End::Closed);
  EXPECT_EQ(Session().peer, "127.0.0.3");
  EXPECT_EQ(Session().verdict, "OK");
}

TEST_F(DeviceTest, RefusedConnectionEndsTheSession) {
  StartDevice();
  // Closed before the invitation goes out, so the port it names has no listener left when the
  // device connects.
  tool_.CloseListener();

  tool_.Send(DevicePort(), tool_.InvitationFor(kImage));
  const auto session = Session();
  EXPECT_FALSE(session.connected);
  // The text stops after the colon because the reason that follows comes from the system and may
  // differ between platforms.
  EXPECT_TRUE(HasEvent("connect failed: "));
}

}  // namespace
}  // namespace zelkora::testing
