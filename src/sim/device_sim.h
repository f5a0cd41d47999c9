#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelkora::sim {

// How the simulated device behaves. The defaults are those of a device in the field.
struct SimOptions {
  std::string bind_address = "127.0.0.1";  // UDP service address
  int udp_port = 8266;                     // 0: let the system choose (tests)
  bool once = false;                       // serve one invitation, then stop
  // Its host name, answered for over multicast DNS on the loopback interface of bind_address.
  std::string name = "esp8266-sim";

  // Answer to the invitation.
  enum class Reply { Ok, Auth, Err, None, Custom };
  Reply reply = Reply::Ok;
  std::string reply_text;  // Custom: sent as it is; Err: the reason after "ERR: "
  bool reply_from_other_port = false;

  // The data connection.
  enum class Connect { Normal, Never, ConnectAndClose };
  Connect connect = Connect::Normal;
  std::string connect_from;  // local address for the TCP connection; empty: any
  int connect_delay_ms = 100;
  std::int64_t close_after = -1;  // close after this many image bytes
  std::int64_t reset_after = -1;  // reset after this many image bytes
  bool no_acks = false;
  std::string ack_text;  // sent instead of the count after each read, when not empty
  int ack_every = 1;     // acknowledge every n-th read only, counts summed (glued acks)
  int ack_delay_ms = 0;
  std::string
      final_text;  // sent instead of the verdict at the end, when not empty (a foreign word)
  // How the data connection ends after the last image byte.
  enum class Ending {
    Verdict,   // ~1 s, "OK", ~1 s, close; or the "ERROR[n]: ..." line at once, then close
    Silent,    // the last count, ~1 s, then closes without a word
    HoldOpen,  // the last count, then nothing; open until the tool closes it or the stop
    Reset,     // resets the connection right after the last count
  };
  Ending ending = Ending::Verdict;
  // Counts, the verdict and abort_text go out one byte at a time, each byte this long after the
  // one before (the first this long after the read it answers); 0: all at once. Holds also
  // with zero_delay.
  int trickle_ms = 0;
  bool never_read = false;  // connects, then never reads a byte; ends when the tool goes
  std::string abort_text;   // sent just before the close or reset of close_after/reset_after

  // Password exchange: a device with a password answers "AUTH <nonce>" to the invitation and
  // checks the tool's "200 <cnonce> <response>" answer.
  std::string password;           // the password; empty: none, unless password_md5 is given
  std::string password_md5;       // the password's MD5 as 32 hex digits; wins over password
  bool auth_no_answer = false;    // never answers the tool's answer datagram
  bool auth_always_fail = false;  // "Authentication Failed" to every well-formed answer
  // A lossy link: datagrams that never reach the device, and its "OK" that never reaches the
  // tool (the device connects back all the same).
  int drop_datagrams = 0;     // the first N datagrams it receives are ignored, of every kind
  int drop_auth_answers = 0;  // the first N answers to AUTH are ignored
  bool lose_ok = false;       // its "OK" datagrams are not sent
  // Command 100 writes the filesystem area, of this size; a larger image is refused.
  std::int64_t fs_size = 1024 * 1024;
  // A board's flash: per 4 KiB sector an erase and a write, while the connection is not read.
  // Holds also with zero_delay.
  int erase_ms = 0;
  int write_us_per_kib = 0;
  // Gzip images (1F 8B) are taken, or refused as older firmware does: after the first piece,
  // or at the end.
  enum class NoGzip { Takes, First, End };
  NoGzip no_gzip = NoGzip::Takes;
  bool zero_delay = false;     // no pauses of the device's own (benchmarks)
  int idle_timeout_ms = 1000;  // gives up when nothing arrives for this long
  std::string save_to;         // file that receives the image bytes of each session
};

// What one invitation led to.
struct SimSession {
  std::string invitation;  // the datagram as received
  std::string peer;        // address the invitation came from
  int tcp_port = 0;        // port named in the invitation
  std::int64_t size = 0;   // size named in the invitation
  std::string md5;         // digest text named in the invitation
  std::string received;    // image bytes that arrived
  bool connected = false;
  std::string verdict;      // "OK", the "ERROR[n]: ..." line, or empty when it gave up
  bool ignored = false;     // not an invitation the device takes: no answer, nothing else
  std::string reply;        // the datagram answered, empty when none was sent
  int command = 0;          // 0 firmware, 100 filesystem
  std::string auth_answer;  // the tool's answer to "AUTH <nonce>", as received
  std::string auth_reply;   // "OK" or "Authentication Failed"; empty when none was sent
};

// The device's update service on loopback, run on a thread of its own.
class DeviceSim {
 public:
  explicit DeviceSim(SimOptions options);
  ~DeviceSim();  // stops and closes everything
  DeviceSim(const DeviceSim&) = delete;
  DeviceSim& operator=(const DeviceSim&) = delete;

  // Binds the UDP service and starts serving; throws std::runtime_error when it cannot bind.
  void Start();
  void Stop();
  // The UDP port actually bound.
  int UdpPort() const;

  // Waits until n sessions have ended; false on time-out.
  bool WaitSessions(std::size_t n, int timeout_ms);
  std::vector<SimSession> Sessions() const;
  // Datagrams that reached the service socket: the ignored ones, and those still waiting at
  // the stop, included.
  int Datagrams() const;
  // One line per event, as the program prints them.
  std::vector<std::string> Events() const;
  // Also called with each event line (the program prints them), on the device's thread. Set it
  // before Start().
  std::function<void(const std::string&)> OnEvent;

  // False once the device has stopped serving (after `once`, or Stop()).
  bool Running() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelkora::sim
