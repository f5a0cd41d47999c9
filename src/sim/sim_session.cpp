// The data connection of one session: connect back, take the image, acknowledge, judge it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "flash/image_file.h"
#include "flash/md5.h"
#include "sim/flash_timing.h"
#include "sim/gzip_check.h"
#include "sim/sim_session.h"

namespace zelkora::sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSliceMs = 20;             // longest a wait goes without looking at a stop
constexpr int kReadBufferSize = 8192;    // what one read can take: senders that do not wait
constexpr int kConnectTimeoutMs = 3000;  // loopback answers at once; this only bounds a hang
constexpr int kVerdictPauseMs = 1000;    // devices wait this long before and after their "OK"
constexpr int kLingerMs = 200;           // bounds the reading after an orderly close
// A board's TCP window holds four full pieces; set before the connect, so that a sender that
// does not wait is held back by flow control on loopback as it is by a board.
constexpr int kBoardReceiveBuffer = 4 * 1460;
constexpr const char* kMagicRefused = "ERROR[10]: Magic byte is not 0xE9";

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

// Everything the device says on the data connection: at once, or one byte at a time.
bool Say(const SimOptions& o, const net::Socket& s, const std::string& text,
         const SessionContext& context) {
  if (o.trickle_ms <= 0) return Send(s, text, context);
  for (const char c : text) {
    if (!Pause(context, o.trickle_ms) || !Send(s, std::string(1, c), context)) return false;
  }
  return true;
}

// Orderly close: FIN at once, then what the tool still sends is read and dropped for a moment,
// so that a segment still on its way does not meet a closed socket and turn the end into a
// reset.
void CloseOrderly(net::Socket& s) {
  net::ShutdownSend(s);
  char buffer[4096];
  const auto start = Clock::now();
  while (ElapsedMs(start) < kLingerMs) {
    if (net::WaitReadable(s, kSliceMs) != net::Wait::Ready) continue;
    std::string error;
    if (net::Receive(s, buffer, sizeof buffer, &error) <= 0) break;
  }
  s.Close();
}

// The tool's end of a connection the device keeps open; the device only drops what comes.
void WaitForTheToolsEnd(net::Socket& s, const SessionContext& context) {
  char buffer[4096];
  for (;;) {
    if (context.stopping()) {
      CloseOrderly(s);
      return;
    }
    const net::Wait w = net::WaitReadable(s, kSliceMs);
    if (w == net::Wait::Timeout) continue;
    std::string error;
    const int n = w == net::Wait::Failed ? net::kReceiveFailed
                                         : net::Receive(s, buffer, sizeof buffer, &error);
    if (n > 0) continue;
    context.event(n == net::kPeerClosed  ? "the tool closed the connection"
                  : n == net::kPeerReset ? "the tool reset the connection"
                                         : "receive failed: " + error);
    return;
  }
}

void Finish(const SimOptions& o, net::Socket& s, SimSession& session, Acks& acks,
            const SessionContext& context) {
  session.verdict = Verdict(session.received, session.md5, session.command,
                            o.no_gzip == SimOptions::NoGzip::Takes);
  context.event("verdict: " + session.verdict);
  const int pause = o.zero_delay ? 0 : kVerdictPauseMs;
  const std::string ack = acks.Take();
  if (!ack.empty() && o.ack_delay_ms > 0 && !Pause(context, o.ack_delay_ms)) return;
  switch (o.ending) {
    case SimOptions::Ending::Reset:
      if (!Say(o, s, ack, context)) return;
      context.event("resetting without a word (scripted)");
      net::CloseWithReset(s);
      return;
    case SimOptions::Ending::Silent:
      if (!Say(o, s, ack, context) || !Pause(context, pause)) return;
      context.event("closing without a word (scripted)");
      CloseOrderly(s);
      return;
    case SimOptions::Ending::HoldOpen:
      if (!Say(o, s, ack, context)) return;
      context.event("holding the connection open without a word (scripted)");
      WaitForTheToolsEnd(s, context);
      return;
    case SimOptions::Ending::Verdict:
      break;
  }
  if (session.verdict != "OK") {
    // Devices put the error line in the same segment as the last count, then close at once.
    const std::string text = o.final_text.empty() ? session.verdict + "\n" : o.final_text;
    Say(o, s, ack + text, context);
    CloseOrderly(s);
    return;
  }
  if (!Say(o, s, ack, context) || !Pause(context, pause)) return;
  if (!Say(o, s, o.final_text.empty() ? std::string("OK") : o.final_text, context)) return;
  if (!Pause(context, pause)) return;
  CloseOrderly(s);
}

// A device that connected and then takes nothing: the tool's data piles up unread.
void TakeNothing(net::Socket& s, const SessionContext& context) {
  context.event("not reading (scripted)");
  for (;;) {
    if (context.stopping()) return;  // the unread data makes this close a reset
    const net::Wait w = net::WaitPeerGone(s, kSliceMs);
    if (w == net::Wait::Timeout) continue;
    context.event(w == net::Wait::Ready ? "the tool ended the connection"
                                        : "wait failed: " + net::LastErrorText());
    return;
  }
}

// Older firmware that looks at the first piece: a gzip image is refused there and then.
bool RefusedAtTheFirstPiece(const SimOptions& o, net::Socket& s, SimSession& session,
                            const SessionContext& context) {
  if (o.no_gzip != SimOptions::NoGzip::First || session.command != kFirmwareCommand ||
      !LooksGzip(session.received))
    return false;
  context.event("refusing a gzip image after the first piece (scripted)");
  session.verdict = kMagicRefused;
  context.event("verdict: " + session.verdict);
  Say(o, s, session.verdict + "\n", context);
  CloseOrderly(s);
  return true;
}

void TakeImage(const SimOptions& o, net::Socket& s, SimSession& session,
               const SessionContext& context) {
  Acks acks(o);
  FlashTiming flash(o.erase_ms, o.write_us_per_kib);
  std::string buffer(kReadBufferSize, '\0');
  auto last_data = Clock::now();
  auto reached = [&](std::int64_t limit) {
    return limit >= 0 && static_cast<std::int64_t>(session.received.size()) >= limit;
  };
  for (;;) {
    const auto have = static_cast<std::int64_t>(session.received.size());
    if (reached(o.close_after)) {
      context.event("closing after " + std::to_string(have) + " bytes (scripted)");
      Say(o, s, o.abort_text, context);
      CloseOrderly(s);
      return;
    }
    if (reached(o.reset_after)) {
      context.event("resetting after " + std::to_string(have) + " bytes (scripted)");
      Say(o, s, o.abort_text, context);
      net::CloseWithReset(s);
      return;
    }
    if (have >= session.size) {
      context.event("received " + std::to_string(have) + " of " + std::to_string(session.size) +
                    " bytes");
      if (!Pause(context, flash.AtTheEnd())) {
        CloseOrderly(s);
        return;
      }
      Finish(o, s, session, acks, context);
      if (s.Valid()) CloseOrderly(s);  // a stop inside a pause, or a failed send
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
    if (have < 2 && RefusedAtTheFirstPiece(o, s, session, context)) return;
    // The sectors this read filled are erased and written before anything else happens.
    if (!Pause(context, flash.AfterBytes(n))) {
      CloseOrderly(s);
      return;
    }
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
      if (!Say(o, s, ack, context)) return;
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

std::string Verdict(std::string_view image, const std::string& expected_md5, int command,
                    bool takes_gzip) {
  // A filesystem image has no header of its own to check.
  if (command == kFirmwareCommand &&
      (image.empty() || static_cast<unsigned char>(image[0]) != 0xE9) &&
      !(takes_gzip && GzipHoldsFirmware(image)))
    return kMagicRefused;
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
  net::Socket s =
      net::StartConnect(to, source.empty() ? nullptr : &from, kBoardReceiveBuffer, &error);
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
  if (o.never_read)
    TakeNothing(s, context);
  else
    TakeImage(o, s, session, context);
  context.event("connection closed, " + std::to_string(session.received.size()) +
                " bytes received");
}

}  // namespace zelkora::sim
