/*
 * Merges records that come in any order into instances and hosts, tied by host_key. Add passes
 * each record to AddRecord, which hands A records to AddAddress, and trims with DropOldest once
 * the message is through. An unlisted instance is in waiting_, and a host without listed boards is
 * in waiting_hosts_; List and Unlist keep both sets and listed_ in step. Instances and hosts draw
 * their ages from one counter, so ages are unique keys and the smallest is the oldest.
 */
#include "discovery/board_collector.h"

#include <algorithm>

#include "discovery/answer_address.h"
#include "discovery/dns_name.h"
#include "discovery/net_interfaces.h"

namespace zelkora::discovery {
namespace {

constexpr std::size_t kMaxAddresses = 16;  // of one host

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
  // Lives for one message, so the next message with the flush bit can replace the addresses again.
  std::vector<std::string> flushed;  // hosts whose earlier addresses this message replaced
  for (const auto* section : {&message.answers, &message.authorities, &message.additionals}) {
    for (const TDnsRecord& record : *section)
      AddRecord(record, on_loopback, flushed);
  }
  DropOldest();
}

// Callers check IsInstanceName first, so front() is the instance label. A new entry starts in
// waiting_, and map references stay valid while other entries come and go.
TBoardCollector::Instance& TBoardCollector::InstanceFor(const TDnsName& full_name) {
  const std::string key = DnsNameKey(full_name);
  if (const auto it = instances_.find(key); it != instances_.end()) return it->second;
  Instance& created = instances_[key];
  created.key = key;
  created.name = full_name.front();
  created.age = next_age_++;
  waiting_.emplace(created.age, key);
  return created;
}

void TBoardCollector::Remove(const std::string& key) {
  const auto it = instances_.find(key);
  if (it == instances_.end()) return;
  const bool was_listed = it->second.listed;
  // Unlist lowers the host's count but also puts the board back in waiting_, so that entry is
  // erased next. FillPlaces runs last, or it could list the very board being removed.
  if (was_listed) Unlist(it->second);
  waiting_.erase(it->second.age);
  instances_.erase(it);
  if (was_listed) FillPlaces();
}

bool TBoardCollector::Complete(const Instance& instance) const {
  if (!instance.has_service) return false;
  const auto host = hosts_.find(instance.host_key);
  return host != hosts_.end() && !host->second.addresses.empty();
}

// Needs a Complete instance that is not listed: at() throws when the host is missing. The host's
// first listed board takes it out of waiting_hosts_, beyond the reach of DropOldest.
void TBoardCollector::List(Instance& instance) {
  instance.listed = true;
  ++listed_;
  waiting_.erase(instance.age);
  Host& host = hosts_.at(instance.host_key);
  if (host.listed_boards++ == 0) waiting_hosts_.erase(host.age);
}

void TBoardCollector::Unlist(Instance& instance) {
  instance.listed = false;
  --listed_;
  waiting_.emplace(instance.age, instance.key);
  const auto host = hosts_.find(instance.host_key);
  if (host != hosts_.end() && --host->second.listed_boards == 0)
    waiting_hosts_.emplace(host->second.age, host->first);
}

void TBoardCollector::FillPlaces(const std::string* host_key) {
  for (auto it = waiting_.begin(); it != waiting_.end() && listed_ < kMaxBoards;) {
    Instance& instance = instances_.at(it->second);
    ++it;  // listing takes the entry out of waiting_
    if ((host_key == nullptr || instance.host_key == *host_key) && Complete(instance))
      List(instance);
  }
}

void TBoardCollector::DropOldest() {
  while (waiting_.size() > kMaxWaiting) {
    // The instance goes first, because its key is read from the waiting_ entry erased after it.
    instances_.erase(waiting_.begin()->second);
    waiting_.erase(waiting_.begin());
  }
  while (waiting_hosts_.size() > kMaxWaitingHosts) {
    hosts_.erase(waiting_hosts_.begin()->second);
    waiting_hosts_.erase(waiting_hosts_.begin());
  }
}

void TBoardCollector::AddRecord(const TDnsRecord& record, bool on_loopback,
                                std::vector<std::string>& flushed) {
  const bool goodbye = record.ttl == 0;
  switch (record.type) {
    case kTypePtr:
      if (!SameDnsName(record.name, ServiceName()) || !IsInstanceName(record.target)) return;
      if (goodbye) {
        Remove(DnsNameKey(record.target));
      } else {
        InstanceFor(record.target);
      }
      return;
    case kTypeSrv: {
      if (!IsInstanceName(record.name)) return;
      if (goodbye) {
        Remove(DnsNameKey(record.name));
        return;
      }
      if (record.port == 0) return;  // no service to reach
      Instance& instance = InstanceFor(record.name);
      const bool was_listed = instance.listed;
      // Has to happen while host_key still names the old host, or the wrong host's count would
      // drop.
      if (was_listed) Unlist(instance);  // its host may change
      instance.has_service = true;
      instance.port = record.port;
      instance.host = record.target;
      instance.host_key = DnsNameKey(record.target);
      // A board that was listed has just freed a place, so it takes it back if the new host has an
      // address; otherwise the oldest complete waiting board gets it.
      if (listed_ < kMaxBoards && Complete(instance)) {
        List(instance);
      } else if (was_listed) {
        FillPlaces();
      }
      return;
    }
    case kTypeTxt: {
      if (!IsInstanceName(record.name) || goodbye) return;
      // TXT may come before PTR or SRV and then creates the instance, but it has no say in whether
      // the board is listed.
      Instance& instance = InstanceFor(record.name);
      // A new TXT record replaces the old one whole.
      instance.board.clear();
      instance.password = false;
      for (const std::string& text : record.texts) {
        const auto equals = text.find('=');
        if (equals == std::string::npos) continue;
        // Keys compare in lower case, so "Auth_Upload=YES" sets password. Of repeated keys, the
        // last one counts.
        const std::string key = Lower(text.substr(0, equals));
        const std::string value = text.substr(equals + 1);
        if (key == "board") instance.board = value;
        if (key == "auth_upload") instance.password = Lower(value) == "yes";
      }
      return;
    }
    case kTypeA:
      AddAddress(record, on_loopback, flushed);
      return;
    default:
      return;
  }
}

void TBoardCollector::AddAddress(const TDnsRecord& record, bool on_loopback,
                                 std::vector<std::string>& flushed) {
  const std::string key = DnsNameKey(record.name);
  const std::string address = Ipv4Text(record.address);
  auto it = hosts_.find(key);
  if (record.ttl == 0) {
    if (it == hosts_.end()) return;
    // Only this address is taken back; the host and its boards stay as they are while another
    // address remains.
    std::erase(it->second.addresses, address);
    if (!it->second.addresses.empty()) return;
    // The host's boards wait again, and the empty host goes.
    bool unlisted = false;
    // Unlist changes the waiting sets but not instances_, so the loop's iterators hold. Afterwards
    // the host has no listed boards, which is why its waiting_hosts_ entry is there to erase.
    for (auto& [instance_key, instance] : instances_) {
      if (instance.listed && instance.host_key == key) {
        Unlist(instance);
        unlisted = true;
      }
    }
    waiting_hosts_.erase(it->second.age);
    hosts_.erase(it);
    if (unlisted) FillPlaces();
    return;
  }
  // Not even a cache flush is taken from an address that no board can have.
  if (!BoardCanHave(record.address, on_loopback)) return;
  if (it == hosts_.end()) {
    it = hosts_.emplace(key, Host{}).first;
    it->second.age = next_age_++;
    waiting_hosts_.emplace(it->second.age, key);
  }
  std::vector<std::string>& list = it->second.addresses;
  // Taken before the flush: a host that already had an address completes no further board, so only
  // a first address calls for FillPlaces.
  const bool had_address = !list.empty();
  if (record.CacheFlush() && std::find(flushed.begin(), flushed.end(), key) == flushed.end()) {
    list.clear();
    flushed.push_back(key);
  }
  if (std::find(list.begin(), list.end(), address) == list.end() && list.size() < kMaxAddresses)
    list.push_back(address);
  if (!had_address) FillPlaces(&key);
}

std::vector<TBoard> TBoardCollector::Boards() const {
  std::vector<TBoard> boards;
  for (const auto& [key, instance] : instances_) {
    if (!instance.listed) continue;
    TBoard board;
    board.name = instance.name;
    board.host = DnsNameText(instance.host);
    // A listed instance always has its host in hosts_: a host is dropped only after its boards are
    // unlisted.
    board.addresses = hosts_.at(instance.host_key).addresses;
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
