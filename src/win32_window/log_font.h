#pragma once

#include <windows.h>

namespace zelkora::win32 {

// The log's font: the face asked for when the system has it, else the system's own
// fixed-pitch face, at the given height. The caller deletes it.
HFONT CreateLogFont(const wchar_t* face, LONG height);

// Whether the system has a font family of that name.
bool HasFontFamily(const wchar_t* face);

}  // namespace zelkora::win32
