#include "win32_window/firewall_offer.h"

#include <commctrl.h>
#include <shellapi.h>

#include <optional>

#include "frontend/firewall_allow_rule.h"
#include "frontend/firewall_follow_up.h"
#include "frontend/log_line.h"
#include "frontend/windows_firewall.h"
#include "net/utf16_win32.h"

namespace zelkora::win32 {

namespace {

// netsh normally ends within a second; the consent prompt is answered before it starts.
constexpr DWORD kNetshWaitMs = 30000;

// Builds a full path in the system folder, so that no search path decides which program is
// started. On success the length excludes the terminator; a buffer that is too small gives the
// needed size instead, which the check against MAX_PATH catches. An empty result means the folder
// is not known.
std::wstring SystemProgram(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::wstring(folder, length) + L"\\" + name;
}

// The buttons' shield: the first one asks for an administrator's consent.
HRESULT CALLBACK OfferCallback(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR) {
  // The notification arrives once the dialog and its buttons exist, which is the earliest the
  // shield can be set.
  if (notification == TDN_CREATED) {
    ::SendMessageW(dialog, TDM_SET_BUTTON_ELEVATION_REQUIRED_STATE, kAllowRuleButton, TRUE);
  }
  return S_OK;
}

}  // namespace

TFirewallOfferAnswer AskToAllowThroughFirewall(HWND owner, std::wstring_view program_name) {
  const std::wstring content =
      L"Windows Firewall keeps the board's connection from reaching " + std::wstring(program_name) +
      L".\n\nAllowing it adds one inbound rule for this program on private and domain "
      L"networks. Windows asks for an administrator's consent first.";
  using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  // Looked up as the error prompt does: without common controls 6 a message box stands in.
  const HMODULE controls = ::GetModuleHandleW(L"comctl32.dll");
  const auto task_dialog = reinterpret_cast<TaskDialogIndirectFn>(reinterpret_cast<void*>(
      controls != nullptr ? ::GetProcAddress(controls, "TaskDialogIndirect") : nullptr));
  if (task_dialog != nullptr) {
    const TASKDIALOG_BUTTON buttons[] = {{kAllowRuleButton, L"&Allow on private networks"},
                                         {kNotNowButton, L"&Not now"}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = kFirewallOfferTitle;
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszMainInstruction = L"Let the board connect back?";
    config.pszContent = content.c_str();
    config.cButtons = 2;
    config.pButtons = buttons;
    config.nDefaultButton = kAllowRuleButton;
    config.pfCallback = OfferCallback;
    int pressed = 0;
    // If the dialog cannot be shown, control falls through to the message box below, so the
    // question is still asked.
    if (SUCCEEDED(task_dialog(&config, &pressed, nullptr, nullptr))) {
      return pressed == kAllowRuleButton ? TFirewallOfferAnswer::Allow
                                         : TFirewallOfferAnswer::NotNow;
    }
  }
  const std::wstring text = content + L"\n\nYes: allow on private networks. No: not now.";
  // Any result other than Yes, including the 0 of a message box that failed, counts as not now.
  return ::MessageBoxW(owner, text.c_str(), kFirewallOfferTitle, MB_YESNO | MB_ICONWARNING) == IDYES
             ? TFirewallOfferAnswer::Allow
             : TFirewallOfferAnswer::NotNow;
}

std::string AddAllowRuleElevated(HWND owner) {
  const std::string program = ThisProgramPath();
  const std::optional<std::string> arguments = AllowRuleArguments(program);
  const std::wstring netsh = SystemProgram(L"netsh.exe");
  // Both parts are needed before anything is started: without arguments or a full netsh path the
  // user never sees a consent prompt.
  if (!arguments || netsh.empty()) {
    return "The firewall rule was not added: this program's path cannot be given to netsh.";
  }
  const std::wstring parameters = Utf16(*arguments);
  SHELLEXECUTEINFOW run{};
  run.cbSize = sizeof run;
  // NOCLOSEPROCESS asks for the process handle that the wait below needs and that must then be
  // closed here. NOASYNC keeps the call from returning before the launch is done, and NO_UI leaves
  // error messages to the returned text.
  run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  run.hwnd = owner;
  run.lpVerb = L"runas";
  run.lpFile = netsh.c_str();
  run.lpParameters = parameters.c_str();
  run.nShow = SW_HIDE;
  if (!::ShellExecuteExW(&run)) {
    const DWORD error = ::GetLastError();
    // Refusing the consent prompt is reported as ERROR_CANCELLED, so it gets a message of its own
    // without an error number.
    if (error == ERROR_CANCELLED) return "The firewall rule was not added: consent was refused.";
    return "The firewall rule was not added: netsh could not be started (error " +
           std::to_string(error) + ").";
  }
  // The call can succeed without giving a handle; there is then nothing to wait on or close.
  if (run.hProcess == nullptr) return "The firewall rule was asked for; its result is not known.";
  const DWORD waited = ::WaitForSingleObject(run.hProcess, kNetshWaitMs);
  DWORD exit_code = 1;
  // The exit code is read only after the process has ended, since a running one would report
  // STILL_ACTIVE (259). On a timeout netsh is left running: closing the handle does not end it.
  const bool ended = waited == WAIT_OBJECT_0 && ::GetExitCodeProcess(run.hProcess, &exit_code);
  ::CloseHandle(run.hProcess);
  if (!ended) return "The firewall rule was asked for; netsh did not end within 30 s.";
  if (exit_code != 0) {
    return "The firewall rule was not added: netsh ended with exit code " +
           std::to_string(exit_code) + ".";
  }
  return "Firewall rule \"" + std::string(kAllowRuleName) + "\" added for " +
         std::string(ProgramFileName(program)) + " on private and domain networks; flash again.";
}

void FollowUpOnFirewall(HWND owner, const TFlashOutcome& outcome, bool random_local_port,
                        const std::function<void(std::string_view line)>& log) {
  const TFirewallFollowUp follow_up =
      FirewallFollowUp(outcome, random_local_port, TFirewallFrontEnd::Window);
  // The lines are logged before the modal question, so they can be there to read while it is open.
  for (const std::string& line : follow_up.lines)
    log(line);
  if (!follow_up.offer_allow_rule) return;
  const std::wstring program = Utf16(ProgramFileName(ThisProgramPath()));
  if (AskToAllowThroughFirewall(owner, program) == TFirewallOfferAnswer::Allow) {
    // The wait for netsh blocks this thread for up to 30 seconds, and the log line follows when it
    // is over.
    log(StampedLogLine(AddAllowRuleElevated(owner)));
  }
}

}  // namespace zelkora::win32
