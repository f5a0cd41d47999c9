// DNS messages: what the writer writes the reader reads back, and what the network may send
// instead is dropped whole without reading outside the datagram.

#include <gtest/gtest.h>

#include <functional>

#include "discovery/dns_message.h"
#include "discovery/dns_name.h"
#include "dns_packets.h"

namespace zelkora::testing {
namespace {

using namespace discovery;

// Tests the DNS message writer and reader against each other, then the reader against bytes laid
// out by hand. A message built from records goes through EncodeDnsMessage and ParseDnsMessage and
// is compared field by field. Hand-made packets cover compression pointers and unread types, and a
// table of broken ones, each a valid answer or a bare header with a fault put in, has to yield no
// message at all. The last tests are about names alone. The record builders dereference
// DnsNameFromText unchecked, so the names given to them have to be valid.
TDnsRecord Record(const std::string& name, std::uint16_t type, std::uint32_t ttl = 120) {
  TDnsRecord record;
  record.name = *DnsNameFromText(name);
  record.type = type;
  record.ttl = ttl;
  return record;
}

// Puts three records in the answers and the address in the additionals, so that reading back
// covers two sections. The PTR keeps the default class and the SRV sets the top bit, which gives
// CacheFlush() one case of each outcome.
TDnsMessage BoardAnswer() {
  TDnsMessage message;
  message.flags = kFlagResponse | kFlagAuthoritative;
  TDnsRecord ptr = Record("_arduino._tcp.local", kTypePtr, 4500);
  ptr.target = *DnsNameFromText("esp8266-1a2b3c._arduino._tcp.local");
  TDnsRecord srv = Record("esp8266-1a2b3c._arduino._tcp.local", kTypeSrv);
  srv.rclass = kClassIn | kClassTopBit;
  srv.port = 8266;
  srv.target = *DnsNameFromText("esp8266-1a2b3c.local");
  TDnsRecord txt = Record("esp8266-1a2b3c._arduino._tcp.local", kTypeTxt, 4500);
  // Includes both ends of a text string's range: empty, and 255 bytes, the most that its single
  // length byte can state.
  txt.texts = {"auth_upload=no", "board=ESP8266_NODEMCU", "", std::string(255, 'x')};
  TDnsRecord a = Record("esp8266-1a2b3c.local", kTypeA);
  a.address = {192, 0, 2, 7};
  message.answers = {ptr, srv, txt};
  message.additionals = {a};
  return message;
}

TEST(DnsMessage, ReadsBackWhatItWrites) {
  const TDnsMessage sent = BoardAnswer();
  const auto read = ParseDnsMessage(EncodeDnsMessage(sent));
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->IsResponse());
  // The sizes are asserted, not just expected, because the indexing below would read outside the
  // vectors if a record were lost.
  ASSERT_EQ(read->answers.size(), 3u);
  ASSERT_EQ(read->additionals.size(), 1u);
  EXPECT_EQ(DnsNameText(read->answers[0].target), "esp8266-1a2b3c._arduino._tcp.local");
  EXPECT_EQ(read->answers[0].ttl, 4500u);
  EXPECT_FALSE(read->answers[0].CacheFlush());
  EXPECT_TRUE(read->answers[1].CacheFlush());
  EXPECT_EQ(read->answers[1].port, 8266);
  EXPECT_EQ(DnsNameText(read->answers[1].target), "esp8266-1a2b3c.local");
  EXPECT_EQ(read->answers[2].texts, sent.answers[2].texts);
  EXPECT_EQ(read->additionals[0].address, (TIpv4{192, 0, 2, 7}));
}

TEST(DnsMessage, FollowsCompressionPointers) {
  // A board's answer as boards compress it: later names point back at earlier ones.
  Bytes m = ResponseHeader(0, 2);
  // The header takes 12 bytes, so this is offset 12 and the name after it fills 12 to 32. Offsets
  // in this packet stay below 256, so 0xC0 and one low byte make a pointer.
  const std::size_t service = m.size();
  AppendName(m, {"_arduino", "_tcp", "local"});
  // TTL 0x1194 is 4500. The data length 9 is board1 with its length byte (7) plus a 2-byte
  // pointer.
  Append(m, {0, kTypePtr, 0, 1, 0, 0, 0x11, 0x94, 0, 9});
  const std::size_t instance = m.size();
  Append(m, {6, 'b', 'o', 'a', 'r', 'd', '1', 0xC0, static_cast<int>(service)});
  // The owner name points at offset 43, where board1 is followed by a pointer to 12, so reading it
  // takes two jumps. The data length 15 is 6 bytes up to and including the port, 7 for the label
  // and 2 for the pointer.
  Append(m, {0xC0, static_cast<int>(instance), 0, kTypeSrv, 0x80, 1, 0, 0, 0, 120, 0, 15});
  Append(m, {0, 0, 0, 0, 0x20, 0x4A, 6, 'b', 'o', 'a', 'r', 'd', '1'});
  // 12 + 14 = 26: _arduino and _tcp take 9 and 5 bytes with their length bytes, so the pointer
  // lands on the length byte of local.
  Append(m, {0xC0, static_cast<int>(service + 14)});  // "local", inside the first name
  const auto read = ParseDnsMessage(m);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->answers.size(), 2u);
  EXPECT_EQ(DnsNameText(read->answers[0].target), "board1._arduino._tcp.local");
  EXPECT_EQ(DnsNameText(read->answers[1].name), "board1._arduino._tcp.local");
  EXPECT_EQ(DnsNameText(read->answers[1].target), "board1.local");
  EXPECT_EQ(read->answers[1].port, 8266);
}

// The unread record still counts as an answer, hence two. The address behind it comes out right
// only if the reader moves on by the stated 16 bytes of data.
TEST(DnsMessage, SkipsTypesItDoesNotRead) {
  Bytes m = ResponseHeader(0, 2);
  AppendName(m, {"board1", "local"});
  Append(m, {0, 28, 0, 1, 0, 0, 0, 120, 0, 16});  // AAAA
  m.insert(m.end(), 16, 0xFE);
  AppendName(m, {"board1", "local"});
  Append(m, {0, kTypeA, 0, 1, 0, 0, 0, 120, 0, 4, 10, 0, 0, 1});
  const auto read = ParseDnsMessage(m);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->answers.size(), 2u);
  EXPECT_EQ(read->answers[1].address, (TIpv4{10, 0, 0, 1}));
}

// The name becomes part of the gtest test name, so it has to be unique and free of spaces and
// punctuation. The packet is built only when its test runs.
struct HostileCase {
  const char* name;
  std::function<Bytes()> packet;
};

// Found by gtest through argument-dependent lookup; without it a failure would show the parameter
// as raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

// A valid answer with one A record, cut or bent by the case.
Bytes OneAddress() {
  // 12 header bytes, 14 of name and 14 of record make 40. The low byte of the data length is five
  // from the end, before the four address bytes; the cases below that bend it count on this
  // layout.
  Bytes m = ResponseHeader(0, 1);
  AppendName(m, {"board1", "local"});
  Append(m, {0, kTypeA, 0, 1, 0, 0, 0, 120, 0, 4, 10, 0, 0, 1});
  return m;
}

class HostilePacket : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostilePacket, IsDroppedWhole) {
  const Bytes packet = GetParam().packet();
  // A copy of exactly the packet's size, so that the sanitizers see any read beyond it.
  const std::vector<std::uint8_t> exact(packet.begin(), packet.end());
  EXPECT_FALSE(ParseDnsMessage(exact).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HostilePacket,
    ::testing::Values(HostileCase{"Empty", [] { return Bytes{}; }},
                      HostileCase{"HeaderCut",
                                  [] {
                                    Bytes m = ResponseHeader(0, 0);
                                    // Leaves 11 bytes, one short of a header.
                                    m.pop_back();
                                    return m;
                                  }},
                      HostileCase{"RecordCut",
                                  [] {
                                    Bytes m = OneAddress();
                                    // The data length still says 4, but only three address bytes
                                    // are left.
                                    m.pop_back();
                                    return m;
                                  }},
                      HostileCase{"NameWithoutEnd",
                                  [] {
                                    Bytes m = ResponseHeader(1, 0);
                                    // The label ends exactly at the end of the packet, so the next
                                    // length byte would lie outside it.
                                    Append(m, {6, 'b', 'o', 'a', 'r', 'd', '1'});
                                    return m;
                                  }},
                      HostileCase{"LabelPastTheEnd",
                                  [] {
                                    Bytes m = ResponseHeader(1, 0);
                                    // The length byte promises 40 bytes and five follow.
                                    Append(m, {40, 'b', 'o', 'a', 'r', 'd'});
                                    return m;
                                  }},
                      HostileCase{"PointerToItself",
                                  [] {
                                    Bytes m = ResponseHeader(1, 0);
                                    // The question's name starts right after the 12-byte header,
                                    // so a pointer to 12 leads back to itself.
                                    Append(m, {0xC0, 12, 0, 1, 0, 1});
                                    return m;
                                  }},
                      HostileCase{"PointersInALoop",
                                  [] {
                                    // offset 12: "a" then a pointer to 17; offset 17: a pointer
                                    // back to 12
                                    Bytes m = ResponseHeader(1, 0);
                                    // A reader that followed both pointers would add another "a"
                                    // on each round and never reach a zero byte.
                                    Append(m, {1, 'a', 0xC0, 17, 0, 0xC0, 12, 0, 1, 0, 1});
                                    return m;
                                  }},
                      HostileCase{"PointerForward",
                                  [] {
                                    Bytes m = ResponseHeader(1, 0);
                                    // Offset 20 holds a well-formed name, "a", so the direction of
                                    // the pointer is the only thing wrong with it.
                                    Append(m, {0xC0, 20, 0, 1, 0, 1, 0, 0, 1, 'a', 0});
                                    return m;
                                  }},
                      HostileCase{"PointerPastTheEnd",
                                  [] {
                                    Bytes m = ResponseHeader(1, 0);
                                    // The lower 14 bits give offset 16383, in a packet of 18
                                    // bytes.
                                    Append(m, {0xFF, 0xFF, 0, 1, 0, 1});
                                    return m;
                                  }},
                      HostileCase{"PointerCut",
                                  [] {
                                    Bytes m = ResponseHeader(1, 0);
                                    // The first half of a pointer is the last byte, so reading its
                                    // second half would go past the end.
                                    Append(m, {0xC0});
                                    return m;
                                  }},
                      HostileCase{"ReservedLabelType",
                                  [] {
                                    Bytes m = ResponseHeader(1, 0);
                                    // The top bits 01 are neither a plain length (00) nor a
                                    // pointer (11). Taken as a length, 0x41 would be 65.
                                    Append(m, {0x41, 'a', 0, 0, 1, 0, 1});
                                    return m;
                                  }},
                      HostileCase{"NameLongerThan255",
                                  [] {
                                    Bytes m = ResponseHeader(1, 0);
                                    // Each label is at the permitted 63 bytes, but five of them
                                    // with their length bytes and the final zero make 321.
                                    for (int i = 0; i < 5; ++i) {
                                      m.push_back(63);
                                      m.insert(m.end(), 63, 'a');
                                    }
                                    Append(m, {0, 0, 1, 0, 1});
                                    return m;
                                  }},
                      HostileCase{"LongNameMadeOfPointers",
                                  [] {
                                    // Each name adds a label before the one before it, until past
                                    // 255.
                                    Bytes m = ResponseHeader(10, 0);
                                    // Offset of the name written in the round before; the first
                                    // round has none and ends its name with a zero byte instead.
                                    std::size_t previous = 0;
                                    for (int i = 0; i < 10; ++i) {
                                      const std::size_t here = m.size();
                                      m.push_back(30);
                                      m.insert(m.end(), 30, 'a');
                                      if (i == 0) {
                                        m.push_back(0);
                                      } else {
                                        // Offsets pass 255 here, so the upper bits go into the
                                        // first byte: 270 is 0x10E and becomes 0xC1 0x0E. The
                                        // pointers lead backwards, so only the total length can
                                        // stop the reader: 31 bytes a label plus the zero is 249
                                        // after eight names and 280 after nine.
                                        Append(m, {0xC0 | static_cast<int>(previous >> 8),
                                                   static_cast<int>(previous & 0xFF)});
                                      }
                                      Append(m, {0, 1, 0, 1});
                                      previous = here;
                                    }
                                    return m;
                                  }},
                      HostileCase{"MoreAnswersThanThere",
                                  [] {
                                    Bytes m = OneAddress();
                                    // Low byte of the answer count: two are announced and the
                                    // packet ends after one.
                                    m[7] = 2;
                                    return m;
                                  }},
                      HostileCase{"CountsAtTheirLargest",
                                  [] {
                                    Bytes m = OneAddress();
                                    // Bytes 4 to 11 are the four counts, so each becomes 65535.
                                    // The reader has to stop when the 28 bytes behind the header
                                    // run out.
                                    for (std::size_t i = 4; i < 12; ++i)
                                      m[i] = 0xFF;
                                    return m;
                                  }},
                      HostileCase{"DataLengthPastTheEnd",
                                  [] {
                                    Bytes m = OneAddress();
                                    // Low byte of the data length: 200 bytes claimed, four
                                    // present.
                                    m[m.size() - 5] = 200;
                                    return m;
                                  }},
                      HostileCase{"AddressOfFiveBytes",
                                  [] {
                                    Bytes m = OneAddress();
                                    // The extra byte below makes the data fit the packet, so only
                                    // the wrong size for an IPv4 address is left to object to.
                                    m[m.size() - 5] = 5;
                                    m.push_back(9);
                                    return m;
                                  }},
                      HostileCase{"TargetPastItsData",
                                  [] {
                                    // The PTR's data says 2 bytes; its name takes 8 and runs on.
                                    Bytes m = ResponseHeader(0, 1);
                                    AppendName(m, {"_arduino", "_tcp", "local"});
                                    // The whole name lies inside the packet, so a check against
                                    // the packet's end alone would let it through.
                                    Append(m, {0, kTypePtr, 0, 1, 0, 0, 0, 1, 0, 2});
                                    AppendName(m, {"board1"});
                                    return m;
                                  }},
                      HostileCase{"ServiceDataShort",
                                  [] {
                                    Bytes m = ResponseHeader(0, 1);
                                    AppendName(m, {"x"});
                                    // Four bytes of data end before the port, which is the third
                                    // 16-bit field.
                                    Append(m, {0, kTypeSrv, 0, 1, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0});
                                    return m;
                                  }},
                      HostileCase{"TextPastItsData",
                                  [] {
                                    Bytes m = ResponseHeader(0, 1);
                                    AppendName(m, {"x"});
                                    // The string claims 5 bytes where the data has 2 left. The c,
                                    // d and e that follow keep the read inside the packet, so the
                                    // record's own end has to be checked.
                                    Append(m, {0, kTypeTxt, 0, 1, 0, 0, 0, 1, 0, 3, 5, 'a', 'b'});
                                    Append(m, {'c', 'd', 'e'});
                                    return m;
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DnsMessage, WritesNoNameItCannotHold) {
  // An empty label would be written as the zero byte that ends a name, 64 is one more than a label
  // may have, and five labels of 63 take 321 bytes. The writer gives back no bytes at all rather
  // than a shortened name.
  for (const TDnsName& bad :
       {TDnsName{"a", ""}, TDnsName{std::string(64, 'a')}, TDnsName(5, std::string(63, 'a'))}) {
    TDnsMessage query;
    query.questions.push_back({bad, kTypeA, kClassIn});
    EXPECT_TRUE(EncodeDnsMessage(query).empty()) << DnsNameText(bad);
  }
}

// Here valid means that DnsNameFromText returns a name, and local is the answer of IsLocalName for
// the same text.
struct NameCase {
  const char* text;
  bool valid;
  bool local;
};

// A local name needs local as its last label and at least one label before it, in any case and
// with or without a final dot. So local alone and board.local.lan are valid names but not local
// ones.
TEST(DnsName, FromTextAndLocal) {
  for (const NameCase& c : {
           NameCase{"board.local", true, true},
           NameCase{"Board.LOCAL.", true, true},
           NameCase{"local", true, false},
           NameCase{".local", false, false},
           NameCase{"board..local", false, false},
           NameCase{"board.local.lan", true, false},
           NameCase{"board.locale", true, false},
           NameCase{"192.168.1.123", true, false},
           NameCase{"", false, false},
       }) {
    EXPECT_EQ(DnsNameFromText(c.text).has_value(), c.valid) << c.text;
    EXPECT_EQ(IsLocalName(c.text), c.local) << c.text;
  }
  // The labels are each within 63 bytes, but encoded they take 4 * 64 + 6 + 1 = 263, past the
  // limit of 255.
  const std::string too_long = std::string(63, 'a') + "." + std::string(63, 'a') + "." +
                               std::string(63, 'a') + "." + std::string(63, 'a') + ".local";
  EXPECT_FALSE(DnsNameFromText(too_long).has_value());
  EXPECT_FALSE(IsLocalName(std::string(64, 'a') + ".local"));
  EXPECT_TRUE(SameDnsName(*DnsNameFromText("ESP-1.Local"), *DnsNameFromText("esp-1.local")));
  // One label containing a dot and two labels look the same as text, so the key has to keep the
  // label boundaries.
  EXPECT_NE(DnsNameKey(TDnsName{"a.b"}), DnsNameKey(TDnsName{"a", "b"}));
}

}  // namespace
}  // namespace zelkora::testing
