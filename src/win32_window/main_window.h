#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "flash/flash_host.h"
#include "win32_window/log_memo.h"
#include "win32_window/password_prompt.h"
#include "win32_window/tfm_main_flash_layout.h"  // generated from the stored layout

namespace zelkora::win32 {

inline constexpr wchar_t kMainWindowClass[] = L"TfmMainFlash";
inline constexpr wchar_t kPanelClass[] = L"TPanel";

// The main window on Win32: its controls are the system's own, laid out from the stored
// layout; it handles the bound events and serves the flash run.
class TfmMainFlash final : public IFlashHost {
 public:
  explicit TfmMainFlash(HINSTANCE instance);
  ~TfmMainFlash() override;
  TfmMainFlash(const TfmMainFlash&) = delete;
  TfmMainFlash& operator=(const TfmMainFlash&) = delete;

  HWND Handle() const { return window_; }
  HWND Control(TControlId id) const;
  void Show(int show_command);

  // What a flash run reads and writes of the window.
  std::string InputText(FlashInput input) override;
  bool InputChecked(FlashCheck check) override;
  void SetLocalPortText(const std::string& text) override;
  void SetProgressPosition(int position) override;
  void SetProgressMax(int max) override;
  void AppendLogLine(std::string_view line) override;
  std::optional<std::string> DevicePassword(std::string_view device_address) override;

  void btnFlashClick();
  void lbWwwClick();
  void mniCopyClick();
  void mniClearClick();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK MemoProc(HWND memo, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR id, DWORD_PTR self);
  static LRESULT CALLBACK LinkProc(HWND label, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR id, DWORD_PTR self);

  void Create();
  void Release();
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void CreateControls();
  HWND CreateControl(const TControlLayout<TControlId>& layout, HWND parent);
  void SizeToText(HWND control, const TControlLayout<TControlId>& layout);
  void Arrange(int client_width, int client_height);
  void ShowLogMenu(LPARAM at);
  std::string EditText(TControlId id) const;

  HINSTANCE instance_;
  HWND window_ = nullptr;
  std::array<HWND, std::size(kControls)> controls_{};
  HFONT font_ = nullptr;
  HFONT link_font_ = nullptr;
  HFONT memo_font_ = nullptr;
  HBRUSH white_ = nullptr;
  HBITMAP logo_ = nullptr;
  HMENU ppm_ = nullptr;
  HWND focus_ = nullptr;  // the control that had the focus when the window was left
  TLogMemo log_memo_;
  TPasswordMemory passwords_;
};

// The layout row of a control.
const TControlLayout<TControlId>& LayoutOf(TControlId id);

// Takes the mouse and key input that queued up while the thread was busy.
void DiscardQueuedInput();

}  // namespace zelkora::win32
