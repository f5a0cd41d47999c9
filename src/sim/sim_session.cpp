// The data connection of one session: connect back, take the image, acknowledge, judge it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "flash/image_file.h"
#include "flash/md5.h"
#include "sim/sim_session.h"

namespace zelkora::sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSliceMs = 20;             // longest a wait goes without looking at a stop
constexpr int kReadBufferSize = 8192;    // what one read can take: senders that do not wait
constexpr int kConnectTimeoutMs = 3000;  // loopback answers at once; this only bounds a hang
constexpr int kVerdictPauseMs = 1000;    // devices wait this long before and after their "OK"

int ElapsedMs(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Counts reads and sends their acknowledgements as the options ask.
class Acks {
 public:
  explicit Acks(const SimOptions& o) : o_(o) {}

  // Called after each read; the text to send now, or empty.
  std::string AfterRead(int count) {
    Add(count);
    return reads_ % std::max(1, o_.ack_every) == 0 ? Take() : std::string();
  }
  // Counts a read whose acknowledgement comes later (the last one goes out with the verdict).
  void Add(int count) {
    pending_ += count;
    ++reads_;
  }
  // What is still owed at the end.
  std::string Take() {
    if (o_.no_acks || pending_ == 0) return {};
    const std::string text = o_.ack_text.empty() ? std::to_string(pending_) : o_.ack_text;
    pending_ = 0;
    return text;
  }

 private:
  const SimOptions& o_;
  std::int64_t pending_ = 0;
  std::int64_t reads_ = 0;
};

bool Send(const net::Socket& s, const std::string& data, const SessionContext& context) {
  std::string error;
  if (data.empty() || net::SendAll(s, data, &error)) return true;
  context.event("send failed: " + error);
  return false;
}

// Orderly close: drop what the tool sent beyond what was taken, so that it sees FIN, not RST.
void CloseOrderly(net::Socket& s) {
  net::DropWaiting(s);
  s.Close();
}

void Finish(const SimOptions& o, net::Socket& s, SimSession& session, Acks& acks,
            const SessionContext& context) {
  session.verdict = Verdict(session.received, session.md5);
  context.event("verdict: " + session.verdict);
  const int pause = o.zero_delay ? 0 : kVerdictPauseMs;
  const std::string ack = acks.Take();
  if (!ack.empty() && o.ack_delay_ms > 0 && !Pause(context, o.ack_delay_ms)) return;
  if (session.verdict != "OK") {
    // Devices put the error line in the same segment as the last count, then close at once.
    const std::string text = o.final_text.empty() ? session.verdict + "\n" : o.final_text;
    Send(s, ack + text, context);
    CloseOrderly(s);
    return;
  }
  if (!Send(s, ack, context) || !Pause(context, pause)) return;
  if (!Send(s, o.final_text.empty() ? std::string("OK") : o.final_text, context)) return;
  if (!Pause(context, pause)) return;
  CloseOrderly(s);
}

void TakeImage(const SimOptions& o, net::Socket& s, SimSession& session,
               const SessionContext& context) {
  Acks acks(o);
  std::string buffer(kReadBufferSize, '\0');
  auto last_data = Clock::now();
  auto reached = [&](std::int64_t limit) {
    return limit >= 0 && static_cast<std::int64_t>(session.received.size()) >= limit;
  };
  for (;;) {
    const auto have = static_cast<std::int64_t>(session.received.size());
    if (reached(o.close_after)) {
      context.event("closing after " + std::to_string(have) + " bytes (scripted)");
      CloseOrderly(s);
      return;
    }
    if (reached(o.reset_after)) {
      context.event("resetting after " + std::to_string(have) + " bytes (scripted)");
      net::CloseWithReset(s);
      return;
    }
    if (have >= session.size) {
      context.event("received " + std::to_string(have) + " of " + std::to_string(session.size) +
                    " bytes");
      Finish(o, s, session, acks, context);
      return;
    }
    if (context.stopping()) {
      CloseOrderly(s);  // input left unread would turn the close into a reset
      return;
    }

    const int idle = ElapsedMs(last_data);
    if (idle >= o.idle_timeout_ms) {
      context.event("giving up: nothing arrived for " + std::to_string(o.idle_timeout_ms) +
                    " ms after " + std::to_string(have) + " bytes");
      s.Close();
      return;
    }
    const net::Wait w = net::WaitReadable(s, std::min(kSliceMs, o.idle_timeout_ms - idle));
    if (w == net::Wait::Timeout) continue;
    if (w == net::Wait::Failed) {
      context.event("wait failed: " + net::LastErrorText());
      return;
    }

    // Never take more than the invitation named, nor past a scripted close or reset.
    std::int64_t limit = std::min<std::int64_t>(kReadBufferSize, session.size - have);
    if (o.close_after >= 0) limit = std::min(limit, o.close_after - have);
    if (o.reset_after >= 0) limit = std::min(limit, o.reset_after - have);
    std::string error;
    const int n = net::Receive(s, buffer.data(), static_cast<int>(limit), &error);
    if (n <= 0) {
      context.event(n == net::kPeerClosed
                        ? "the tool closed the connection after " + std::to_string(have) + " bytes"
                    : n == net::kPeerReset
                        ? "the tool reset the connection after " + std::to_string(have) + " bytes"
                        : "receive failed: " + error);
      return;
    }
    session.received.append(buffer.data(), static_cast<std::size_t>(n));
    last_data = Clock::now();
    // A scripted close or reset comes instead of the acknowledgement.
    if (reached(o.close_after) || reached(o.reset_after)) continue;
    if (static_cast<std::int64_t>(session.received.size()) >= session.size) {
      acks.Add(n);
      continue;
    }
    const std::string ack = acks.AfterRead(n);
    if (!ack.empty()) {
      if (o.ack_delay_ms > 0 && !Pause(context, o.ack_delay_ms)) return;
      if (!Send(s, ack, context)) return;
    }
  }
}

}  // namespace

bool Pause(const SessionContext& context, int ms) {
  const auto start = Clock::now();
  for (;;) {
    if (context.stopping()) return false;
    const int left = ms - ElapsedMs(start);
    if (left <= 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kSliceMs)));
  }
}

std::string Verdict(std::string_view image, const std::string& expected_md5) {
  if (image.empty() || static_cast<unsigned char>(image[0]) != 0xE9)
    return "ERROR[10]: Magic byte is not 0xE9";
  Md5 md5;
  md5.Update(image.data(), image.size());
  const std::string calculated = DigestText(md5.Finish());
  if (calculated != expected_md5)
    return "ERROR[7]: MD5 verification failed: expected: " + expected_md5 +
           ", calculated: " + calculated;
  return "OK";
}

void RunDataConnection(const SimOptions& o, const net::Address& tool, SimSession& session,
                       const SessionContext& context) {
  net::Address to;
  net::MakeAddress(net::AddressText(tool), session.tcp_port, &to);
  // A device connects from its own address: the one it serves on, unless told otherwise.
  const bool wildcard =
      o.bind_address.empty() || o.bind_address == "0.0.0.0" || o.bind_address == "::";
  const std::string source = !o.connect_from.empty() ? o.connect_from
                             : wildcard              ? std::string()
                                                     : o.bind_address;
  net::Address from;
  if (!source.empty() && !net::MakeAddress(source, 0, &from)) {
    context.event("connect failed: " + source + " is not an address");
    return;
  }
  if (!Pause(context, o.zero_delay ? 0 : o.connect_delay_ms)) return;

  context.event("connecting to " + net::EndpointText(to) +
                (source.empty() ? "" : " from " + source));
  std::string error;
  net::Socket s = net::StartConnect(to, source.empty() ? nullptr : &from, &error);
  const auto start = Clock::now();
  net::Connect state = s.Valid() ? net::Connect::Pending : net::Connect::Failed;
  while (state == net::Connect::Pending) {
    if (context.stopping()) return;
    if (ElapsedMs(start) >= kConnectTimeoutMs) {
      error = "no answer";
      state = net::Connect::Failed;
      break;
    }
    state = net::WaitConnected(s, kSliceMs, &error);
  }
  if (state == net::Connect::Failed) {
    context.event("connect failed: " + error);
    return;
  }
  session.connected = true;
  net::Address local;
  net::LocalAddress(s, &local);
  context.event("connected from " + net::EndpointText(local));

  if (o.connect == SimOptions::Connect::ConnectAndClose) {
    context.event("closing at once (scripted)");
    s.Close();
    return;
  }
  TakeImage(o, s, session, context);
  context.event("connection closed, " + std::to_string(session.received.size()) +
                " bytes received");
}

}  // namespace zelkora::sim
