#include "ui/handler_guard.h"

namespace zelkora {

namespace {

// Only the user-interface thread delivers events, so plain variables serve.
int dispatch_depth = 0;
std::exception_ptr parked;

}  // namespace

THandlerGuard::TDispatch::TDispatch() {
  ++dispatch_depth;
}
THandlerGuard::TDispatch::~TDispatch() {
  --dispatch_depth;
}

bool THandlerGuard::Guarded() {
  return dispatch_depth > 0;
}

void THandlerGuard::Park(std::exception_ptr failure) {
  // Two handlers failing in one delivery: the first failure is the one reported.
  if (!parked) parked = std::move(failure);
}

std::exception_ptr THandlerGuard::TakeParked() {
  return std::exchange(parked, nullptr);
}

}  // namespace zelkora
