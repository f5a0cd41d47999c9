// The firewall offer of this process, answered from a second thread as a user would: its two
// buttons, and what each answer gives. Nothing here runs netsh.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "win32_window/firewall_offer.h"

namespace zelkora::win32 {
namespace {

std::wstring ButtonText(HWND dialog, int id) {
  // A task dialog may hold its buttons in a child of its own.
  HWND button = ::GetDlgItem(dialog, id);
  for (HWND child = ::GetWindow(dialog, GW_CHILD); button == nullptr && child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    button = ::GetDlgItem(child, id);
  }
  wchar_t text[128] = {};
  if (button != nullptr) ::GetWindowTextW(button, text, 128);
  return text;
}

struct OfferCase {
  const char* name;
  int pressed;  // 0: the close box
  TFirewallOfferAnswer expected;
};

class FirewallOffer : public ::testing::TestWithParam<OfferCase> {};

TEST_P(FirewallOffer, ShowsItsTwoButtonsAndGivesTheAnswer) {
  std::wstring allow_text, not_now_text;
  std::thread user([&] {
    HWND dialog = nullptr;
    const ULONGLONG end = ::GetTickCount64() + 60000;
    while (dialog == nullptr && ::GetTickCount64() < end) {
      ::Sleep(20);
      dialog = ::FindWindowW(nullptr, kFirewallOfferTitle);
    }
    if (dialog == nullptr) return;
    ::Sleep(100);  // its buttons come with it, but let it finish being built
    allow_text = ButtonText(dialog, kAllowRuleButton);
    not_now_text = ButtonText(dialog, kNotNowButton);
    if (GetParam().pressed != 0) {
      ::PostMessageW(dialog, WM_COMMAND, GetParam().pressed, 0);
    } else {
      ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    }
  });
  const TFirewallOfferAnswer answer = AskToAllowThroughFirewall(nullptr, L"zelkora-flash.exe");
  user.join();
  EXPECT_EQ(allow_text, L"&Allow on private networks");
  EXPECT_EQ(not_now_text, L"&Not now");
  EXPECT_EQ(answer, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FirewallOffer,
    ::testing::Values(OfferCase{"Allow", kAllowRuleButton, TFirewallOfferAnswer::Allow},
                      OfferCase{"NotNow", kNotNowButton, TFirewallOfferAnswer::NotNow},
                      OfferCase{"CloseBox", 0, TFirewallOfferAnswer::NotNow}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkora::win32
