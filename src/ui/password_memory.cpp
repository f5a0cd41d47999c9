/*
 * Keeps one password per address, and beside it the addresses that Recall or Keep touched since
 * RunStarts. RunFailed wipes and forgets just those, so passwords for other devices outlive the
 * failure.
 */
#include "ui/password_memory.h"

#include <utility>

#include "flash/device_password.h"

namespace zelkora {

TPasswordMemory::~TPasswordMemory() {
  for (auto& [address, password] : kept_)
    WipeText(password);
}

void TPasswordMemory::RunStarts() {
  used_.clear();
}

std::optional<std::string> TPasswordMemory::Recall(std::string_view address) {
  const auto kept = kept_.find(address);
  if (kept == kept_.end()) return std::nullopt;
  used_.emplace_back(address);
  return kept->second;
}

void TPasswordMemory::Keep(std::string_view address, std::string password) {
  const auto kept = kept_.find(address);
  if (kept != kept_.end()) {
    // Assigning a new string need not overwrite the old characters, so they are wiped first.
    WipeText(kept->second);
    kept->second = std::move(password);
  } else {
    kept_.emplace(std::string(address), std::move(password));
  }
  used_.emplace_back(address);
}

void TPasswordMemory::RunFailed() {
  for (const std::string& address : used_) {
    const auto kept = kept_.find(address);
    // An address used twice is listed twice; its second turn finds nothing left.
    if (kept == kept_.end()) continue;
    WipeText(kept->second);
    kept_.erase(kept);
  }
  used_.clear();
}

}  // namespace zelkora
