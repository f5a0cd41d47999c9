#include "flash/answer_wait.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "flash/device_text.h"
#include "flash/flash_run.h"
#include "flash/trim.h"

namespace zelkora {
namespace {

// When the datagram goes again, in tenths of the wait after the first send.
constexpr std::array<std::int64_t, 3> kResendTenths = {1, 3, 6};
// Longest the wait looks at the datagram socket alone before it looks at the listener again;
// a device connects back about 100 ms after its "OK".
constexpr std::int64_t kListenerLookMs = 25;

}  // namespace

TAnswerWait::TAnswerWait(TFlashRun& run, TUDPBlockSocket& sockUdp, int wait_ms,
                         std::function<bool()> device_connected)
    : run_(run),
      sock_(sockUdp),
      wait_ms_(wait_ms),
      device_connected_(std::move(device_connected)) {}

void TAnswerWait::Send(std::string datagram) {
  datagram_ = std::move(datagram);
  sent_at_ = Clock::now();
  sends_ = 1;
  sock_.SendString(datagram_);
}

std::optional<std::string> TAnswerWait::Await(std::string_view what) {
  const std::int64_t wait = wait_ms_;
  std::size_t resent = 0;
  auto resend_at = [&] { return wait * kResendTenths[resent] / 10; };
  for (;;) {
    const std::int64_t waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent_at_).count();
    // The resends that are due go before the wait may end: a device that never answers got
    // them all.
    while (resent < kResendTenths.size() && waited >= resend_at()) {
      run_.LogVerbose(std::string(what) + " sent again");
      sock_.SendString(datagram_);
      ++sends_;
      ++resent;
      run_.CheckSockError(sock_);
    }
    if (waited >= wait) {
      run_.LogVerbose("RET=");
      return std::nullopt;
    }
    const std::int64_t until = resent < kResendTenths.size() ? resend_at() : wait;
    const std::int64_t slice = std::clamp<std::int64_t>(until - waited, 1, kListenerLookMs);
    const std::string packet = sock_.LookForPacket(static_cast<int>(slice));
    run_.CheckCancel();
    // A receive error (a refusal from the device's host) is no answer: the resends go on.
    if (sock_.LastErrorCode() == 0) {
      std::string answer = Trim(packet);
      run_.LogVerbose("RET=" + DeviceText(answer));
      return answer;
    }
    if (device_connected_()) {
      device_connected_now_ = true;
      run_.LogVerbose("Lsnr: the device connected before its answer came: taken as its OK");
      return std::string("OK");
    }
  }
}

}  // namespace zelkora
