#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "flash/block_socket.h"
#include "flash/flash_events.h"
#include "flash/flash_log.h"
#include "flash/flash_outcome.h"
#include "flash/flash_request.h"
#include "flash/flash_timings.h"
#include "flash/gzip_image.h"
#include "flash/image_file.h"
#include "flash/image_source.h"
#include "flash/local_port_source.h"
#include "net/cancel_token.h"

namespace zelkora {

// One attempt of a flash run, behind RunFlash: from the request to the device and back, its
// lines and progress to the events. Execute returns after a completed update, throws EAbort
// after a failure it has logged, and lets every other exception pass after its clean-up. The
// request and the events outlive the run.
class TFlashRun {
 public:
  TFlashRun(const TFlashRequest& request, IFlashEvents& events, TFlashTimings timings,
            TLocalPortSource ports, const TCancelToken* cancel);
  TFlashRun(const TFlashRun&) = delete;
  TFlashRun& operator=(const TFlashRun&) = delete;
  ~TFlashRun();

  void Execute();

  // Whether the image went out gzipped by this run.
  bool SentCompressed() const { return sent_compressed_; }
  // The device's own error line when it refused the image ("ERROR[n]: ..."), else empty.
  const std::string& DeviceError() const { return device_error_; }

  void Log(std::string_view message) { log_.Log(message); }
  void LogVerbose(std::string_view message) { log_.LogVerbose(message); }
  // Logs the socket's error and aborts when its LastErrorCode is not 0.
  void CheckSockError(TBlockSocket& sock);
  // Logs "Update cancelled: " and the reason and aborts when the run's token was cancelled.
  void CheckCancel();
  // True once CheckCancel has ended the run.
  bool Cancelled() const { return cancelled_; }

  // Why the run failed, where a front end has more to say; the port it listened on.
  TFlashFailure Failure() const { return failure_; }
  void SetFailure(TFlashFailure failure) { failure_ = failure; }
  std::int64_t LocalPort() const { return local_port_; }
  // Image bytes handed to the device so far (the gzip stream's when it went compressed).
  std::int64_t BytesSent() const { return bytes_sent_; }

  void OnLsnrStatus(TBlockSocket* Sender, THookSocketReason Reason, std::string_view Value);
  void OnUdpStatus(TBlockSocket* Sender, THookSocketReason Reason, std::string_view Value);
  void OnEspStatus(TBlockSocket* Sender, THookSocketReason Reason, std::string_view Value);

 private:
  void StatusLine(std::string_view prefix, THookSocketReason reason, std::string_view value);
  // Draws a port from the run's source and shows it in the local port text.
  std::int64_t DrawLocalPort();
  // Chooses the local port and makes sockLsnr listen on it; a drawn port that is in use is
  // drawn again. Gives the port it listens on.
  std::int64_t ListenOnLocalPort(TTCPBlockSocket& sockLsnr);
  // Listens on the address, drawing a drawn port again while it is in use; gives the port.
  std::int64_t ListenDrawingAgain(TTCPBlockSocket& sockLsnr, const std::string& address,
                                  std::int64_t port);
  // A device reached over IPv6 connects back over IPv6: the listener moves to the IPv6 any
  // address, on the same port unless a drawn port is in use there. Gives the port.
  std::int64_t ListenForIPv6Device(TTCPBlockSocket& sockLsnr, const TUDPBlockSocket& sockUdp,
                                   std::int64_t local_port);
  // A fresh listener's state: no error, linger on with 0 s.
  void PrepareListener(TTCPBlockSocket& sockLsnr);
  // Binds and listens, keeping the bind's error text; gives the bind's error code.
  std::int32_t BindAndListen(TTCPBlockSocket& sockLsnr, const std::string& address,
                             std::int64_t local_port);
  // Logs the listen's failure, with the bind's own cause when the bind failed, and aborts.
  [[noreturn]] void ListenFailed(TTCPBlockSocket& sockLsnr, std::int64_t local_port);
  // Waits, within its bound, for the invited device's connection and hands it to sockEsp.
  void AcceptDevice(TTCPBlockSocket& sockLsnr, TTCPBlockSocket& sockEsp, const std::string& device,
                    std::int64_t local_port);
  // Takes the connections already waiting on the listener, without waiting: true once the
  // invited device's is in sockEsp.
  bool TakeWaitingDevice(TTCPBlockSocket& sockLsnr, TTCPBlockSocket& sockEsp,
                         const std::string& device);
  enum class Arrival { Device, Stranger, None };
  // Accepts one connection: the invited device's goes to sockEsp, anyone else's is closed.
  Arrival TakeConnection(TTCPBlockSocket& sockLsnr, TTCPBlockSocket& sockEsp,
                         const std::string& device);
  // Sends exactly image_size bytes, each piece acknowledged; gives what the device sent in
  // answer to the last piece.
  std::string SendImage(ImageSource& image, std::int64_t image_size, TTCPBlockSocket& sockEsp);
  // Sends exactly image_size bytes as fast as the connection takes them, reading the device's
  // acknowledgements as they come; the bar follows what the device's side has taken. Gives
  // what the device sent after its last count once everything was out.
  std::string StreamImage(ImageSource& image, std::int64_t image_size, TTCPBlockSocket& sockEsp);
  // Words in place of an acknowledgement end the transfer: read on to their line end, or until
  // the device pauses or goes, for at most left_ms, then judged.
  [[noreturn]] void EndOnWords(TTCPBlockSocket& sockEsp, std::string words, int left_ms);
  // Reads the device's final word and judges it; returns only when the device confirmed.
  void ConfirmUpdate(TTCPBlockSocket& sockEsp, std::string word);
  // Logs the device's error line as the run's end and aborts.
  [[noreturn]] void DeviceRefused(std::string error_line);
  // The gzip stream of a plain firmware image when the run compresses and the stream is
  // smaller, else null; gives the stream's size and digest in place of the file's and logs the
  // compression.
  std::unique_ptr<GzipImage> CompressedImage(ImageStream& image, const std::string& name,
                                             std::int64_t& size, TDigest& digest);
  // A transfer that cannot go on: the device's own words when they name an error, otherwise
  // the given line.
  [[noreturn]] void EndBrokenTransfer(TTCPBlockSocket& sockEsp, std::string heard,
                                      const std::string& otherwise);

  // The progress bar's range: the events get positions within 0..kProgressMax.
  static constexpr int kProgressMax = 100;

  const TFlashRequest& request_;
  IFlashEvents& events_;
  TFlashTimings timings_;
  TLocalPortSource ports_;
  const TCancelToken* cancel_;
  // Several runs of one image: opened and checked before them; else the request's file.
  const TSharedImage* shared_image_;
  bool port_drawn_ = false;
  TFlashFailure failure_ = TFlashFailure::Other;
  bool cancelled_ = false;
  std::int64_t local_port_ = 0;
  std::int64_t bytes_sent_ = 0;
  TFlashLog log_;
  std::string status_line_;   // reused for every trace line
  std::string bind_failure_;  // why the last bind of the listener failed, empty when it did not
  bool sent_compressed_ = false;
  std::string device_error_;
};

}  // namespace zelkora
