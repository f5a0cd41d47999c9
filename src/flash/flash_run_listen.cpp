// The flash run's listener: the local port, the listen, and the device's connection back.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "flash/exceptions.h"
#include "flash/flash_run.h"
#include "flash/local_port.h"

namespace zelkora {
namespace {

constexpr int kLingerMs = 10;  // applied in whole seconds: 0
// Two programs started together draw the same ports; a few more draws get past any of them.
constexpr int kPortDraws = 20;

// "::ffff:a.b.c.d" names the IPv4 host a.b.c.d.
std::string_view Unmapped(std::string_view address) {
  constexpr std::string_view kMapped = "::ffff:";
  if (address.size() <= kMapped.size()) return address;
  for (std::size_t i = 0; i < kMapped.size(); ++i) {
    const char c = address[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kMapped[i]) {
      return address;
    }
  }
  const std::string_view rest = address.substr(kMapped.size());
  return rest.find('.') != std::string_view::npos ? rest : address;
}

[[noreturn]] void SilentAbort() {
  throw EAbort();
}

}  // namespace

std::int64_t TFlashRun::DrawLocalPort() {
  const std::int64_t port = ports_();
  events_.LocalPortChosen(std::to_string(port));
  return port;
}

std::int64_t TFlashRun::ListenOnLocalPort(TTCPBlockSocket& sockLsnr) {
  std::int64_t port = 0;
  if (!request_.random_local_port) {
    port = PortTextToInt(request_.local_port_text);
  }
  port_drawn_ = port == 0;
  if (port_drawn_) port = DrawLocalPort();
  return ListenDrawingAgain(sockLsnr, "0.0.0.0", port);
}

std::int64_t TFlashRun::ListenDrawingAgain(TTCPBlockSocket& sockLsnr, const std::string& address,
                                           std::int64_t port) {
  for (int draw = 1;; ++draw) {
    const std::int32_t bind_code = BindAndListen(sockLsnr, address, port);
    const std::int32_t code = sockLsnr.LastErrorCode();
    if (code == 0) return port;
    // In use at the bind, or at the listen when another program bound it at the same moment.
    const bool in_use =
        bind_code == kSocketAddressInUse || (bind_code == 0 && code == kSocketAddressInUse);
    if (!port_drawn_ || !in_use || draw == kPortDraws) ListenFailed(sockLsnr, port);
    sockLsnr.CloseSocket();
    PrepareListener(sockLsnr);
    port = DrawLocalPort();
  }
}

void TFlashRun::PrepareListener(TTCPBlockSocket& sockLsnr) {
  sockLsnr.CreateSocket();
  sockLsnr.SetLinger(true, kLingerMs);
}

std::int32_t TFlashRun::BindAndListen(TTCPBlockSocket& sockLsnr, const std::string& address,
                                      std::int64_t local_port) {
  sockLsnr.Bind(address, std::to_string(local_port));
  const std::int32_t bind_code = sockLsnr.LastErrorCode();
  bind_failure_ = sockLsnr.LastErrorText();
  sockLsnr.Listen();
  return bind_code;
}

void TFlashRun::ListenFailed(TTCPBlockSocket& sockLsnr, std::int64_t local_port) {
  std::string line = "ERROR: " + sockLsnr.LastErrorText();
  // The listen fails for want of a bind; what the user can act on is why the bind failed.
  if (!bind_failure_.empty()) {
    line += " (local port " + std::to_string(local_port) + ": " + bind_failure_ + ")";
  }
  Log(line);
  SilentAbort();
}

std::int64_t TFlashRun::ListenForIPv6Device(TTCPBlockSocket& sockLsnr,
                                            const TUDPBlockSocket& sockUdp,
                                            std::int64_t local_port) {
  if (sockUdp.GetRemoteSinIP().find(':') == std::string::npos) return local_port;
  sockLsnr.CloseSocket();
  PrepareListener(sockLsnr);
  return ListenDrawingAgain(sockLsnr, "::", local_port);
}

TFlashRun::Arrival TFlashRun::TakeConnection(TTCPBlockSocket& sockLsnr, TTCPBlockSocket& sockEsp,
                                             const std::string& device) {
  const TSocketHandle handle = sockLsnr.Accept();
  if (handle == kInvalidSocket) return Arrival::None;
  // The image may carry network credentials: only the invited device gets it.
  const std::string peer = TTCPBlockSocket::PeerAddressOf(handle);
  if (!device.empty() && Unmapped(peer) == Unmapped(device)) {
    sockEsp.Adopt(handle);
    return Arrival::Device;
  }
  TTCPBlockSocket::CloseHandle(handle);
  LogVerbose("Lsnr: connection from " + (peer.empty() ? std::string("?") : peer) +
             " closed: not the device");
  return Arrival::Stranger;
}

bool TFlashRun::TakeWaitingDevice(TTCPBlockSocket& sockLsnr, TTCPBlockSocket& sockEsp,
                                  const std::string& device) {
  while (sockLsnr.WaitForConnection(0)) {
    const Arrival arrival = TakeConnection(sockLsnr, sockEsp, device);
    if (arrival == Arrival::Device) return true;
    if (arrival == Arrival::None) return false;  // looked at again in the next slice
  }
  return false;
}

void TFlashRun::AcceptDevice(TTCPBlockSocket& sockLsnr, TTCPBlockSocket& sockEsp,
                             const std::string& device, std::int64_t local_port) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timings_.accept_wait);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !sockLsnr.WaitForConnection(static_cast<int>(left))) break;
    const Arrival arrival = TakeConnection(sockLsnr, sockEsp, device);
    if (arrival == Arrival::Device) return;
    if (arrival == Arrival::None) break;
  }
  CheckCancel();  // the wait ended by a cancel is not a device that never came
  failure_ = TFlashFailure::NoDeviceConnection;
  Log("No device connection on local port " + std::to_string(local_port) +
      " (is a firewall blocking it?)");
  SilentAbort();
}

}  // namespace zelkora
