/*
 * Runs one browse on the calling thread, blocking until the time is up or the token is cancelled.
 * A single loop sends the query on each joined interface when it is due, then waits briefly for a
 * datagram; what parses goes to the collector with its loopback mark, and the collector's listed
 * boards are the result.
 */
#include "discovery/board_browse.h"

#include <algorithm>
#include <chrono>

#include "discovery/answer_address.h"
#include "discovery/board_collector.h"
#include "discovery/dns_name.h"
#include "discovery/mdns_socket.h"

namespace zelkora {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kSliceMs = 50;          // longest wait without looking at the cancel token
constexpr int kFirstRepeatMs = 1000;  // a lost query is asked again, each time twice as late

std::vector<std::uint8_t> ServiceQuery() {
  discovery::TDnsMessage query;
  query.questions.push_back({*discovery::DnsNameFromText("_arduino._tcp.local"),
                             discovery::kTypePtr, discovery::kClassIn});
  return discovery::EncodeDnsMessage(query);
}

std::string NoInterface(const TBrowseOptions& options) {
  const auto wanted = discovery::WantedInterfaces(options.interfaces);
  if (wanted.empty()) return "no network interface is up and has multicast";
  std::string names;
  for (const std::string& name : wanted)
    names += (names.empty() ? "" : ", ") + name;
  return "no interface named " + names + " is up";
}

// Truncates to whole milliseconds and never goes negative, so a moment already past gives a wait
// of 0.
int MillisecondsUntil(Clock::time_point when) {
  const auto left = std::chrono::duration_cast<milliseconds>(when - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::vector<TBoard> BrowseBoards(const TBrowseOptions& options, const TCancelToken* cancel,
                                 std::string* problem) {
  // Listed once and kept for the whole browse: the same list chooses the interfaces and later
  // tells which datagrams came in on loopback.
  const auto all = net::ListInterfaces();
  const auto interfaces = discovery::ChooseInterfaces(options.interfaces, all);
  discovery::TMdnsSocket socket;
  std::string error;
  if (interfaces.empty() || !socket.Open(interfaces, error)) {
    if (problem != nullptr)
      *problem = "Discovery: " + (interfaces.empty() ? NoInterface(options) : error);
    return {};
  }
  const std::vector<std::uint8_t> query = ServiceQuery();
  discovery::TBoardCollector collector;
  // A negative timeout counts as 0: the loop does not run, and the list comes back empty with no
  // problem reported.
  const auto end = Clock::now() + milliseconds(std::max(options.timeout_ms, 0));
  auto next_query = Clock::now();
  int repeat_ms = kFirstRepeatMs;
  while (Clock::now() < end && (cancel == nullptr || !cancel->Cancelled())) {
    if (Clock::now() >= next_query) {
      for (const auto& via : socket.Joined())
        socket.Send(query, via);
      // With the default 3000 ms, queries go out at about 0 and 1000 ms; the next falls due at
      // 3000, as the browse ends.
      next_query += milliseconds(repeat_ms);
      repeat_ms *= 2;
    }
    const int wait = std::min({kSliceMs, MillisecondsUntil(end), MillisecondsUntil(next_query)});
    if (const auto datagram = socket.Receive(wait)) {
      if (const auto message = discovery::ParseDnsMessage(datagram->bytes))
        collector.Add(*message, discovery::ArrivedOnLoopback(*datagram, all));
    }
  }
  return collector.Boards();
}

}  // namespace zelkora
