#pragma once

#include <string>
#include <string_view>

namespace zelkora {

// A text that came from the network, made fit for one log line: control characters (C0, DEL,
// C1, the Unicode line and paragraph separators) and bytes that are not valid UTF-8 are
// escaped as \r, \n, \t or \xNN per byte. Past 300 characters the text is cut and a note of
// its full length in bytes follows.
std::string DeviceText(std::string_view text);

// Text the user gave (a file name, an address) with the same escaping, never cut.
std::string EscapedText(std::string_view text);

// The text with each byte that is not valid UTF-8 (by the same rule) replaced by U+FFFD and
// nothing else changed, for output that must be valid UTF-8 but keeps control characters.
std::string ValidUtf8(std::string_view text);

// Whether the text is valid UTF-8 throughout, by the rules above.
bool IsUtf8(std::string_view text);

}  // namespace zelkora
