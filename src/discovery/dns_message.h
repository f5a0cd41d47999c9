#pragma once

// A DNS message as multicast DNS uses it: questions and the three record sections, with the
// data of the record types discovery reads (A, PTR, SRV, TXT) taken apart.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zelkora::discovery {

inline constexpr std::uint16_t kTypeA = 1;
inline constexpr std::uint16_t kTypePtr = 12;
inline constexpr std::uint16_t kTypeTxt = 16;
inline constexpr std::uint16_t kTypeSrv = 33;
inline constexpr std::uint16_t kTypeAny = 255;

inline constexpr std::uint16_t kClassIn = 1;
// The top bit of a record's class: "cache flush" in an answer, "unicast reply" in a question.
inline constexpr std::uint16_t kClassTopBit = 0x8000;

inline constexpr std::uint16_t kFlagResponse = 0x8000;
inline constexpr std::uint16_t kFlagAuthoritative = 0x0400;

using TIpv4 = std::array<std::uint8_t, 4>;

// A name as its labels, the root's empty label left out.
using TDnsName = std::vector<std::string>;

struct TDnsQuestion {
  TDnsName name;
  std::uint16_t type = 0;
  std::uint16_t qclass = kClassIn;
};

struct TDnsRecord {
  TDnsName name;
  std::uint16_t type = 0;
  std::uint16_t rclass = kClassIn;  // the cache-flush bit included
  std::uint32_t ttl = 0;
  // The data, by type; what the type does not have stays empty.
  TDnsName target;  // PTR, SRV
  std::uint16_t priority = 0;
  std::uint16_t weight = 0;
  std::uint16_t port = 0;          // SRV
  std::vector<std::string> texts;  // TXT
  TIpv4 address{};                 // A

  bool CacheFlush() const { return (rclass & kClassTopBit) != 0; }
};

struct TDnsMessage {
  std::uint16_t id = 0;
  std::uint16_t flags = 0;
  std::vector<TDnsQuestion> questions;
  std::vector<TDnsRecord> answers;
  std::vector<TDnsRecord> authorities;
  std::vector<TDnsRecord> additionals;

  bool IsResponse() const { return (flags & kFlagResponse) != 0; }
};

// The message held in `bytes`; none when any part of it is malformed (cut short, a name that
// loops or runs past the end, a count that promises more than there is, record data that does
// not fill its length). Other record types are skipped, their data unread.
std::optional<TDnsMessage> ParseDnsMessage(std::span<const std::uint8_t> bytes);

// The wire form, names uncompressed; empty when a name cannot be written (an empty label, one
// longer than 63 bytes, a name longer than 255) or a section holds more than 65535 entries.
// Record data is written for A, PTR, SRV and TXT; other types get none.
std::vector<std::uint8_t> EncodeDnsMessage(const TDnsMessage& message);

}  // namespace zelkora::discovery
