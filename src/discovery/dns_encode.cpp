/*
 * Turns a message into wire bytes by appending to one growing buffer: header, questions, then the
 * three record sections in the order of their counts. A Writer method that returns false may leave
 * half an entry in the buffer. EncodeDnsMessage therefore gives up on the first false and returns
 * an empty vector, never a partial message.
 */
#include "discovery/dns_message.h"

namespace zelkora::discovery {
namespace {

constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxNameWire = 255;
constexpr std::size_t kMaxCount = 65535;

class Writer {
 public:
  void U8(std::uint8_t value) { out_.push_back(value); }
  // The high byte goes first, as the network wants it: 0x1234 becomes 0x12, 0x34.
  void U16(std::uint16_t value) {
    out_.push_back(static_cast<std::uint8_t>(value >> 8));
    out_.push_back(static_cast<std::uint8_t>(value));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value >> 16));
    U16(static_cast<std::uint16_t>(value));
  }
  void Bytes(const std::string& text) { out_.insert(out_.end(), text.begin(), text.end()); }

  bool Name(const TDnsName& name) {
    // Starts at 1 for the root's zero byte. "board.local" comes to 1 + 6 + 6 = 13 bytes.
    std::size_t wire = 1;
    for (const std::string& label : name) {
      wire += 1 + label.size();
      // An empty label would read as the end of the name, and a length above 63 would reach into
      // the top two bits, which mark a compression pointer.
      if (label.empty() || label.size() > kMaxLabel || wire > kMaxNameWire) return false;
      U8(static_cast<std::uint8_t>(label.size()));
      Bytes(label);
    }
    // The zero byte ends the name; a name without labels is just this byte, the root.
    U8(0);
    return true;
  }

  bool Data(const TDnsRecord& record) {
    // The length is known only once the data is written, so two zero bytes hold its place and are
    // patched below. For an A record, 4 bytes follow them and the field becomes 0, 4.
    const std::size_t length_at = out_.size();
    U16(0);
    bool written = true;
    switch (record.type) {
      case kTypeA:
        out_.insert(out_.end(), record.address.begin(), record.address.end());
        break;
      case kTypePtr:
        written = Name(record.target);
        break;
      case kTypeSrv:
        U16(record.priority);
        U16(record.weight);
        U16(record.port);
        written = Name(record.target);
        break;
      case kTypeTxt:
        for (const std::string& text : record.texts) {
          // Each text has a one-byte length in front, so 255 is the most it can state.
          if (text.size() > 255) return false;
          U8(static_cast<std::uint8_t>(text.size()));
          Bytes(text);
        }
        break;
      default:
        break;
    }
    // The 2 takes off the length field itself, which does not count as data.
    const std::size_t length = out_.size() - length_at - 2;
    if (!written || length > 65535) return false;
    out_[length_at] = static_cast<std::uint8_t>(length >> 8);
    out_[length_at + 1] = static_cast<std::uint8_t>(length);
    return true;
  }

  bool Record(const TDnsRecord& record) {
    if (!Name(record.name)) return false;
    U16(record.type);
    U16(record.rclass);
    U32(record.ttl);
    return Data(record);
  }

  std::vector<std::uint8_t> Take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
};

}  // namespace

std::vector<std::uint8_t> EncodeDnsMessage(const TDnsMessage& message) {
  const std::vector<TDnsRecord>* sections[] = {&message.answers, &message.authorities,
                                               &message.additionals};
  if (message.questions.size() > kMaxCount) return {};
  // Checked before anything is written, because the casts to 16 bits below would wrap: 65536
  // entries would be announced as 0.
  for (const auto* section : sections) {
    if (section->size() > kMaxCount) return {};
  }
  Writer out;
  out.U16(message.id);
  out.U16(message.flags);
  out.U16(static_cast<std::uint16_t>(message.questions.size()));
  for (const auto* section : sections)
    out.U16(static_cast<std::uint16_t>(section->size()));
  for (const TDnsQuestion& question : message.questions) {
    if (!out.Name(question.name)) return {};
    out.U16(question.type);
    out.U16(question.qclass);
  }
  for (const auto* section : sections) {
    for (const TDnsRecord& record : *section) {
      if (!out.Record(record)) return {};
    }
  }
  return out.Take();
}

}  // namespace zelkora::discovery
