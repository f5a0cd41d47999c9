#include "flash/flash_run.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "flash/device_password.h"
#include "flash/exceptions.h"
#include "flash/image_check.h"
#include "flash/image_file.h"
#include "flash/password_exchange.h"
#include "flash/trim.h"

namespace zelkora {

namespace {

constexpr int kPieceSize = 1460;
constexpr int kAckSize = 4;
constexpr int kFinalSize = 32;
constexpr int kLingerMs = 10;  // applied in whole seconds: 0
constexpr int kMulticastTtl = 2;
constexpr std::int32_t kTimedOut = 10060;
constexpr int kFirmwareCommand = 0;
constexpr int kFilesystemCommand = 100;

// Percentage of the image handed over, rounded half to even.
int ProgressValue(std::int64_t total, std::int64_t size) {
  if (size <= 0) return 100;
  const double product = static_cast<double>(total) / static_cast<double>(size) * 100.0;
  double whole = std::floor(product);
  const double fraction = product - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  if (whole < 0.0) return 0;
  if (whole > 100.0) return 100;
  return static_cast<int>(whole);
}

[[noreturn]] void SilentAbort() {
  throw EAbort();
}

}  // namespace

TFlashRun::TFlashRun(IFlashHost& host, TFlashTimings timings, TLocalPortSource ports)
    : host_(host), timings_(timings), ports_(std::move(ports)), log_(host) {}

TFlashRun::~TFlashRun() = default;

void TFlashRun::CheckSockError(TBlockSocket& sock) {
  if (sock.LastErrorCode() == 0) return;
  Log("ERROR: " + sock.LastErrorText());
  SilentAbort();
}

void TFlashRun::StatusLine(std::string_view prefix, THookSocketReason reason,
                           std::string_view value) {
  status_line_.clear();
  status_line_.append(prefix).append(ReasonName(reason)).append(":: ").append(value);
  LogVerbose(status_line_);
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

std::int64_t TFlashRun::ChooseLocalPort() {
  std::int64_t port = 0;
  if (!host_.InputChecked(FlashCheck::RandomLocalPort)) {
    port = PortTextToInt(host_.InputText(FlashInput::LocalPortText));
  }
  if (port == 0) {
    port = ports_();
    host_.SetLocalPortText(std::to_string(port));
  }
  return port;
}

void TFlashRun::AcceptDevice(TTCPBlockSocket& sockLsnr, TTCPBlockSocket& sockEsp,
                             const std::string& device, std::int64_t local_port) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timings_.accept_wait);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !sockLsnr.WaitForConnection(static_cast<int>(left))) break;
    const TSocketHandle handle = sockLsnr.Accept();
    if (handle == kInvalidSocket) break;
    // The image may carry network credentials: only the invited device gets it.
    const std::string peer = TTCPBlockSocket::PeerAddressOf(handle);
    if (!device.empty() && peer == device) {
      sockEsp.Adopt(handle);
      return;
    }
    TTCPBlockSocket::CloseHandle(handle);
    LogVerbose("Lsnr: connection from " + (peer.empty() ? std::string("?") : peer) +
               " closed: not the device");
  }
  Log("No device connection on local port " + std::to_string(local_port) +
      " (is a firewall blocking it?)");
  SilentAbort();
}

void TFlashRun::Execute() {
  const std::string image_name = Trim(host_.InputText(FlashInput::ImageFile));
  if (!ImageExists(image_name)) {
    Log("File does not exist");
    SilentAbort();
  }
  const TDigest digest = ImageDigest(image_name);
  Log("**** Flash ESP with [" + image_name + "]");
  const int command =
      host_.InputChecked(FlashCheck::FilesystemImage) ? kFilesystemCommand : kFirmwareCommand;
  // A device finds out only after the whole transfer; say so before anything is sent.
  if (command == kFirmwareCommand) {
    const std::string problem = FirmwareImageProblem(image_name);
    if (!problem.empty()) {
      Log(problem);
      SilentAbort();
    }
  }

  ImageStream image(image_name);

  // Declared in creation order, so that leaving this scope frees them in reverse and then
  // releases the image, on every way out.
  TTCPBlockSocket sockLsnr;
  TUDPBlockSocket sockUdp;
  TTCPBlockSocket sockEsp;

  sockLsnr.OnStatus = [this](TBlockSocket* s, THookSocketReason r, std::string_view v) {
    OnLsnrStatus(s, r, v);
  };
  sockLsnr.CreateSocket();
  sockLsnr.SetLinger(true, kLingerMs);

  const std::int64_t local_port = ChooseLocalPort();
  sockLsnr.Bind("0.0.0.0", std::to_string(local_port));
  sockLsnr.Listen();
  CheckSockError(sockLsnr);

  const std::int64_t image_size = image.Size();
  if (image_size > std::numeric_limits<std::int32_t>::max()) {
    Log("File too large");
    SilentAbort();
  }

  const std::string digest_text = DigestText(digest);
  const std::string invitation = std::to_string(command) + " " + std::to_string(local_port) + " " +
                                 std::to_string(image_size) + " " + digest_text + "\r\n";

  sockUdp.OnStatus = [this](TBlockSocket* s, THookSocketReason r, std::string_view v) {
    OnUdpStatus(s, r, v);
  };
  sockUdp.SetMulticastTTL(kMulticastTtl);
  const std::string device_port = Trim(host_.InputText(FlashInput::DevicePort));
  const std::string device_address = Trim(host_.InputText(FlashInput::DeviceAddress));
  sockUdp.Connect(device_address, device_port);
  CheckSockError(sockUdp);

  Log("Send invitation to ESP @ " + Trim(host_.InputText(FlashInput::DeviceAddress)) +
      " with MD5[" + DigestText(digest) + "]");
  sockUdp.SendString(invitation);
  CheckSockError(sockUdp);

  std::string reply = Trim(sockUdp.RecvPacket(timings_.reply_wait));
  LogVerbose("RET=" + reply);
  if (const auto nonce = AuthNonce(reply)) {
    reply =
        AnswerPasswordChallenge(*this, host_, sockUdp, *nonce, device_address, timings_.reply_wait);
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
    Log("Invalid device response: " + reply);
    SilentAbort();
  }

  Log("Wait for device data channel");
  sockLsnr.SetTimeout(timings_.socket_timeout);
  sockEsp.OnStatus = [this](TBlockSocket* s, THookSocketReason r, std::string_view v) {
    OnEspStatus(s, r, v);
  };
  AcceptDevice(sockLsnr, sockEsp, sockUdp.GetRemoteSinIP(), local_port);
  Log("Sending data...");

  std::int64_t total = 0;
  host_.SetProgressPosition(0);
  host_.SetProgressMax(100);

  char piece[kPieceSize];
  // What the device said after the last piece so far handed over: its final word starts here.
  std::string last_ack;
  std::string partial;
  last_ack.reserve(64);
  partial.reserve(64);
  std::int32_t lost_code = 0;
  std::string lost_text;
  for (;;) {
    const int piece_length = image.Read(piece, kPieceSize);
    if (piece_length > 0) {
      // The device went away while image bytes remain: the update did not happen.
      if (lost_code != 0) {
        Log("ERROR: " + lost_text);
        SilentAbort();
      }
      total += piece_length;
      sockEsp.SetTimeout(timings_.socket_timeout);
      sockEsp.SendBuffer(piece, piece_length);
      CheckSockError(sockEsp);
      host_.SetProgressPosition(ProgressValue(total, image_size));
      last_ack = sockEsp.RecvBufferStr(kAckSize, timings_.ack_wait, &partial);
      if (last_ack.empty()) last_ack = partial;
      const std::int32_t code = sockEsp.LastErrorCode();
      if (code != 0 && code != kTimedOut) {
        lost_code = code;
        lost_text = sockEsp.LastErrorText();
      }
    }
    if (piece_length < kPieceSize) break;
  }

  host_.SetProgressPosition(100);

  const std::string response = sockEsp.RecvBufferStr(kFinalSize, timings_.final_wait, &partial);
  const std::string shown = Trim(response);
  if (!shown.empty()) Log("*:" + shown);

  std::string final_word = last_ack;
  final_word += response.empty() ? partial : response;
  final_word += sockEsp.HeldInput();
  const auto error_at = final_word.find("ERROR");
  if (error_at != std::string::npos) {
    Log("Update failed: " + Trim(std::string_view(final_word).substr(error_at)));
    SilentAbort();
  }

  sockEsp.CloseSocket();
  sockUdp.CloseSocket();
  sockLsnr.CloseSocket();

  Log("***************************");
  Log("*** successfull updated ***");
  Log("*** device will reboot  ***");
  Log("***************************");
}

}  // namespace zelkora
