#include "flash/device_text.h"

#include <cstdint>

namespace zelkora {
namespace {

constexpr std::size_t kShownCharacters = 300;

// Length of the valid UTF-8 sequence at the start of `text`, 0 when its first byte starts none.
// Overlong forms, surrogates and code points beyond U+10FFFF are not valid.
std::size_t SequenceLength(std::string_view text, std::uint32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  std::size_t length = 0;
  std::uint32_t value = 0;
  std::uint32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  code_point = value;
  return length;
}

// Characters that move the cursor, end a line or start a terminal sequence: C0 and C1
// controls, DEL, and the two separators that a text widget takes for a line break.
bool MustEscape(std::uint32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F) || code_point == 0x2028 ||
         code_point == 0x2029;
}

void AppendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

// Escapes up to `limit` characters; gives the bytes taken.
std::size_t AppendShown(std::string& out, std::string_view text, std::size_t limit) {
  std::size_t at = 0;
  std::size_t characters = 0;
  while (at < text.size() && characters < limit) {
    std::uint32_t code_point = 0;
    std::size_t length = SequenceLength(text.substr(at), code_point);
    if (length == 0 || MustEscape(code_point)) {
      // An invalid byte counts as one character and is shown alone; the next byte starts anew.
      if (length == 0) length = 1;
      for (std::size_t i = 0; i < length; ++i) {
        AppendEscaped(out, static_cast<unsigned char>(text[at + i]));
      }
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
    ++characters;
  }
  return at;
}

}  // namespace

std::string DeviceText(std::string_view text) {
  std::string out;
  out.reserve(text.size() < kShownCharacters ? text.size() : kShownCharacters);
  const std::size_t at = AppendShown(out, text, kShownCharacters);
  if (at < text.size()) {
    out += "... (" + std::to_string(text.size()) + " bytes in all)";
  }
  return out;
}

std::string EscapedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendShown(out, text, text.size());
  return out;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t code_point = 0;
    const std::size_t length = SequenceLength(text.substr(at), code_point);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++at;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    std::uint32_t code_point = 0;
    const std::size_t length = SequenceLength(text, code_point);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace zelkora
