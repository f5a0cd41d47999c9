#pragma once

#include <string>
#include <string_view>

namespace zelkora {

// The inputs a flash run reads, named after the window's controls.
enum class FlashInput { edFilename, edTargetTcpIp, edTargetPort, edPortLocal };
enum class FlashCheck { cbxPortLocalRandom, cbxVerbose };

// Everything a flash run needs from its front end: the window implements it, and so do the
// command line and the tests. Each input is read at the moment the run needs it.
class IFlashHost {
 public:
  virtual ~IFlashHost() = default;

  virtual std::string InputText(FlashInput input) = 0;
  virtual bool InputChecked(FlashCheck check) = 0;
  // Writes the text of edPortLocal (the run does so when it draws a random port).
  virtual void SetPortLocalText(const std::string& text) = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual void SetProgressMax(int max) = 0;
  // One finished log line, time stamp included, without a line break.
  virtual void AppendLogLine(std::string_view line) = 0;
};

}  // namespace zelkora
