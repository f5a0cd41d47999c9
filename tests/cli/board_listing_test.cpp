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
  const auto parsed = nlohmann::json::parse(BoardJson(boards));
  ASSERT_TRUE(parsed.is_array());
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[0], nlohmann::json::parse(R"({"name": "esp-a", "host": "esp-a.local",
      "address": "10.0.0.5", "addresses": ["10.0.0.5", "192.168.4.1"], "port": 3232,
      "board": "generic", "password": true})"));
  EXPECT_EQ(parsed[1]["name"], "quote\"back\\slash\x01");
  // Each bad byte is replaced on its own: two bytes go in, two characters of three bytes each come
  // out.
  EXPECT_EQ(parsed[1]["board"], "b\xef\xbf\xbd\xef\xbf\xbd") << "invalid bytes become U+FFFD";
  EXPECT_EQ(parsed[1]["password"], false);
  EXPECT_EQ(parsed[2]["name"], "日本");
  // A board without addresses keeps both keys, as an empty string and an empty array.
  EXPECT_EQ(parsed[2]["address"], "");
  EXPECT_TRUE(parsed[2]["addresses"].empty());
  // No boards give an empty array, not null.
  EXPECT_EQ(nlohmann::json::parse(BoardJson({})), nlohmann::json::array());
}

}  // namespace
}  // namespace zelkora::cli
