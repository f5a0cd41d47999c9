#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "flash/device_password.h"
#include "flash/run_flash.h"
#include "flash/trim.h"
#include "frontend/log_line.h"
#include "frontend/run_request.h"
#include "win32_window/control_keys.h"
#include "win32_window/error_report.h"
#include "win32_window/firewall_offer.h"
#include "win32_window/inputs_store.h"
#include "win32_window/main_window.h"
#include "win32_window/main_window_common.h"
#include "win32_window/password_prompt.h"

namespace zelkora::win32 {

namespace {

bool IsClientClick(UINT message) {
  return message >= WM_LBUTTONDOWN && message <= WM_MOUSELAST;  // all but the move
}

bool IsFrameMouse(UINT message) {
  return (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK) ||
         (message >= WM_NCXBUTTONDOWN && message <= WM_NCXBUTTONDBLCLK);
}

}  // namespace

bool TfmMainFlash::DropsInput(const MSG& message) const {
  if (!Running() || message.hwnd == nullptr) return false;
  if (message.hwnd != window_ && !::IsChild(window_, message.hwnd)) return false;
  if (KeyForAControl(message.message, message.wParam) || IsClientClick(message.message)) {
    return true;
  }
  // The window's own frame (its caption, the close box) stays live; a control's scroll bar
  // does not.
  return IsFrameMouse(message.message) && message.hwnd != window_;
}

void TfmMainFlash::btnFlashClick() {
  if (Running()) return;  // one run at a time; the click came by a way not dropped
  const TSavedInputs inputs = Inputs();
  StoreInputs(inputs);
  events_ = std::make_unique<TRunEvents>(
      [window = window_] { ::PostMessageW(window, kRunEventsMessage, 0, 0); });
  asked_address_.clear();
  last_run_line_.clear();
  // A board picked from the list goes by its name as long as the field holds its address.
  run_address_ = Trim(inputs.device_address);
  run_board_name_ = picked_ && picked_->address == run_address_ ? picked_->name : std::string();
  // The last run's end leaves the bar and the button.
  SetBarState(PBST_NORMAL);
  taskbar_.Waiting();
  worker_ = std::thread([request = RunRequestFrom(inputs), &events = *events_] {
    events.Ended(RunFlash(request, events, events.Token()));
  });
}

void TfmMainFlash::CancelRun() {
  if (!events_) return;
  events_->Cancel("the window was closed");
  // A password prompt on screen goes too.
  if (const HWND prompt = ::GetWindow(window_, GW_ENABLEDPOPUP);
      prompt != nullptr && prompt != window_) {
    ::PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0);
  }
}

void TfmMainFlash::TakeRunEvents() {
  if (!events_ || taking_events_) return;  // the password prompt's own loop took the wake
  taking_events_ = true;
  const HWND memo = log_memo_.Handle();
  std::vector<std::string_view> lines;
  auto show_lines = [&] {
    log_memo_.AppendLines(lines);
    lines.clear();
  };
  TProgressEvent progress;
  bool progressed = false;
  auto show_progress = [&] {
    if (progressed) SetProgress(progress.position, progress.max);
    progressed = false;
  };
  // Everything the batch holds is on screen at its one paint: the log's lines go in as one
  // append and the bar takes its last position, however the events were interleaved. Only a
  // password prompt shows what came before it first.
  std::deque<TRunEvent> batch = events_->Take();
  bool ended = false;
  TFlashOutcome outcome;
  const std::string* last_line = nullptr;
  for (TRunEvent& event : batch) {
    if (auto* line = std::get_if<TLogLineEvent>(&event)) {
      lines.push_back(line->line);
      last_line = &line->line;
    } else if (auto* position = std::get_if<TProgressEvent>(&event)) {
      progress = *position;
      progressed = true;
    } else if (auto* port = std::get_if<TLocalPortEvent>(&event)) {
      SetText(TControlId::edPortLocal, port->text);
    } else if (auto* password = std::get_if<TPasswordEvent>(&event)) {
      show_lines();
      show_progress();
      ::UpdateWindow(window_);
      ShowPasswordPrompt(password->device_address);
    } else if (auto* end = std::get_if<TRunEndedEvent>(&event)) {
      ended = true;
      outcome = std::move(end->outcome);
    }
  }
  show_lines();
  show_progress();
  if (last_line != nullptr) last_run_line_ = *last_line;
  // One paint for the whole batch, so that painting follows the screen and not each line.
  ::RedrawWindow(memo, nullptr, nullptr, RDW_UPDATENOW);
  ::RedrawWindow(Control(TControlId::pnlTop), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  taking_events_ = false;
  if (ended) {
    EndRun(outcome);
  } else if (events_->Pending()) {
    ::PostMessageW(window_, kRunEventsMessage, 0, 0);
  }
}

void TfmMainFlash::ShowPasswordPrompt(const std::string& device_address) {
  asked_address_ = device_address;
  // One password per address for the session: a kept one is given without asking.
  if (std::optional<std::string> kept = passwords_.Recall(device_address)) {
    events_->AnswerPassword(std::move(kept));
    return;
  }
  if (events_->Token().Cancelled()) {
    events_->AnswerPassword(std::nullopt);
    return;
  }
  // The run goes on as soon as the user has answered, while the prompt is still going.
  bool answered = false;
  std::string_view name;  // the board's, where the run's address is that of a picked board
  if (device_address == run_address_) name = run_board_name_;
  std::optional<std::string> given = AskDevicePassword(
      window_, device_address, name, {}, [&](const std::optional<std::string>& password) {
        if (password) passwords_.Keep(device_address, *password);
        events_->AnswerPassword(password);
        answered = true;
      });
  if (!answered) events_->AnswerPassword(std::nullopt);  // the prompt could not be shown
  if (given) WipeText(*given);
}

void TfmMainFlash::EndRun(const TFlashOutcome& outcome) {
  worker_.join();
  events_.reset();
  // Clicks and keys that queued up meanwhile are not acted on now: a double click is one run.
  DiscardQueuedInput();
  if (closing_) {
    ::DestroyWindow(window_);
    return;
  }
  if (outcome.failure == TFlashFailure::PasswordRefused && !asked_address_.empty()) {
    passwords_.Forget(asked_address_);  // the next run for that address asks again
  }
  // Before anything that may wait for the user: the end shows at once.
  ShowRunEnd(outcome);
  // Where the system tells, why the device may not have connected back, and the offer where an
  // allow rule would help.
  FollowUpOnFirewall(window_, outcome, Checked(TControlId::cbxPortLocalRandom),
                     [this](std::string_view line) { log_memo_.AppendLine(line); });
  if (outcome.result == TFlashResult::Error) {
    THandlerFailures::Park(std::make_exception_ptr(std::runtime_error(outcome.message)));
    // Behind the prompt, the log says that the run ended there.
    if (!outcome.after_prompt_line.empty())
      log_memo_.AppendLine(StampedLogLine(outcome.after_prompt_line));
  }
}

void TfmMainFlash::SetProgress(int position, int max) {
  const HWND bar = Control(TControlId::pbr);
  max = std::max(0, max);
  position = std::clamp(position, 0, max);
  // With visual styles the bar creeps towards a higher position but jumps to a lower one:
  // going one past and back shows the position at once.
  ::SendMessageW(bar, PBM_SETRANGE32, 0, max + 1);
  ::SendMessageW(bar, PBM_SETPOS, position + 1, 0);
  ::SendMessageW(bar, PBM_SETPOS, position, 0);
  ::SendMessageW(bar, PBM_SETRANGE32, 0, max);
  taskbar_.Transfer(position, max);
}

}  // namespace zelkora::win32
