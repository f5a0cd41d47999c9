#include "cli/cli_events.h"

#include <utility>

#include "cli/announced_port.h"
#include "net/socket_error_text.h"

namespace zelkora::cli {

namespace {

// "hh:nn:ss zzz " before every message.
constexpr std::size_t kStampSize = 13;

// The run's trace (--verbose): its sockets' events, the device's raw replies and what multicast
// DNS said of a ".local" name before the run. Sockets close after the line that ended the run,
// so a trace line never says why it ended.
bool IsTrace(std::string_view message) {
  for (const std::string_view prefix : {"Lsnr: ", "Udp: ", "Esp: ", "RET=", "mDNS: "}) {
    if (message.starts_with(prefix)) return true;
  }
  return false;
}

// The run's line when its device's name did not resolve: "ERROR: " and the resolver's text.
bool IsResolutionFailure(std::string_view message) {
  constexpr std::string_view kError = "ERROR: ";
  if (!message.starts_with(kError)) return false;
  message.remove_prefix(kError.size());
  // Host not found, Non authoritative - host not found, Non recoverable error, Valid name...
  for (std::int32_t code = 11001; code <= 11004; ++code) {
    if (message == SocketErrorText(code)) return true;
  }
  return false;
}

// Holds the shared lock, when there is one.
class MaybeLocked {
 public:
  explicit MaybeLocked(std::mutex* mutex) : mutex_(mutex) {
    if (mutex_ != nullptr) mutex_->lock();
  }
  ~MaybeLocked() {
    if (mutex_ != nullptr) mutex_->unlock();
  }
  MaybeLocked(const MaybeLocked&) = delete;
  MaybeLocked& operator=(const MaybeLocked&) = delete;

 private:
  std::mutex* mutex_;
};

}  // namespace

CliEvents::CliEvents(ITextSink& log, ProgressBar* bar, PasswordSource* passwords,
                     std::string prefix, std::mutex* shared)
    : log_(log), bar_(bar), passwords_(passwords), prefix_(std::move(prefix)), shared_(shared) {}

void CliEvents::LogLine(std::string_view line) {
  const std::string_view message = line.size() >= kStampSize ? line.substr(kStampSize) : line;
  const bool unresolved = !unresolved_note_.empty() && IsResolutionFailure(message);
  if (!IsTrace(message)) {
    last_message_.assign(message);
    if (unresolved) last_message_.append(unresolved_note_);
  }
  line_.assign(prefix_);
  line_.append(line);
  if (unresolved) line_.append(unresolved_note_);
  line_.push_back('\n');
  const MaybeLocked lock(shared_);
  if (bar_ != nullptr) bar_->MakeRoomForLine();
  log_.Write(line_);
}

void CliEvents::NoBoardAnsweredFor(const std::string& name) {
  unresolved_note_ = NoBoardAnswered(name);
}

void CliEvents::Progress(int position, int max) {
  if (bar_ == nullptr) return;
  bar_->SetMax(max);
  bar_->SetPosition(position);
}

void CliEvents::LocalPortChosen(const std::string&) {}

std::optional<std::string> CliEvents::PasswordWanted(std::string_view device_address) {
  if (passwords_ == nullptr) return std::nullopt;
  // Held until the answer is in, so that other runs' log lines cannot break into the prompt.
  const MaybeLocked lock(shared_);
  // A prompt may go to the bar's line.
  if (bar_ != nullptr) bar_->MakeRoomForLine();
  return passwords_->Ask(device_address);
}

}  // namespace zelkora::cli
