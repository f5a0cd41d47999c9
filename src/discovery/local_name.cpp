#include "discovery/local_name.h"

#include <algorithm>
#include <chrono>

#include "discovery/answer_address.h"
#include "discovery/dns_name.h"
#include "discovery/mdns_socket.h"

namespace zelkora::discovery {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kRepeatMs = 250;  // a query or answer lost on a busy network is asked again
// A board sends its service with its address; one that answered only the address query gets
// this long to answer the other.
constexpr int kPortAfterAddressMs = 250;

// The first address of `name` that a board can have; an answer with none is no answer.
std::optional<TIpv4> AnswerFor(const TDnsName& name, const TDnsMessage& message, bool on_loopback) {
  if (!message.IsResponse()) return std::nullopt;
  for (const auto* section : {&message.answers, &message.additionals}) {
    for (const TDnsRecord& record : *section) {
      if (record.type == kTypeA && record.ttl > 0 && SameDnsName(record.name, name) &&
          BoardCanHave(record.address, on_loopback)) {
        return record.address;
      }
    }
  }
  return std::nullopt;
}

// The update port of the board that `host` names: an SRV record of an "_arduino._tcp"
// instance whose target is the host; 0 when the message holds none.
std::uint16_t ServicePortFor(const TDnsName& host, const TDnsMessage& message) {
  if (!message.IsResponse()) return 0;
  static const TDnsName service{"_arduino", "_tcp", "local"};
  for (const auto* section : {&message.answers, &message.additionals}) {
    for (const TDnsRecord& record : *section) {
      if (record.type == kTypeSrv && record.ttl > 0 && record.port != 0 &&
          record.name.size() == service.size() + 1 &&
          SameDnsName(TDnsName(record.name.begin() + 1, record.name.end()), service) &&
          SameDnsName(record.target, host)) {
        return record.port;
      }
    }
  }
  return 0;
}

int MillisecondsUntil(Clock::time_point when) {
  const auto left = std::chrono::duration_cast<milliseconds>(when - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::optional<TIpv4> QueryLocalName(std::string_view host, int timeout_ms,
                                    std::uint16_t* service_port) {
  auto end = Clock::now() + milliseconds(timeout_ms);
  if (service_port != nullptr) *service_port = 0;
  const auto name = DnsNameFromText(host);
  if (!name) return std::nullopt;
  TDnsMessage question;
  question.questions.push_back({*name, kTypeA, kClassIn});
  if (service_port != nullptr && name->size() == 2) {
    question.questions.push_back(
        {{name->front(), "_arduino", "_tcp", "local"}, kTypeSrv, kClassIn});
  }
  const std::vector<std::uint8_t> query = EncodeDnsMessage(question);
  TMdnsSocket socket;
  std::string error;
  const auto all = net::ListInterfaces();
  if (query.empty() || !socket.Open(ChooseInterfaces({}, all), error)) return std::nullopt;

  std::optional<TIpv4> found;
  auto next_query = Clock::now();
  while (Clock::now() < end) {
    if (Clock::now() >= next_query) {
      for (const auto& via : socket.Joined())
        socket.Send(query, via);
      next_query += milliseconds(kRepeatMs);
    }
    const int wait = std::min(MillisecondsUntil(end), MillisecondsUntil(next_query));
    if (const auto datagram = socket.Receive(wait)) {
      if (const auto message = ParseDnsMessage(datagram->bytes)) {
        if (service_port != nullptr && *service_port == 0)
          *service_port = ServicePortFor(*name, *message);
        if (!found) found = AnswerFor(*name, *message, ArrivedOnLoopback(*datagram, all));
        if (found && (service_port == nullptr || *service_port != 0)) return found;
        if (found) end = std::min(end, Clock::now() + milliseconds(kPortAfterAddressMs));
      }
    }
  }
  return found;
}

std::optional<TIpv4> QueryLocalName(std::string_view host, int timeout_ms) {
  return QueryLocalName(host, timeout_ms, nullptr);
}

}  // namespace zelkora::discovery
