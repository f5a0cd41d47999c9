#include "ui/password_memory.h"

#include <utility>

namespace zelkora {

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
  kept_.insert_or_assign(std::string(address), std::move(password));
  used_.emplace_back(address);
}

void TPasswordMemory::RunFailed() {
  for (const std::string& address : used_) {
    const auto kept = kept_.find(address);
    if (kept != kept_.end()) kept_.erase(kept);
  }
  used_.clear();
}

}  // namespace zelkora
