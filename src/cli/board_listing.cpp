/*
 * Renders a list of boards for the terminal as an aligned table or as JSON. The table is built in
 * two passes over its rows, one to measure and one to pad. The JSON path checks every string's
 * UTF-8 sequence by sequence, since the texts come from the network.
 */
#include "cli/board_listing.h"

#include <algorithm>
#include <array>

#include "flash/device_text.h"

namespace zelkora::cli {
namespace {

constexpr std::size_t kColumns = 6;
using Row = std::array<std::string, kColumns>;

std::string Cell(const std::string& text) {
  return text.empty() ? "-" : DeviceText(text);
}

// Characters, not bytes, so that a name in another script keeps its columns.
std::size_t Width(const std::string& text) {
  // Skips UTF-8 continuation bytes (10xxxxxx): C3 A9 counts as one character.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The length of the valid UTF-8 sequence at text[i], 0 when there is none.
std::size_t SequenceAt(const std::string& text, std::size_t i) {
  // The index i must be inside the text. The lead byte sets the length and the second byte's
  // range; later bytes need only be continuation bytes.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the second byte's range, narrower after some leads
  if (lead < 0x80) return 1;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 followed by less than A0 would be overlong, as would F0 followed by less than 90.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    // F4 8F BF BF is U+10FFFF, the last code point.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid; this check also keeps the reads below in
  // bounds.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

std::string JsonString(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = SequenceAt(text, i);
    // Only one byte is skipped, so that reading resumes at the next possible lead: E2 82 41 gives
    // two replacements, then "A".
    if (length == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      out += "\\u00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  out.push_back('"');
  return out;
}

}  // namespace

std::string BoardTable(const std::vector<TBoard>& boards) {
  std::vector<Row> rows{{"NAME", "HOST", "ADDRESS", "PORT", "BOARD", "PASSWORD"}};
  for (const TBoard& b : boards) {
    rows.push_back({Cell(b.name), Cell(b.host), Cell(b.addresses.empty() ? "" : b.addresses[0]),
                    std::to_string(b.port), Cell(b.board), b.password ? "yes" : "no"});
  }
  // The header row is measured too, so a column is never narrower than its title.
  std::array<std::size_t, kColumns> widths{};
  for (const Row& row : rows) {
    for (std::size_t c = 0; c < kColumns; ++c)
      widths[c] = std::max(widths[c], Width(row[c]));
  }
  std::string out;
  for (const Row& row : rows) {
    for (std::size_t c = 0; c < kColumns; ++c) {
      out += row[c];
      // Pads to the column's width plus two: a 4-character cell in a column of 9 gets 7 spaces.
      // The last column gets none, which avoids trailing blanks.
      if (c + 1 < kColumns) out.append(widths[c] - Width(row[c]) + 2, ' ');
    }
    out.push_back('\n');
  }
  return out;
}

std::string BoardJson(const std::vector<TBoard>& boards) {
  if (boards.empty()) return "[]\n";
  std::string out = "[\n";
  for (std::size_t i = 0; i < boards.size(); ++i) {
    const TBoard& b = boards[i];
    std::string addresses;
    for (const std::string& a : b.addresses) {
      addresses += (addresses.empty() ? "" : ", ") + JsonString(a);
    }
    out += "  {\"name\": " + JsonString(b.name) + ", \"host\": " + JsonString(b.host) +
           ", \"address\": " + JsonString(b.addresses.empty() ? "" : b.addresses[0]) +
           ", \"addresses\": [" + addresses + "], \"port\": " + std::to_string(b.port) +
           ", \"board\": " + JsonString(b.board) +
           ", \"password\": " + (b.password ? "true" : "false") + "}";
    // JSON allows no comma after the last element.
    out += i + 1 < boards.size() ? ",\n" : "\n";
  }
  out += "]\n";
  return out;
}

}  // namespace zelkora::cli
