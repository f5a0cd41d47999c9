// --json's results parse back to what each board's part of the command ended with, whatever
// bytes a name or a message holds.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "cli/board_report.h"

namespace zelkora::cli {
namespace {

TEST(ReportJson, ParsesBackOneObjectALine) {
  BoardReport found;
  found.address = "10.0.0.5";
  found.name = "esp-\xff";
  found.port = 3232;
  found.result = "updated";
  found.message = "updated";
  found.seconds = 1.234;
  found.bytes_sent = 1000;
  found.image_bytes = 3000;
  BoardReport typed;
  typed.address = "b\n.local";
  typed.port = 8266;
  typed.result = "failed";
  typed.message = "Update failed: ERROR[7]: \"bad\"\x01";
  const std::string text = ReportJson({found, typed});

  const auto parsed = nlohmann::ordered_json::parse(text);
  // Ordered on both sides: the comparison holds the keys' order too; no name, no key.
  EXPECT_EQ(parsed, nlohmann::ordered_json::parse(R"([
      {"address": "10.0.0.5", "name": "esp-\ufffd", "port": 3232, "result": "updated",
       "message": "updated", "seconds": 1.234, "bytes_sent": 1000, "image_bytes": 3000},
      {"address": "b\n.local", "port": 8266, "result": "failed",
       "message": "Update failed: ERROR[7]: \"bad\"\u0001", "seconds": 0, "bytes_sent": 0,
       "image_bytes": 0}])"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
  EXPECT_EQ(ReportJson({}), "[]\n");
}

}  // namespace
}  // namespace zelkora::cli
