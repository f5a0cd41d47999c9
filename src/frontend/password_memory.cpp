#include "frontend/password_memory.h"

#include <utility>

#include "flash/device_password.h"
#include "frontend/board_choice.h"

namespace zelkora {

TPasswordMemory::~TPasswordMemory() {
  for (auto& [address, password] : kept_)
    WipeText(password);
}

std::optional<std::string> TPasswordMemory::Recall(std::string_view address) const {
  const auto kept = kept_.find(address);
  if (kept == kept_.end()) return std::nullopt;
  return kept->second;
}

void TPasswordMemory::Keep(std::string_view address, std::string password) {
  const auto kept = kept_.find(address);
  if (kept == kept_.end()) {
    kept_.emplace(std::string(address), std::move(password));
    return;
  }
  // Wiped before the assignment, which may free the old buffer or leave part of it unwritten.
  WipeText(kept->second);
  kept->second = std::move(password);
}

void TPasswordMemory::Forget(std::string_view address) {
  const auto kept = kept_.find(address);
  if (kept == kept_.end()) return;
  WipeText(kept->second);
  kept_.erase(kept);
}

std::string PasswordPromptCaption() {
  return "Device password";
}

std::string PasswordPromptText(std::string_view device_address, std::string_view board_name) {
  if (!board_name.empty()) return "Password for " + BoardNamedAt(board_name, device_address) + ":";
  return "Password for the device at " + std::string(device_address) + ":";
}

}  // namespace zelkora
