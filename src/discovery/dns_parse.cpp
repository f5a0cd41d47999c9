// Reading a DNS message that came from the network: every length and pointer is checked
// before it is followed, and any fault drops the whole message.

#include "discovery/dns_message.h"

namespace zelkora::discovery {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kMaxNameWire = 255;  // the longest name, in wire bytes

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool Has(std::size_t n) const { return n <= bytes_.size() - pos_; }
  std::size_t Pos() const { return pos_; }

  bool U8(std::uint8_t& out) {
    if (!Has(1)) return false;
    out = bytes_[pos_++];
    return true;
  }
  bool U16(std::uint16_t& out) {
    if (!Has(2)) return false;
    out = static_cast<std::uint16_t>(bytes_[pos_] << 8 | bytes_[pos_ + 1]);
    pos_ += 2;
    return true;
  }
  bool U32(std::uint32_t& out) {
    std::uint16_t high = 0;
    std::uint16_t low = 0;
    if (!U16(high) || !U16(low)) return false;
    out = std::uint32_t{high} << 16 | low;
    return true;
  }
  bool Text(std::size_t n, std::string& out) {
    if (!Has(n)) return false;
    out.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return true;
  }
  bool Skip(std::size_t n) {
    if (!Has(n)) return false;
    pos_ += n;
    return true;
  }

  // A name, compression pointers followed. Each pointer must lead to an earlier place than
  // the one before it, so that no chain of pointers can loop.
  bool Name(TDnsName& out) {
    out.clear();
    std::size_t at = pos_;
    std::size_t lowest = pos_;  // every jump goes below this
    bool jumped = false;
    std::size_t wire = 1;  // the root's zero byte
    for (;;) {
      if (at >= bytes_.size()) return false;
      const std::uint8_t length = bytes_[at];
      if ((length & 0xC0) == 0xC0) {
        if (at + 1 >= bytes_.size()) return false;
        const std::size_t target = static_cast<std::size_t>(length & 0x3F) << 8 | bytes_[at + 1];
        if (target >= lowest) return false;
        if (!jumped) pos_ = at + 2;
        jumped = true;
        lowest = target;
        at = target;
        continue;
      }
      if ((length & 0xC0) != 0) return false;  // label types nobody defined
      if (length == 0) {
        if (!jumped) pos_ = at + 1;
        return true;
      }
      wire += 1u + length;
      if (wire > kMaxNameWire || length >= bytes_.size() - at) return false;
      out.emplace_back(reinterpret_cast<const char*>(bytes_.data() + at + 1), length);
      at += 1u + length;
    }
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

bool ReadQuestion(Reader& in, TDnsQuestion& out) {
  return in.Name(out.name) && in.U16(out.type) && in.U16(out.qclass);
}

bool ReadTexts(Reader& in, std::size_t end, std::vector<std::string>& out) {
  while (in.Pos() < end) {
    std::uint8_t length = 0;
    if (!in.U8(length) || in.Pos() + length > end) return false;
    std::string text;
    if (!in.Text(length, text)) return false;
    out.push_back(std::move(text));
  }
  return true;
}

// The record data of the types discovery reads; it must fill its length exactly.
bool ReadData(Reader& in, std::uint16_t length, TDnsRecord& out) {
  const std::size_t end = in.Pos() + length;
  if (!in.Has(length)) return false;
  bool read = true;
  switch (out.type) {
    case kTypeA:
      if (length != out.address.size()) return false;
      for (std::uint8_t& byte : out.address)
        read = read && in.U8(byte);
      break;
    case kTypePtr:
      read = in.Name(out.target);
      break;
    case kTypeSrv:
      read = in.U16(out.priority) && in.U16(out.weight) && in.U16(out.port) && in.Name(out.target);
      break;
    case kTypeTxt:
      read = ReadTexts(in, end, out.texts);
      break;
    default:
      return in.Skip(length);
  }
  return read && in.Pos() == end;
}

bool ReadRecord(Reader& in, TDnsRecord& out) {
  std::uint16_t length = 0;
  return in.Name(out.name) && in.U16(out.type) && in.U16(out.rclass) && in.U32(out.ttl) &&
         in.U16(length) && ReadData(in, length, out);
}

// Entries are read one by one and never reserved by count: a count can promise anything.
bool ReadRecords(Reader& in, std::uint16_t count, std::vector<TDnsRecord>& out) {
  for (std::uint16_t i = 0; i < count; ++i) {
    TDnsRecord record;
    if (!ReadRecord(in, record)) return false;
    out.push_back(std::move(record));
  }
  return true;
}

}  // namespace

std::optional<TDnsMessage> ParseDnsMessage(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderSize) return std::nullopt;
  Reader in(bytes);
  TDnsMessage message;
  std::uint16_t questions = 0;
  std::uint16_t answers = 0;
  std::uint16_t authorities = 0;
  std::uint16_t additionals = 0;
  if (!in.U16(message.id) || !in.U16(message.flags) || !in.U16(questions) || !in.U16(answers) ||
      !in.U16(authorities) || !in.U16(additionals)) {
    return std::nullopt;
  }
  for (std::uint16_t i = 0; i < questions; ++i) {
    TDnsQuestion question;
    if (!ReadQuestion(in, question)) return std::nullopt;
    message.questions.push_back(std::move(question));
  }
  if (!ReadRecords(in, answers, message.answers) ||
      !ReadRecords(in, authorities, message.authorities) ||
      !ReadRecords(in, additionals, message.additionals)) {
    return std::nullopt;
  }
  return message;
}

}  // namespace zelkora::discovery
