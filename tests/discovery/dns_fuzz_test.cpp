// Random changes to valid answers, for a while: the reader and the board collector must take
// whatever arrives. The sanitizer build gives it seconds, the others a moment; each case seed
// is printed when it fails, so that it can be run again.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <tuple>

#include "discovery/answer_address.h"
#include "discovery/board_collector.h"
#include "discovery/dns_message.h"
#include "discovery/dns_name.h"
#include "discovery/net_interfaces.h"
#include "dns_packets.h"

#ifndef ZF_FUZZ_MS
#define ZF_FUZZ_MS 300
#endif

namespace zelkora::testing {
namespace {

using namespace discovery;

// A board's answer, compressed as boards send it, with room for pointers to land in.
Bytes Seed() {
  Bytes m = ResponseHeader(1, 4);
  const int service = static_cast<int>(m.size());
  AppendName(m, {"_arduino", "_tcp", "local"});
  Append(m, {0, kTypePtr, 0, 1});
  const int instance = static_cast<int>(m.size());
  Append(m, {0xC0, service, 0, kTypePtr, 0, 1, 0, 0, 0x11, 0x94, 0, 9});
  Append(m, {6, 'b', 'o', 'a', 'r', 'd', '1', 0xC0, service});
  Append(m, {0xC0, instance + 12, 0, kTypeSrv, 0x80, 1, 0, 0, 0, 120, 0, 15});
  const int host = static_cast<int>(m.size()) + 6;
  Append(m, {0, 0, 0, 0, 0x20, 0x4A, 6, 'b', 'o', 'a', 'r', 'd', '1', 0xC0, service + 14});
  Append(m, {0xC0, instance + 12, 0, kTypeTxt, 0x80, 1, 0, 0, 0x11, 0x94, 0, 22});
  Append(m, {14, 'a', 'u', 't', 'h', '_', 'u', 'p', 'l', 'o', 'a', 'd', '=', 'n', 'o'});
  Append(m, {6, 'b', 'o', 'a', 'r', 'd', '='});
  Append(m, {0xC0, host, 0, kTypeA, 0x80, 1, 0, 0, 0, 120, 0, 4, 127, 0, 0, 2});
  return m;
}

TEST(DnsFuzz, SeedIsABoard) {
  const auto message = ParseDnsMessage(Seed());
  ASSERT_TRUE(message.has_value());
  TBoardCollector collector;
  collector.Add(*message, /*on_loopback=*/true);
  const auto boards = collector.Boards();
  ASSERT_EQ(boards.size(), 1u);
  EXPECT_EQ(boards[0].name, "board1");
  EXPECT_EQ(boards[0].host, "board1.local");
  EXPECT_EQ(boards[0].addresses, std::vector<std::string>{"127.0.0.2"});
}

void Mutate(Bytes& m, std::mt19937& random) {
  const auto pick = [&](std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  switch (pick(6)) {
    case 0:  // one byte anything
      if (!m.empty()) m[pick(m.size())] = static_cast<std::uint8_t>(random());
      break;
    case 1:  // one bit
      if (!m.empty()) m[pick(m.size())] ^= static_cast<std::uint8_t>(1u << pick(8));
      break;
    case 2:  // cut short
      m.resize(pick(m.size() + 1));
      break;
    case 3:  // a pointer anywhere
      if (m.size() > 1) {
        const std::size_t at = pick(m.size() - 1);
        const std::size_t to = pick(m.size() + 8);
        m[at] = static_cast<std::uint8_t>(0xC0 | (to >> 8));
        m[at + 1] = static_cast<std::uint8_t>(to);
      }
      break;
    case 4:  // bytes added
      m.insert(m.begin() + static_cast<std::ptrdiff_t>(pick(m.size() + 1)), pick(16) + 1,
               static_cast<std::uint8_t>(random()));
      break;
    default:  // a count changed
      if (m.size() >= 12) m[4 + pick(8)] = static_cast<std::uint8_t>(random());
      break;
  }
}

TEST(DnsFuzz, MutatedAnswersAreTakenOrDropped) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ZF_FUZZ_MS);
  const Bytes seed = Seed();
  std::uint32_t case_seed = std::random_device{}();
  long cases = 0;
  TBoardCollector collector;  // one for all, so that what was taken is merged with the rest
  while (std::chrono::steady_clock::now() < end) {
    ++case_seed;
    std::mt19937 random(case_seed);
    Bytes packet = seed;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i)
      Mutate(packet, random);
    const std::vector<std::uint8_t> exact(packet.begin(), packet.end());
    const auto message = ParseDnsMessage(exact);
    if (message) {
      for (const auto* section :
           {&message->answers, &message->authorities, &message->additionals}) {
        for (const TDnsRecord& r : *section) {
          ASSERT_LE(DnsNameText(r.name).size(), 254u) << "case seed " << case_seed;
          ASSERT_LE(DnsNameText(r.target).size(), 254u) << "case seed " << case_seed;
        }
      }
      collector.Add(*message, case_seed % 2 == 0);
      ASSERT_LE(collector.Waiting(), TBoardCollector::kMaxWaiting) << "case seed " << case_seed;
    }
    ++cases;
  }
  const auto boards = collector.Boards();
  EXPECT_LE(boards.size(), TBoardCollector::kMaxBoards);
  // Whatever the bytes said, a listed board can be reached.
  for (const TBoard& b : boards) {
    EXPECT_NE(b.port, 0) << b.name;
    ASSERT_FALSE(b.addresses.empty()) << b.name;
    for (const std::string& a : b.addresses)
      EXPECT_TRUE(BoardCanHave(*Ipv4FromText(a), true)) << b.name << " " << a;
  }
  EXPECT_GT(cases, 0);
  std::cout << cases << " cases in " << ZF_FUZZ_MS << " ms\n";
}

bool Same(const TDnsMessage& a, const TDnsMessage& b) {
  const auto question = [](const TDnsQuestion& q) { return std::tie(q.name, q.type, q.qclass); };
  const auto record = [](const TDnsRecord& r) {
    return std::tie(r.name, r.type, r.rclass, r.ttl, r.target, r.priority, r.weight, r.port,
                    r.texts, r.address);
  };
  const auto same_records = [&](const std::vector<TDnsRecord>& x,
                                const std::vector<TDnsRecord>& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [&](const auto& p, const auto& q) { return record(p) == record(q); });
  };
  return a.id == b.id && a.flags == b.flags &&
         std::equal(a.questions.begin(), a.questions.end(), b.questions.begin(), b.questions.end(),
                    [&](const auto& p, const auto& q) { return question(p) == question(q); }) &&
         same_records(a.answers, b.answers) && same_records(a.authorities, b.authorities) &&
         same_records(a.additionals, b.additionals);
}

std::size_t WireSize(const TDnsName& name) {
  std::size_t n = 1;  // the root
  for (const std::string& label : name)
    n += 1 + label.size();
  return n;
}

// The fewest bytes the entries can have taken: only names may be shared, through pointers.
std::size_t LeastBytes(const TDnsMessage& m) {
  std::size_t n = 12 + 5 * m.questions.size();
  for (const auto* section : {&m.answers, &m.authorities, &m.additionals}) {
    for (const TDnsRecord& r : *section) {
      n += 11;  // a name of one byte at least, type, class, TTL, data length
      if (r.type == kTypeA) n += 4;
      if (r.type == kTypePtr) n += 1;
      if (r.type == kTypeSrv) n += 7;
      for (const std::string& text : r.texts)
        n += 1 + text.size();
    }
  }
  return n;
}

std::uint16_t HeaderField(const std::vector<std::uint8_t>& m, std::size_t at) {
  return static_cast<std::uint16_t>(m[at] << 8 | m[at + 1]);
}

// Mostly dropped; what is taken holds what its header says and no more than its bytes carry,
// and the same bytes elsewhere in memory read the same.
TEST(DnsFuzz, RandomBytesAreDroppedOrReadWithinTheMessage) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ZF_FUZZ_MS / 3);
  std::uint32_t case_seed = std::random_device{}();
  long cases = 0;
  long taken = 0;
  while (std::chrono::steady_clock::now() < end) {
    ++case_seed;
    ++cases;
    std::mt19937 random(case_seed);
    Bytes packet(random() % 600);
    for (auto& b : packet)
      b = static_cast<std::uint8_t>(random());
    // Small counts in half the cases, so that the reading gets past the header.
    if (packet.size() >= 12 && random() % 2 == 0) {
      for (std::size_t at = 4; at < 12; at += 2) {
        packet[at] = 0;
        packet[at + 1] = static_cast<std::uint8_t>(random() % 3);
      }
    }
    const std::vector<std::uint8_t> exact(packet.begin(), packet.end());
    const std::vector<std::uint8_t> copy(packet.begin(), packet.end());
    const auto message = ParseDnsMessage(exact);
    const auto again = ParseDnsMessage(copy);
    ASSERT_EQ(message.has_value(), again.has_value()) << "case seed " << case_seed;
    if (!message) continue;
    ++taken;
    ASSERT_TRUE(Same(*message, *again)) << "case seed " << case_seed;
    ASSERT_EQ(message->id, HeaderField(exact, 0)) << "case seed " << case_seed;
    ASSERT_EQ(message->flags, HeaderField(exact, 2)) << "case seed " << case_seed;
    ASSERT_EQ(message->questions.size(), HeaderField(exact, 4)) << "case seed " << case_seed;
    ASSERT_EQ(message->answers.size(), HeaderField(exact, 6)) << "case seed " << case_seed;
    ASSERT_EQ(message->authorities.size(), HeaderField(exact, 8)) << "case seed " << case_seed;
    ASSERT_EQ(message->additionals.size(), HeaderField(exact, 10)) << "case seed " << case_seed;
    ASSERT_LE(LeastBytes(*message), exact.size()) << "case seed " << case_seed;
    for (const TDnsQuestion& q : message->questions)
      ASSERT_LE(WireSize(q.name), 255u) << "case seed " << case_seed;
    for (const auto* section : {&message->answers, &message->authorities, &message->additionals}) {
      for (const TDnsRecord& r : *section) {
        ASSERT_LE(WireSize(r.name), 255u) << "case seed " << case_seed;
        ASSERT_LE(WireSize(r.target), 255u) << "case seed " << case_seed;
      }
    }
  }
  EXPECT_GT(cases, 0);
  std::cout << cases << " cases in " << ZF_FUZZ_MS / 3 << " ms, " << taken << " taken\n";
}

}  // namespace
}  // namespace zelkora::testing
