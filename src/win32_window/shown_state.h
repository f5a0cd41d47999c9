#pragma once

#include <windows.h>

// What the main window last set where nothing can be read back, for its test driver: under
// Wine the progress bar answers PBM_GETSTATE with PBST_NORMAL whatever it was given, and the
// taskbar button and the notification area give nothing back at all.

namespace zelkora::win32 {

// Sent to the main window: answers the part that wparam names.
inline constexpr UINT kShownStateMessage = WM_APP + 4;

enum class TShownPart : WPARAM {
  BarState,        // the PBST_ value last set on the progress bar
  TaskbarState,    // the TBPF_ value last set on the taskbar button, kNoTaskbar without one
  TaskbarPercent,  // the value last set on the button, in percent
  Flashing,        // 1 while the taskbar button flashes for a run that ended unseen
  Notices,         // the notices of runs that ended unseen shown in this session
  Running,         // 1 while a run goes on
};

inline constexpr LRESULT kNoTaskbar = -1;

// The hidden window of the notices; its text is the last notice's.
inline constexpr wchar_t kNoticeWindowClass[] = L"ZelkoraFlashNotice";

}  // namespace zelkora::win32
