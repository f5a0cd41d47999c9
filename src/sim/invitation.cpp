/*
 * Turns an invitation datagram into its four typed fields, and makes raw bytes readable as one
 * line of text. The checks run from the field count to the digest length; the first that fails
 * writes *why and ends the parse, so *why stays untouched on success.
 */
#include "sim/invitation.h"

#include <charconv>
#include <vector>

namespace zelkora::sim {
namespace {

std::vector<std::string_view> SplitOnSpaces(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    // At the last field space is npos, and the huge count makes substr take the rest. Two spaces
    // in a row give an empty field, which counts towards the four.
    const std::size_t space = text.find(' ', start);
    fields.push_back(text.substr(start, space - start));
    if (space == std::string_view::npos) return fields;
    start = space + 1;
  }
}

template <typename T>
bool Number(std::string_view text, bool allow_minus, T* out) {
  // from_chars accepts a minus for signed types, so it is refused here where not wanted.
  if (text.empty() || (text[0] == '-' && !allow_minus)) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *out);
  // Both tests are needed: "80x" stops early with no error, and a value too large for T sets ec.
  return ec == std::errc() && ptr == end;
}

}  // namespace

std::optional<Invitation> ParseInvitation(std::string_view datagram, std::string* why) {
  if (datagram.ends_with("\r\n"))
    datagram.remove_suffix(2);
  else if (datagram.ends_with('\n'))
    datagram.remove_suffix(1);

  const auto fields = SplitOnSpaces(datagram);
  if (fields.size() != 4) {
    *why = "not four fields";
    return std::nullopt;
  }
  Invitation inv;
  if (!Number(fields[0], false, &inv.command) || !Number(fields[1], false, &inv.port) ||
      !Number(fields[2], true, &inv.size)) {
    *why = "a field is not a number";
    return std::nullopt;
  }
  if (inv.command != 0 && inv.command != 100) {
    *why = "unknown command " + std::to_string(inv.command);
    return std::nullopt;
  }
  if (inv.port < 1 || inv.port > 65535) {
    *why = "port out of range";
    return std::nullopt;
  }
  if (fields[3].size() != 32) {
    *why = "MD5 text of " + std::to_string(fields[3].size()) + " characters";
    return std::nullopt;
  }
  inv.md5 = std::string(fields[3]);
  return inv;
}

std::string Printable(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    // Unsigned first: where char is signed, a byte such as 0xE9 would be negative and index kHex
    // wrongly. It comes out as \xe9 (14 is 'e', 9 is '9').
    const auto b = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (b < 32 || b >= 127) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace zelkora::sim
