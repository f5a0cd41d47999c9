/*
 * Answers DPI questions through user32 functions looked up at run time, each with a fallback for a
 * system that lacks it. DpiOf falls back to SystemDpi, which falls back to the screen's device
 * context and then to kLayoutDpi, so both return a positive number. MessageFontAt scales by
 * SystemDpi when its own lookup or call fails.
 */
#include "win32_window/window_dpi.h"

namespace zelkora::win32 {

namespace {

template <class Function>
Function* User32Function(const char* name) {
  const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(::GetProcAddress(user32, name)));
}

}  // namespace

int SystemDpi() {
  using TGetDpiForSystem = UINT WINAPI();
  // Looked up once, on the first call; a null result is kept too.
  static TGetDpiForSystem* const for_system = User32Function<TGetDpiForSystem>("GetDpiForSystem");
  if (for_system != nullptr) {
    if (const UINT dpi = for_system(); dpi > 0) return static_cast<int>(dpi);
  }
  const HDC screen = ::GetDC(nullptr);
  const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : kLayoutDpi;
  if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kLayoutDpi;
}

int DpiOf(HWND window) {
  using TGetDpiForWindow = UINT WINAPI(HWND);
  static TGetDpiForWindow* const for_window = User32Function<TGetDpiForWindow>("GetDpiForWindow");
  if (for_window != nullptr && window != nullptr) {
    if (const UINT dpi = for_window(window); dpi > 0) return static_cast<int>(dpi);
  }
  return SystemDpi();
}

LOGFONTW MessageFontAt(int dpi) {
  using TSystemParametersInfoForDpi = BOOL WINAPI(UINT, UINT, PVOID, UINT, UINT);
  static TSystemParametersInfoForDpi* const for_dpi =
      User32Function<TSystemParametersInfoForDpi>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (for_dpi != nullptr &&
      for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi))) {
    return metrics.lfMessageFont;
  }
  // The system gives its font at the system's DPI.
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  LOGFONTW font = metrics.lfMessageFont;
  // A height of -12 at a system DPI of 96 becomes -18 at 144; the sign, which marks a character
  // height, survives.
  font.lfHeight = ::MulDiv(font.lfHeight, dpi, SystemDpi());
  return font;
}

}  // namespace zelkora::win32
