#include "win32_window/log_font.h"

namespace zelkora::win32 {

bool HasFontFamily(const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  ::lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  const HDC screen = ::GetDC(nullptr);
  ::EnumFontFamiliesExW(
      screen, &wanted,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
        *reinterpret_cast<bool*>(found) = true;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, screen);
  return found;
}

HFONT CreateLogFont(const wchar_t* face, LONG height) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  if (HasFontFamily(face)) {
    ::lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
  } else {
    // The system's fixed-pitch face, by name: an empty name with FIXED_PITCH may still map
    // to a proportional face on a system with few fonts.
    LOGFONTW fixed{};
    if (::GetObjectW(::GetStockObject(ANSI_FIXED_FONT), sizeof fixed, &fixed) != 0) {
      ::lstrcpynW(font.lfFaceName, fixed.lfFaceName, LF_FACESIZE);
    }
  }
  return ::CreateFontIndirectW(&font);
}

}  // namespace zelkora::win32
