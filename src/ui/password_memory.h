#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelkora {

// The passwords the user gave for devices in this session, by device address, in memory only.
// A run that fails after it used one may have been refused it, so the next run for that
// address asks again instead of offering the same password once more. A password let go of is
// overwritten first.
class TPasswordMemory {
 public:
  TPasswordMemory() = default;
  TPasswordMemory(const TPasswordMemory&) = delete;
  TPasswordMemory& operator=(const TPasswordMemory&) = delete;
  ~TPasswordMemory();

  void RunStarts();
  // The password kept for the address; it counts as used by the run.
  std::optional<std::string> Recall(std::string_view address);
  // A password the user has just given; kept, and used by the run.
  void Keep(std::string_view address, std::string password);
  // Forgets every password the run used.
  void RunFailed();

 private:
  std::map<std::string, std::string, std::less<>> kept_;
  std::vector<std::string> used_;
};

}  // namespace zelkora
