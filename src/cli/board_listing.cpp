#include "cli/board_listing.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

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

// Valid UTF-8 for the library, which refuses anything else.
nlohmann::ordered_json JsonText(const std::string& text) {
  return ValidUtf8(text);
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
    auto addresses = nlohmann::ordered_json::array();
    for (const std::string& a : b.addresses)
      addresses.push_back(JsonText(a));
    const nlohmann::ordered_json object = {
        {"name", JsonText(b.name)},
        {"host", JsonText(b.host)},
        {"address", JsonText(b.addresses.empty() ? "" : b.addresses[0])},
        {"addresses", addresses},
        {"port", b.port},
        {"board", JsonText(b.board)},
        {"password", b.password},
    };
    out += "  " + object.dump() + (i + 1 < boards.size() ? ",\n" : "\n");
  }
  out += "]\n";
  return out;
}

}  // namespace zelkora::cli
