#pragma once

#include <string>
#include <string_view>

namespace zelkora::win32 {

// UTF-8 to UTF-16 and back, for every text that passes between the engine and the system.
// The Into forms reuse their buffer, so a text costs no allocation once the buffer has grown.
void WideInto(std::wstring& out, std::string_view utf8);
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

}  // namespace zelkora::win32
