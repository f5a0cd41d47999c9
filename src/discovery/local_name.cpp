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

int MillisecondsUntil(Clock::time_point when) {
  const auto left = std::chrono::duration_cast<milliseconds>(when - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::optional<TIpv4> QueryLocalName(std::string_view host, int timeout_ms) {
  const auto end = Clock::now() + milliseconds(timeout_ms);
  const auto name = DnsNameFromText(host);
  if (!name) return std::nullopt;
  TDnsMessage question;
  question.questions.push_back({*name, kTypeA, kClassIn});
  const std::vector<std::uint8_t> query = EncodeDnsMessage(question);
  TMdnsSocket socket;
  std::string error;
  const auto all = net::ListInterfaces();
  if (query.empty() || !socket.Open(ChooseInterfaces({}, all), error)) return std::nullopt;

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
        if (auto address = AnswerFor(*name, *message, ArrivedOnLoopback(*datagram, all)))
          return address;
      }
    }
  }
  return std::nullopt;
}

}  // namespace zelkora::discovery
