#include "discovery/board_collector.h"

#include <algorithm>

#include "discovery/answer_address.h"
#include "discovery/dns_name.h"
#include "discovery/net_interfaces.h"

namespace zelkora::discovery {
namespace {

// Bounds on what a flood of answers can make a browse hold.
constexpr std::size_t kMaxInstances = 256;
constexpr std::size_t kMaxHosts = 1024;
constexpr std::size_t kMaxAddresses = 16;

const TDnsName& ServiceName() {
  static const TDnsName name{"_arduino", "_tcp", "local"};
  return name;
}

// "<instance>._arduino._tcp.local"
bool IsInstanceName(const TDnsName& name) {
  return name.size() == 4 && SameDnsName(TDnsName(name.begin() + 1, name.end()), ServiceName());
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

void TBoardCollector::Add(const TDnsMessage& message, bool on_loopback) {
  if (!message.IsResponse()) return;
  std::vector<std::string> flushed;  // hosts whose earlier addresses this message replaced
  for (const auto* section : {&message.answers, &message.authorities, &message.additionals}) {
    for (const TDnsRecord& record : *section)
      AddRecord(record, on_loopback, flushed);
  }
}

TBoardCollector::Instance* TBoardCollector::InstanceFor(const TDnsName& full_name) {
  const std::string key = DnsNameKey(full_name);
  if (const auto it = instances_.find(key); it != instances_.end()) return &it->second;
  if (instances_.size() >= kMaxInstances) return nullptr;
  Instance& created = instances_[key];
  created.name = full_name.front();
  return &created;
}

void TBoardCollector::AddRecord(const TDnsRecord& record, bool on_loopback,
                                std::vector<std::string>& flushed) {
  const bool goodbye = record.ttl == 0;
  switch (record.type) {
    case kTypePtr:
      if (!SameDnsName(record.name, ServiceName()) || !IsInstanceName(record.target)) return;
      if (goodbye) {
        instances_.erase(DnsNameKey(record.target));
      } else {
        InstanceFor(record.target);
      }
      return;
    case kTypeSrv:
      if (!IsInstanceName(record.name)) return;
      if (goodbye) {
        instances_.erase(DnsNameKey(record.name));
      } else if (record.port == 0) {
        return;  // no service to reach
      } else if (Instance* instance = InstanceFor(record.name)) {
        instance->has_service = true;
        instance->port = record.port;
        instance->host = record.target;
      }
      return;
    case kTypeTxt: {
      if (!IsInstanceName(record.name) || goodbye) return;
      Instance* instance = InstanceFor(record.name);
      if (instance == nullptr) return;
      // A new TXT record replaces the old one whole.
      instance->board.clear();
      instance->password = false;
      for (const std::string& text : record.texts) {
        const auto equals = text.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = Lower(text.substr(0, equals));
        const std::string value = text.substr(equals + 1);
        if (key == "board") instance->board = value;
        if (key == "auth_upload") instance->password = Lower(value) == "yes";
      }
      return;
    }
    case kTypeA: {
      // Not even a cache flush is taken from an address that no board can have.
      if (!goodbye && !BoardCanHave(record.address, on_loopback)) return;
      const std::string key = DnsNameKey(record.name);
      const std::string address = Ipv4Text(record.address);
      auto it = addresses_.find(key);
      if (it == addresses_.end()) {
        if (goodbye || addresses_.size() >= kMaxHosts) return;
        it = addresses_.emplace(key, std::vector<std::string>{}).first;
      }
      std::vector<std::string>& list = it->second;
      if (goodbye) {
        std::erase(list, address);
        return;
      }
      if (record.CacheFlush() && std::find(flushed.begin(), flushed.end(), key) == flushed.end()) {
        list.clear();
        flushed.push_back(key);
      }
      if (std::find(list.begin(), list.end(), address) == list.end() &&
          list.size() < kMaxAddresses) {
        list.push_back(address);
      }
      return;
    }
    default:
      return;
  }
}

std::vector<TBoard> TBoardCollector::Boards() const {
  std::vector<TBoard> boards;
  for (const auto& [key, instance] : instances_) {
    if (!instance.has_service) continue;
    const auto found = addresses_.find(DnsNameKey(instance.host));
    if (found == addresses_.end() || found->second.empty()) continue;
    TBoard board;
    board.name = instance.name;
    board.host = DnsNameText(instance.host);
    board.addresses = found->second;
    board.port = instance.port;
    board.board = instance.board;
    board.password = instance.password;
    boards.push_back(std::move(board));
  }
  std::sort(boards.begin(), boards.end(), [](const TBoard& a, const TBoard& b) {
    return a.name != b.name ? a.name < b.name : a.host < b.host;
  });
  return boards;
}

}  // namespace zelkora::discovery
