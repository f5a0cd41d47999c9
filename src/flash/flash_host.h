#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelkora {

// The texts a flash run reads from its front end.
enum class FlashInput {
  ImageFile,      // the image file's name
  DeviceAddress,  // the device's address: IPv4, IPv6 or a host name
  DevicePort,     // the device's UDP port: a number or a service name
  LocalPortText,  // the local TCP port as typed, converted by the local port rule
};

// The switches a flash run reads from its front end.
enum class FlashCheck {
  RandomLocalPort,  // draw the local port instead of reading the local port text
  Verbose,          // trace every socket event in the log
  FilesystemImage,  // the image is the device's filesystem, not its firmware
};

// Everything a flash run needs from its front end: the window implements it, and so do the
// command line and the tests. Each input is read at the moment the run needs it.
class IFlashHost {
 public:
  virtual ~IFlashHost() = default;

  virtual std::string InputText(FlashInput input) = 0;
  virtual bool InputChecked(FlashCheck check) = 0;
  // Writes the local port text (the run does so when it draws a random port).
  virtual void SetLocalPortText(const std::string& text) = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual void SetProgressMax(int max) = 0;
  // One finished log line, time stamp included, without a line break.
  virtual void AppendLogLine(std::string_view line) = 0;
  // The password of the device at this address, asked when the device wants one; nullopt when
  // the user gives none. The answer is never logged.
  virtual std::optional<std::string> DevicePassword(std::string_view device_address) = 0;
};

}  // namespace zelkora
