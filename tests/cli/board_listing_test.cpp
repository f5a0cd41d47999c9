// The table keeps its columns whatever the boards call themselves, and the JSON parses back to
// what was found, for any bytes the network sent.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/board_listing.h"

namespace zelkora::cli {
namespace {

// Builds a board whose host follows from its name; host is set first because name is moved from on
// the next line.
TBoard Board(std::string name, std::vector<std::string> addresses, std::string board, bool password,
             int port = 8266) {
  TBoard b;
  b.host = name + ".local";
  b.name = std::move(name);
  b.addresses = std::move(addresses);
  b.board = std::move(board);
  b.password = password;
  b.port = port;
  return b;
}

// Widths count characters, not bytes: "küche" has 5 characters in 6 bytes and gets 6 blanks, 4 to
// reach the 9 characters of the escaped second name and 2 between the columns. A row shows only
// the first address, and an empty board type shows as a dash.
TEST(BoardTable, ColumnsHoldForEveryName) {
  EXPECT_EQ(
      BoardTable({Board("küche", {"10.0.0.5"}, "", false, 3232),
                  Board("bad\nname", {"192.168.100.200", "10.0.0.1"}, "ESP8266_NODEMCU", true)}),
      "NAME       HOST             ADDRESS          PORT  BOARD            PASSWORD\n"
      "küche      küche.local      10.0.0.5         3232  -                no\n"
      "bad\\nname  bad\\nname.local  192.168.100.200  8266  ESP8266_NODEMCU  yes\n");
}

TEST(BoardJson, ParsesBackToTheBoards) {
  const std::vector<TBoard> boards{
      Board("esp-a", {"10.0.0.5", "192.168.4.1"}, "generic", true, 3232),
      Board("quote\"back\\slash\x01", {"10.0.0.6"}, "b\xff\xfe", false),
      Board("日本", {}, "", false),
  };
  const std::string text = BoardJson(boards);
  const auto parsed = nlohmann::ordered_json::parse(text);
  ASSERT_TRUE(parsed.is_array());
  ASSERT_EQ(parsed.size(), 3u);
  // Ordered on both sides: the comparison holds the keys' order too.
  EXPECT_EQ(parsed[0], nlohmann::ordered_json::parse(R"({"name": "esp-a", "host": "esp-a.local",
      "address": "10.0.0.5", "addresses": ["10.0.0.5", "192.168.4.1"], "port": 3232,
      "board": "generic", "password": true})"));
  EXPECT_EQ(parsed[1]["name"], "quote\"back\\slash\x01");
  EXPECT_EQ(parsed[1]["board"], "b\xef\xbf\xbd\xef\xbf\xbd") << "invalid bytes become U+FFFD";
  EXPECT_EQ(parsed[1]["password"], false);
  EXPECT_EQ(parsed[2]["name"], "日本");
  EXPECT_EQ(parsed[2]["address"], "");
  EXPECT_TRUE(parsed[2]["addresses"].empty());
  EXPECT_EQ(nlohmann::json::parse(BoardJson({})), nlohmann::json::array());

  // One board a line, for tools that read lines.
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_EQ(lines, boards.size() + 2) << text;
}

// Each byte that starts no valid sequence is one U+FFFD, as in the log; the next byte starts anew.
TEST(BoardJson, InvalidUtf8BecomesReplacementCharacters) {
  const std::string kBad = "\xef\xbf\xbd";
  const struct {
    const char* sent;
    std::string parsed;
  } cases[] = {
      {"cut\xe6\x97", "cut" + kBad + kBad},
      {"\xc0\xafoverlong", kBad + kBad + "overlong"},
      {"\xed\xa0\x80surrogate", kBad + kBad + kBad + "surrogate"},
      {"\xf4\x90\x80\x80"
       "big",
       kBad + kBad + kBad + kBad + "big"},
      {"k\xc3\xbc"
       "che \xf0\x9f\x94\xa5",
       "k\xc3\xbc"
       "che \xf0\x9f\x94\xa5"},
  };
  for (const auto& c : cases) {
    const auto parsed = nlohmann::json::parse(BoardJson({Board(c.sent, {c.sent}, c.sent, false)}));
    EXPECT_EQ(parsed[0]["name"], c.parsed) << c.sent;
    EXPECT_EQ(parsed[0]["host"], c.parsed + ".local") << c.sent;
    EXPECT_EQ(parsed[0]["addresses"][0], c.parsed) << c.sent;
    EXPECT_EQ(parsed[0]["board"], c.parsed) << c.sent;
  }
}

}  // namespace
}  // namespace zelkora::cli
