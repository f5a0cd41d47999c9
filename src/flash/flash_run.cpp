#include "flash/flash_run.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "flash/answer_wait.h"
#include "flash/device_password.h"
#include "flash/device_text.h"
#include "flash/exceptions.h"
#include "flash/image_check.h"
#include "flash/image_file.h"
#include "flash/password_exchange.h"
#include "flash/trim.h"

namespace zelkora {

namespace {

constexpr int kMulticastTtl = 2;
// The command is the first number of the invitation. The firmware command also selects the
// firmware form of the image check and is the only one that can lead to compression.
constexpr int kFirmwareCommand = 0;
constexpr int kFilesystemCommand = 100;

[[noreturn]] void SilentAbort() {
  throw EAbort();
}

}  // namespace

TFlashRun::TFlashRun(const TFlashRequest& request, IFlashEvents& events, TFlashTimings timings,
                     TLocalPortSource ports, const TCancelToken* cancel)
    : request_(request),
      events_(events),
      timings_(timings),
      ports_(std::move(ports)),
      cancel_(cancel),
      shared_image_(request.shared_image.get()),
      log_(events, request.verbose) {}

TFlashRun::~TFlashRun() = default;

void TFlashRun::CheckSockError(TBlockSocket& sock) {
  if (sock.LastErrorCode() == 0) return;
  Log("ERROR: " + sock.LastErrorText());
  SilentAbort();
}

void TFlashRun::DeviceRefused(std::string error_line) {
  // Kept before the throw, so that DeviceError still gives the line after Execute has ended.
  device_error_ = std::move(error_line);
  Log("Update failed: " + device_error_);
  SilentAbort();
}

void TFlashRun::CheckCancel() {
  if (cancel_ == nullptr || !cancel_->Cancelled()) return;
  // A cancelled run and a failed one both leave as EAbort; this flag is what tells them apart
  // afterwards.
  cancelled_ = true;
  Log("Update cancelled: " + cancel_->Reason());
  SilentAbort();
}

void TFlashRun::StatusLine(std::string_view prefix, THookSocketReason reason,
                           std::string_view value) {
  if (!request_.verbose) return;  // a trace nobody sees costs nothing
  status_line_.clear();
  status_line_.append(prefix).append(ReasonName(reason)).append(":: ").append(value);
  Log(status_line_);
}

void TFlashRun::OnLsnrStatus(TBlockSocket*, THookSocketReason Reason, std::string_view Value) {
  StatusLine("Lsnr: ", Reason, Value);
}

void TFlashRun::OnUdpStatus(TBlockSocket*, THookSocketReason Reason, std::string_view Value) {
  StatusLine("Udp: ", Reason, Value);
}

void TFlashRun::OnEspStatus(TBlockSocket*, THookSocketReason Reason, std::string_view Value) {
  StatusLine("Esp: ", Reason, Value);
}

void TFlashRun::Execute() {
  // A shared image was found, checked and digested before the runs began.
  const std::string image_name =
      shared_image_ != nullptr ? shared_image_->Name() : Trim(request_.image_file);
  if (shared_image_ == nullptr && !ImageExists(image_name)) {
    Log("File does not exist");
    SilentAbort();
  }
  TDigest digest =
      shared_image_ != nullptr ? shared_image_->Digest() : ImageDigest(image_name, cancel_);
  CheckCancel();
  Log("**** Flash ESP with [" + EscapedText(image_name) + "]");
  const int command = request_.filesystem ? kFilesystemCommand : kFirmwareCommand;
  // A device finds out only after the whole transfer; say so before anything is sent.
  if (shared_image_ == nullptr) {
    const std::string problem = ImageProblem(image_name, command == kFirmwareCommand);
    if (!problem.empty()) {
      Log(problem);
      SilentAbort();
    }
  }

  std::optional<ImageStream> opened;
  if (shared_image_ != nullptr) {
    opened.emplace(*shared_image_);
  } else {
    opened.emplace(image_name);
  }
  ImageStream& image = *opened;

  // Declared in creation order, so that leaving this scope frees them in reverse and then
  // releases the image, on every way out.
  TTCPBlockSocket sockLsnr;
  TUDPBlockSocket sockUdp;
  TTCPBlockSocket sockEsp;
  // Every timed wait of the run ends as soon as the token is cancelled.
  const TSocketHandle wake = cancel_ != nullptr ? cancel_->WakeHandle() : kInvalidSocket;
  sockLsnr.SetWakeHandle(wake);
  sockUdp.SetWakeHandle(wake);
  sockEsp.SetWakeHandle(wake);

  sockLsnr.OnStatus = [this](TBlockSocket* s, THookSocketReason r, std::string_view v) {
    OnLsnrStatus(s, r, v);
  };
  PrepareListener(sockLsnr);
  std::int64_t local_port = ListenOnLocalPort(sockLsnr);
  local_port_ = local_port;

  std::int64_t image_size = image.Size();
  if (image_size > std::numeric_limits<std::int32_t>::max()) {
    Log("File too large");
    SilentAbort();
  }
  const std::unique_ptr<GzipImage> gzip =
      command == kFirmwareCommand ? CompressedImage(image, image_name, image_size, digest)
                                  : nullptr;

  const std::string digest_text = DigestText(digest);

  sockUdp.OnStatus = [this](TBlockSocket* s, THookSocketReason r, std::string_view v) {
    OnUdpStatus(s, r, v);
  };
  sockUdp.SetMulticastTTL(kMulticastTtl);
  const std::string device_port = Trim(request_.device_port);
  const std::string device_address = Trim(request_.device_address);
  sockUdp.Connect(device_address, device_port);
  CheckSockError(sockUdp);
  CheckCancel();  // a name lookup is not cut short; nothing is sent after it, though
  local_port = ListenForIPv6Device(sockLsnr, sockUdp, local_port);
  local_port_ = local_port;
  const std::string invitation = std::to_string(command) + " " + std::to_string(local_port) + " " +
                                 std::to_string(image_size) + " " + digest_text + "\r\n";

  // While the device has not answered, its connection back may already stand for its "OK".
  const std::string device = sockUdp.GetRemoteSinIP();
  sockLsnr.SetTimeout(timings_.socket_timeout);
  TAnswerWait answers(*this, sockUdp, timings_.reply_wait,
                      [&] { return TakeWaitingDevice(sockLsnr, sockEsp, device); });
  Log("Send invitation to ESP @ " + EscapedText(Trim(request_.device_address)) + " with MD5[" +
      DigestText(digest) + "]");
  answers.Send(invitation);
  // A port that names no service shows only at the send; the error alone does not say so.
  if (sockUdp.LastErrorCode() == kSocketInvalidArgument) {
    Log("ERROR: " + sockUdp.LastErrorText() + " (device port \"" + EscapedText(device_port) +
        "\")");
    SilentAbort();
  }
  CheckSockError(sockUdp);

  const std::optional<std::string> answer = answers.Await("Invitation");
  if (!answer) {
    Log("No device response (invitation sent " + std::to_string(answers.Sends()) + " times)");
    SilentAbort();
  }
  std::string reply = *answer;
  if (const auto nonce = AuthNonce(reply)) {
    reply = AnswerPasswordChallenge(*this, events_, answers, *nonce, device_address);
  }
  if (reply == "AUTH") {
    Log("Auth not supported");
    SilentAbort();
  }
  if (reply.empty()) {
    Log("No device response");
    SilentAbort();
  }
  if (reply != "OK") {
    Log("Invalid device response: " + DeviceText(reply));
    SilentAbort();
  }

  Log("Wait for device data channel");
  sockEsp.OnStatus = [this](TBlockSocket* s, THookSocketReason r, std::string_view v) {
    OnEspStatus(s, r, v);
  };
  if (!answers.DeviceConnected()) AcceptDevice(sockLsnr, sockEsp, device, local_port);
  CheckCancel();
  Log("Sending data...");

  events_.Progress(0, kProgressMax);
  ImageSource& source = gzip ? static_cast<ImageSource&>(*gzip) : image;
  std::string last_ack = request_.stream ? StreamImage(source, image_size, sockEsp)
                                         : SendImage(source, image_size, sockEsp);
  events_.Progress(kProgressMax, kProgressMax);
  ConfirmUpdate(sockEsp, std::move(last_ack));

  sockEsp.CloseSocket();
  sockUdp.CloseSocket();
  sockLsnr.CloseSocket();

  Log("***************************");
  Log("*** successfull updated ***");
  Log("*** device will reboot  ***");
  Log("***************************");
}

}  // namespace zelkora
