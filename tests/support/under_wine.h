#pragma once

// Wine runs the Windows test programs here; the few things it does not do as Windows does are
// skipped under it and still checked on a real Windows machine.

#ifdef _WIN32
#include <windows.h>
#endif

namespace zelkora::testing {

inline bool RunningUnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace zelkora::testing
