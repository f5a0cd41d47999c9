#include <windows.h>

#include <atomic>

#include "cli/interrupt.h"

namespace zelkora::cli {

namespace {

// The console calls its handlers on a thread of their own, where the token may be used.
std::atomic<TCancelToken*> g_token{nullptr};

BOOL WINAPI OnControl(DWORD event) {
  TCancelToken* token = g_token.load();
  if (token == nullptr) return FALSE;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      token->Cancel("interrupted");
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

struct InterruptCancels::Impl {};

InterruptCancels::InterruptCancels(TCancelToken& token) : impl_(std::make_unique<Impl>()) {
  g_token.store(&token);
  ::SetConsoleCtrlHandler(OnControl, TRUE);
}

InterruptCancels::~InterruptCancels() {
  ::SetConsoleCtrlHandler(OnControl, FALSE);
  g_token.store(nullptr);
}

}  // namespace zelkora::cli
