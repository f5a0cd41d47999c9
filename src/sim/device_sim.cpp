// The device's update service: takes invitations one after another and answers them.
#include "sim/device_sim.h"

#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>

#include "flash/trim.h"
#include "sim/auth_answer.h"
#include "sim/invitation.h"
#include "sim/mdns_responder.h"
#include "sim/sim_net.h"
#include "sim/sim_session.h"

namespace zelkora::sim {
namespace {

constexpr int kSliceMs = 20;           // longest the service waits without looking at a stop
constexpr int kRecoverPauseMs = 1000;  // devices serve again about a second after a lost session
constexpr int kAuthWaitMs = 10000;     // as long as a tool waits for its answer

std::string Quoted(std::string_view text) {
  return "\"" + Printable(text) + "\"";
}

}  // namespace

struct DeviceSim::Impl {
  DeviceSim& owner;
  SimOptions options;
  net::Socket udp;
  int port = 0;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<bool> running{false};
  std::mt19937 random{std::random_device{}()};

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::vector<SimSession> sessions;
  int datagrams = 0;        // under mutex
  int dropped = 0;          // of drop_datagrams; the service thread's own
  int dropped_answers = 0;  // of drop_auth_answers; the service thread's own
  std::vector<std::string> events;
  std::mutex event_mutex;  // the service and the responder report from threads of their own
  // Declared last and so destroyed first, while the mutexes and the event list its callback uses
  // still exist.
  MdnsResponder responder{[this](const std::string& line) { Event(line); }};

  Impl(DeviceSim& o, SimOptions opts) : owner(o), options(std::move(opts)) {}

  void Event(const std::string& line) {
    // Held through the callback, so OnEvent gets the lines one at a time and in the order they are
    // stored. The handler must not lead back into Event on the same thread, which would wait for
    // itself.
    const std::lock_guard<std::mutex> one_at_a_time(event_mutex);
    {
      // Released before OnEvent runs, so the handler can call Events() or Sessions() without a
      // deadlock.
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(line);
    }
    if (owner.OnEvent) owner.OnEvent(line);
  }

  // Needs the bound port, so Start calls it only after binding.
  BoardIdentity Identity() const {
    BoardIdentity identity;
    identity.name = options.name;
    identity.port = port;
    identity.password = !options.password.empty() || !options.password_md5.empty();
    return identity;
  }

  // Takes a finished session; nothing changes it once it is in the list.
  void Record(SimSession session) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      sessions.push_back(std::move(session));
    }
    changed.notify_all();
  }

  // The next datagram of the service socket; false when none could be taken or a scripted
  // loss takes it.
  bool Take(std::string* datagram, net::Address* from) {
    if (!net::ReceiveFrom(udp, datagram, from)) return false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++datagrams;
    }
    if (dropped >= options.drop_datagrams) return true;
    ++dropped;
    Event("datagram from " + net::EndpointText(*from) +
          " dropped (scripted): " + Quoted(*datagram));
    return false;
  }

  // Sends a reply, unless it is an "OK" that the link loses; false when the send failed.
  bool SendOrLose(const net::Socket& from, const std::string& reply, const net::Address& to,
                  const std::string& note = {}) {
    if (options.lose_ok && Trim(reply) == "OK") {
      Event("reply lost on the way" + note + " (scripted): " + Quoted(reply));
      return true;
    }
    if (!net::SendTo(from, reply, to)) {
      Event("reply not sent: " + net::LastErrorText());
      return false;
    }
    Event("reply sent" + note + ": " + Quoted(reply));
    return true;
  }

  // What still waits on the service socket at the stop is counted, never served.
  void CountUnread() {
    int unread = 0;
    std::string datagram;
    net::Address from;
    while (net::WaitReadable(udp, 0) == net::Wait::Ready && net::ReceiveFrom(udp, &datagram, &from))
      ++unread;
    if (unread == 0) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      datagrams += unread;
    }
    Event(std::to_string(unread) + " datagrams left unread at the stop");
  }

  SessionContext Context() {
    return {[this](const std::string& line) { Event(line); }, [this] { return stop.load(); }};
  }

  std::string Nonce() {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    // Each digit takes the low four bits of one random number, which gives 32 hex digits, the
    // length ParseAuthAnswer asks of the cnonce too.
    for (int i = 0; i < 32; ++i)
      text += kHex[random() & 15];
    return text;
  }

  // What comes after the answer to an invitation.
  enum class Next { Idle, Connect, AwaitPassword };

  // The password's MD5 in lower-case hex; empty when the device has no password.
  std::string PasswordMd5() const {
    // A given MD5 wins over a plain password. It is lowered because it goes as text into the next
    // hash, where "AB" and "ab" give different responses.
    if (!options.password_md5.empty()) {
      std::string hex = options.password_md5;
      for (char& c : hex)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
      return hex;
    }
    return options.password.empty() ? std::string() : Md5Hex(options.password);
  }

  // The answer to an invitation the device takes; false when it stays silent.
  bool ReplyFor(const SimSession& s, std::string* reply, Next* next) {
    *next = Next::Idle;
    // Custom and None are settled before the size is looked at, so a scripted answer goes out even
    // for a size the device would refuse.
    switch (options.reply) {
      case SimOptions::Reply::Custom:
        *reply = options.reply_text;
        // A scripted answer that the tool takes as "OK" leads on to the data connection.
        if (Trim(options.reply_text) == "OK") *next = Next::Connect;
        return true;
      case SimOptions::Reply::None:
        return false;
      default:
        break;
    }
    // Size errors come before the password, so a bad size gets its error without a challenge. The
    // scripted Auth reply leaves next at Idle: the challenge is sent, but no answer to it is
    // awaited.
    if (s.size == 0) {
      *reply = "ERR: ERROR[5]: Bad Size Given";
    } else if (s.size < 0 || (s.command == kFilesystemCommand && s.size > options.fs_size)) {
      *reply = "ERR: ERROR[4]: Not Enough Space";  // devices read the size as unsigned
    } else if (options.reply == SimOptions::Reply::Auth) {
      *reply = "AUTH " + Nonce();
    } else if (options.reply == SimOptions::Reply::Err) {
      *reply = "ERR: " + (options.reply_text.empty() ? std::string("ERROR[4]: Not Enough Space")
                                                     : options.reply_text);
    } else if (!PasswordMd5().empty()) {
      *reply = "AUTH " + Nonce();
      *next = Next::AwaitPassword;
    } else {
      *reply = "OK";
      *next = Next::Connect;
    }
    return true;
  }

  // The tool's answer to "AUTH <nonce>" from the endpoint the invitation came from; true when
  // it holds the right response and the device said "OK".
  bool CheckPassword(SimSession& s, const std::string& nonce, const net::Address& tool) {
    const auto start = std::chrono::steady_clock::now();
    std::string datagram;
    for (;;) {
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
      if (stop) return false;
      if (waited >= kAuthWaitMs) {
        Event("no answer to AUTH within " + std::to_string(kAuthWaitMs) + " ms");
        return false;
      }
      const net::Wait w = net::WaitReadable(udp, kSliceMs);
      if (w == net::Wait::Timeout) continue;
      if (w == net::Wait::Failed) {
        Event("service socket failed: " + net::LastErrorText());
        return false;
      }
      net::Address from;
      if (!Take(&datagram, &from)) continue;
      if (net::EndpointText(from) != net::EndpointText(tool)) {
        // A sender must answer from the socket that sent the invitation.
        Event("datagram from " + net::EndpointText(from) + " ignored while waiting for " +
              net::EndpointText(tool) + ": " + Quoted(datagram));
        continue;
      }
      if (dropped_answers >= options.drop_auth_answers) break;
      ++dropped_answers;
      Event("answer to AUTH dropped (scripted): " + Quoted(datagram));
    }
    s.auth_answer = datagram;
    Event("answer to AUTH: " + Quoted(datagram));
    std::string why;
    const auto answer = ParseAuthAnswer(datagram, &why);
    if (!answer) {
      Event("answer ignored: " + why);
      return false;
    }
    if (options.auth_no_answer) {
      Event("no answer to the answer (scripted)");
      return false;
    }
    const bool right = !options.auth_always_fail &&
                       answer->response == AuthResponse(PasswordMd5(), nonce, answer->cnonce);
    if (options.auth_always_fail) Event("refusing every answer (scripted)");
    s.auth_reply = right ? "OK" : "Authentication Failed";
    return SendOrLose(udp, s.auth_reply, tool) && right;
  }

  void SendReply(SimSession& s, const std::string& reply, const net::Address& to) {
    net::Socket other;
    const net::Socket* from = &udp;
    std::string note;
    if (options.reply_from_other_port) {
      net::Address local;
      std::string error;
      if (net::MakeAddress(options.bind_address, 0, &local)) other = net::UdpBind(local, &error);
      net::Address bound;
      if (!other.Valid() || !net::LocalAddress(other, &bound)) {
        Event("reply not sent: no second port: " + error);
        return;
      }
      from = &other;
      note = " from port " + std::to_string(net::AddressPort(bound));
    }
    if (SendOrLose(*from, reply, to, note)) s.reply = reply;
  }

  void SaveImage(const SimSession& s) {
    std::ofstream out(options.save_to, std::ios::binary | std::ios::trunc);
    out.write(s.received.data(), static_cast<std::streamsize>(s.received.size()));
    // Closed before the state is tested, because buffered bytes may fail to be written only at
    // this point.
    out.close();
    Event(out ? "saved " + std::to_string(s.received.size()) + " bytes to " + options.save_to
              : "cannot write " + options.save_to);
  }

  // One datagram; true when it was an invitation the device took.
  bool Serve(const std::string& datagram, const net::Address& from) {
    SimSession s;
    s.invitation = datagram;
    s.peer = net::AddressText(from);
    Event("invitation from " + net::EndpointText(from) + ": " + Quoted(datagram));

    std::string why;
    const auto invitation = ParseInvitation(datagram, &why);
    if (!invitation) {
      // Ignored invitations are recorded too and therefore count in WaitSessions.
      s.ignored = true;
      Event("invitation ignored: " + why);
      Record(std::move(s));
      return false;
    }
    s.command = invitation->command;
    s.tcp_port = invitation->port;
    s.size = invitation->size;
    s.md5 = invitation->md5;

    std::string reply;
    Next next = Next::Idle;
    if (ReplyFor(s, &reply, &next))
      SendReply(s, reply, from);
    else
      Event("no reply (scripted)");
    // substr(5) cuts off "AUTH " and leaves the nonce. The wait is skipped when the challenge
    // could not be sent.
    if (next == Next::AwaitPassword && !s.reply.empty())
      next = CheckPassword(s, reply.substr(5), from) ? Next::Connect : Next::Idle;
    const bool go_on = next == Next::Connect;

    if (go_on && options.connect == SimOptions::Connect::Never) {
      Event("not connecting (scripted)");
    } else if (go_on) {
      RunDataConnection(options, from, s, Context());
      if (s.connected && !options.save_to.empty()) SaveImage(s);
    }
    // Connected without a verdict means the transfer broke off. It is worked out before the
    // session is moved away.
    const bool lost = s.connected && s.verdict.empty();
    // Recorded before the pause, so a waiting caller gets the session without the extra second.
    Record(std::move(s));
    if (lost && !options.zero_delay) Pause(Context(), kRecoverPauseMs);
    // True even when the device refused the size or the password: the invitation itself was taken,
    // and with options.once that ends the service.
    return true;
  }

  void Run() {
    try {
      while (!stop) {
        const net::Wait w = net::WaitReadable(udp, kSliceMs);
        if (w == net::Wait::Timeout) continue;
        if (w == net::Wait::Failed) {
          Event("service socket failed: " + net::LastErrorText());
          break;
        }
        std::string datagram;
        net::Address from;
        if (!Take(&datagram, &from)) continue;
        if (Serve(datagram, from) && options.once) break;
      }
      CountUnread();
    } catch (const std::exception& e) {
      Event(std::string("device failed: ") + e.what());
    }
    udp.Close();
    Event("stopped serving");
    running = false;
    changed.notify_all();
  }
};

DeviceSim::DeviceSim(SimOptions options)
    : impl_(std::make_unique<Impl>(*this, std::move(options))) {}

// The thread has to be joined before Impl goes, since it works on Impl's members and a joinable
// std::thread ends the program when destroyed.
DeviceSim::~DeviceSim() {
  Stop();
}

// Binds in the caller's thread, so a bad address or a port in use is thrown here rather than
// reported as an event. Sessions and events of an earlier run are kept.
void DeviceSim::Start() {
  Impl& d = *impl_;
  Stop();  // a second Start serves anew
  net::Address local;
  if (!net::MakeAddress(d.options.bind_address, d.options.udp_port, &local))
    throw std::runtime_error("cannot bind UDP " + d.options.bind_address + ": not an address");
  std::string error;
  d.udp = net::UdpBind(local, &error);
  net::Address bound;
  if (!d.udp.Valid() || !net::LocalAddress(d.udp, &bound)) {
    d.udp.Close();
    throw std::runtime_error("cannot bind UDP " + net::EndpointText(local) + ": " + error);
  }
  // Read back from the socket, because a configured port of 0 is replaced by the system's choice.
  d.port = net::AddressPort(bound);
  // Both flags are set before the thread exists: a leftover stop would end Run at once, and a late
  // running = true could overwrite the false that Run sets at its end.
  d.stop = false;
  d.running = true;
  d.Event("listening for invitations on " + net::EndpointText(bound));
  d.thread = std::thread([&d] { d.Run(); });
  // Comes after the bind, as the announced identity carries the port.
  d.responder.Start(d.Identity(), d.options.bind_address);
}

// Can be called repeatedly, and Start and the destructor do so. The join waits until the service
// notices the flag, and only then is the socket closed, so it is not pulled away from a thread
// using it.
void DeviceSim::Stop() {
  Impl& d = *impl_;
  d.responder.Stop();
  d.stop = true;
  if (d.thread.joinable()) d.thread.join();
  d.udp.Close();
  d.running = false;
}

// The port of the last successful Start, kept after Stop; 0 before the first.
int DeviceSim::UdpPort() const {
  return impl_->port;
}

bool DeviceSim::Running() const {
  return impl_->running;
}

// Counts sessions since construction, not since the call: with two recorded, waiting for 2 returns
// at once and waiting for 3 needs one more. False means the time ran out.
bool DeviceSim::WaitSessions(std::size_t n, int timeout_ms) {
  Impl& d = *impl_;
  std::unique_lock<std::mutex> lock(d.mutex);
  return d.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                            [&] { return d.sessions.size() >= n; });
}

// Returns a copy made under the lock, so the caller can go through it while the service adds more.
std::vector<SimSession> DeviceSim::Sessions() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->sessions;
}

int DeviceSim::Datagrams() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->datagrams;
}

std::vector<std::string> DeviceSim::Events() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->events;
}

}  // namespace zelkora::sim
