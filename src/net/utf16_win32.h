#pragma once

#include <string>
#include <string_view>

namespace zelkora {

// UTF-8 to UTF-16 and back, for every text that passes between this program and the system's
// wide calls. The Into form reuses its buffer, so a text costs no allocation once it has grown.
// Bytes that are not UTF-8 become U+FFFD.
void Utf16Into(std::wstring& out, std::string_view utf8);
std::wstring Utf16(std::string_view utf8);
// For names that must stay exactly what was given (a file name): false, and out empty, when
// the text is not valid UTF-8.
bool Utf16Exact(std::string_view utf8, std::wstring& out);
std::string Utf8(std::wstring_view utf16);

}  // namespace zelkora
