/*
 * Checks how log lines are stamped, filtered by the verbose switch and handed to the host. The
 * tests log through a TFlashLog into a fake host, which keeps each line, the address of its text
 * and each check it was asked for, and then compare these records. Lines logged through it carry
 * the real clock, so ExpectStampedLine checks the shape and ranges of the stamp, not its value.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "flash/flash_log.h"

namespace zelkora {
namespace {

// Records what the log hands over; only the verbose switch is ever asked.
class FakeHost : public IFlashHost {
 public:
  std::string InputText(FlashInput) override { return {}; }
  bool InputChecked(FlashCheck check) override {
    asked.push_back(check);
    return verbose;
  }
  void SetLocalPortText(const std::string&) override {}
  void SetProgressPosition(int) override {}
  void SetProgressMax(int) override {}
  void AppendLogLine(std::string_view line) override {
    lines.emplace_back(line);
    line_data.push_back(line.data());
  }
  std::optional<std::string> DevicePassword(std::string_view) override { return std::nullopt; }

  bool verbose = false;
  std::vector<FlashCheck> asked;
  std::vector<std::string> lines;
  // For comparing addresses only: the buffer behind them is written again by the next line, so
  // read the text from the copies in `lines`.
  std::vector<const char*> line_data;
};

TEST(AppendTimeStamp, ZeroPaddedFieldsAndRegionalSeparator) {
  struct Case {
    TLocalTime time;
    char separator;
    const char* stamp;
  } const cases[] = {
      {{14, 3, 7, 45}, ':', "14:03:07 045"},    {{9, 5, 0, 7}, ':', "09:05:00 007"},
      {{21, 5, 0, 0}, ':', "21:05:00 000"},     {{0, 0, 0, 1}, ':', "00:00:00 001"},
      {{23, 59, 59, 999}, ':', "23:59:59 999"}, {{14, 3, 7, 45}, '.', "14.03.07 045"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    AppendTimeStamp(out, c.time, c.separator);
    EXPECT_EQ(out, std::string("x") + c.stamp);  // appended, nothing before it touched
  }
}

// The shape of "hh:nn:ss zzz " with the separator in place of both colons.
void ExpectStampedLine(const std::string& line, const std::string& message) {
  // The stamp takes 12 characters and a space follows, as in "14:03:07 045 ". A wrong length ends
  // this helper at once, which keeps the indexing below in range; the calling test goes on.
  ASSERT_EQ(line.size(), 13 + message.size()) << line;
  const char sep = RegionalTimeSeparator();
  for (std::size_t i = 0; i < 12; ++i) {
    if (i == 2 || i == 5) {
      EXPECT_EQ(line[i], sep) << line;
    } else if (i == 8) {
      EXPECT_EQ(line[i], ' ') << line;
    } else {
      // The cast is needed because isdigit is undefined for a negative char, which a byte above
      // 127 can be.
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[i]))) << line;
    }
  }
  EXPECT_EQ(line[12], ' ') << line;
  EXPECT_EQ(line.substr(13), message);
  EXPECT_LT(std::stoi(line.substr(0, 2)), 24) << line;
  EXPECT_LT(std::stoi(line.substr(3, 2)), 60) << line;
}

TEST(FlashLog, LineIsStampSpaceAndTheMessageUnchanged) {
  FakeHost host;
  TFlashLog log(host);
  const std::string messages[] = {"abc", "", " two  spaces ", "line\r\nbreak",
                                  "\xC3\xA9t\xC3\xA9 [firmware.bin]"};
  for (const auto& m : messages)
    log.Log(m);
  // Fatal, because the loop below uses the index of a line to pick its message.
  ASSERT_EQ(host.lines.size(), std::size(messages));
  for (std::size_t i = 0; i < host.lines.size(); ++i)
    ExpectStampedLine(host.lines[i], messages[i]);
  EXPECT_TRUE(host.asked.empty()) << "Log must not depend on the verbose switch";
}

TEST(FlashLog, VerboseSwitchIsAskedAtEachCall) {
  FakeHost host;
  TFlashLog log(host);
  log.LogVerbose("hidden");
  host.verbose = true;
  log.LogVerbose("shown");
  host.verbose = false;
  log.LogVerbose("hidden again");
  ASSERT_EQ(host.lines.size(), 1u);
  ExpectStampedLine(host.lines[0], "shown");
  // The two hidden calls asked as well: three questions but one line, so the answer is not cached
  // between calls.
  EXPECT_EQ(host.asked, std::vector<FlashCheck>(3, FlashCheck::Verbose));
}

TEST(FlashLog, LinesReuseOneBuffer) {
  FakeHost host;
  TFlashLog log(host);
  // The longest line comes first, 213 characters with its stamp. The later ones fit into the room
  // it made, so the address has no reason to change.
  log.Log(std::string(200, 'x'));
  log.Log("short");
  log.Log(std::string(150, 'y'));
  ASSERT_EQ(host.line_data.size(), 3u);
  EXPECT_EQ(host.line_data[1], host.line_data[0]);
  EXPECT_EQ(host.line_data[2], host.line_data[0]);
}

TEST(LocalTimeNow, FieldsInRange) {
  const TLocalTime t = LocalTimeNow();
  EXPECT_GE(t.hour, 0);
  EXPECT_LT(t.hour, 24);
  EXPECT_GE(t.minute, 0);
  EXPECT_LT(t.minute, 60);
  EXPECT_GE(t.second, 0);
  EXPECT_LE(t.second, 60);  // a leap second
  EXPECT_GE(t.millisecond, 0);
  EXPECT_LT(t.millisecond, 1000);
}

#ifndef _WIN32
// The separator is the single byte that follows the hour field; where there is none, the result is
// a colon. In "%p %I-%M-%S" the space after %p does not count, as no hour stands before it, and
// the result is '-'. For "%r" the second argument is searched instead, so "%I.%M.%S %p" gives '.'.
TEST(TimeSeparatorFromFormat, FirstByteAfterTheHour) {
  struct Case {
    const char* format;
    const char* am_pm;
    char separator;
  } const cases[] = {
      {"%H:%M:%S", "", ':'},
      {"%H.%M.%S", "", '.'},
      {"%Hh%M", "", 'h'},
      {"%OH.%OM.%OS", "", '.'},  // alternative digits
      {"%-k:%M", "", ':'},       // flags
      {"%p %I-%M-%S", "", '-'},  // hour not first
      {"%T", "", ':'},
      {"%R", "", ':'},
      {"%r", "%I.%M.%S %p", '.'},     // the 12-hour format of the locale
      {"%H%M%S", "", ':'},            // nothing between the fields
      {"%H\xE6\x99\x82%M", "", ':'},  // a multi-byte character is no single byte
      {"", "", ':'},
      {"%M:%S", "", ':'},  // no hour at all
      {"%H", "", ':'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeSeparatorFromFormat(c.format, c.am_pm), c.separator) << c.format;
  }
}
#endif

TEST(RegionalTimeSeparator, PrintableAndStable) {
  const char sep = RegionalTimeSeparator();
  // Compared as unsigned, so that a byte above 127 fails the upper bound and does not turn
  // negative where char is signed.
  EXPECT_GE(static_cast<unsigned char>(sep), 32);
  EXPECT_LT(static_cast<unsigned char>(sep), 127);
  EXPECT_EQ(RegionalTimeSeparator(), sep);
}

}  // namespace
}  // namespace zelkora
