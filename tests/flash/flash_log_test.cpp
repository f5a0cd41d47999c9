/*
 * Checks the time stamp and the log lines built from it. FakeEvents takes the place of the front
 * end and keeps the text and the address of each line that a TFlashLog bound to it hands over.
 * Where a test supplies the time, the stamp is compared exactly; lines stamped with the current
 * time are checked for shape and range. The separator gets tests of its own, and the one that
 * reads it from a time format is left out on Windows.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "flash/flash_log.h"

namespace zelkora {
namespace {

// Records the lines the log hands over.
class FakeEvents : public IFlashEvents {
 public:
  void LogLine(std::string_view line) override {
    lines.emplace_back(line);
    // Kept to compare addresses, not to read through: the log may overwrite the buffer with its
    // next line, which is why the text is copied above.
    line_data.push_back(line.data());
  }
  void Progress(int, int) override {}
  void LocalPortChosen(const std::string&) override {}
  std::optional<std::string> PasswordWanted(std::string_view) override { return std::nullopt; }

  std::vector<std::string> lines;
  std::vector<const char*> line_data;
};

// The fields are hour, minute, second and millisecond, and the separator replaces both colons but
// not the space: {14, 3, 7, 45} with '.' gives "14.03.07 045".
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
  // The stamp takes 13 characters: 8 for the time, a space, 3 for the milliseconds and a space.
  // The assertion comes first because the indexing below needs that length.
  ASSERT_EQ(line.size(), 13 + message.size()) << line;
  const char sep = RegionalTimeSeparator();
  for (std::size_t i = 0; i < 12; ++i) {
    if (i == 2 || i == 5) {
      EXPECT_EQ(line[i], sep) << line;
    } else if (i == 8) {
      EXPECT_EQ(line[i], ' ') << line;
    } else {
      // isdigit is undefined for negative values, which a plain char can hold, hence the cast.
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[i]))) << line;
    }
  }
  EXPECT_EQ(line[12], ' ') << line;
  EXPECT_EQ(line.substr(13), message);
  EXPECT_LT(std::stoi(line.substr(0, 2)), 24) << line;
  EXPECT_LT(std::stoi(line.substr(3, 2)), 60) << line;
}

TEST(FlashLog, LineIsStampSpaceAndTheMessageUnchanged) {
  FakeEvents events;
  TFlashLog log(events, false);  // Log does not depend on the verbose switch
  // The log passes on line breaks, outer spaces and UTF-8 bytes as they are, and an empty message
  // still gives a line of 13 characters.
  const std::string messages[] = {"abc", "", " two  spaces ", "line\r\nbreak",
                                  "\xC3\xA9t\xC3\xA9 [firmware.bin]"};
  for (const auto& m : messages)
    log.Log(m);
  ASSERT_EQ(events.lines.size(), std::size(messages));
  for (std::size_t i = 0; i < events.lines.size(); ++i)
    ExpectStampedLine(events.lines[i], messages[i]);
}

TEST(FlashLog, VerboseLinesOnlyWithTheVerboseSwitch) {
  FakeEvents quiet_events;
  TFlashLog quiet(quiet_events, false);
  quiet.LogVerbose("hidden");
  EXPECT_TRUE(quiet_events.lines.empty());
  FakeEvents verbose_events;
  TFlashLog verbose(verbose_events, true);
  verbose.LogVerbose("shown");
  ASSERT_EQ(verbose_events.lines.size(), 1u);
  ExpectStampedLine(verbose_events.lines[0], "shown");
}

TEST(FlashLog, LinesReuseOneBuffer) {
  FakeEvents events;
  TFlashLog log(events, false);
  // The longest line comes first, so the later ones fit the capacity it left; with a short line
  // first, the buffer could move as it grew and the addresses would differ.
  log.Log(std::string(200, 'x'));
  log.Log("short");
  log.Log(std::string(150, 'y'));
  ASSERT_EQ(events.line_data.size(), 3u);
  EXPECT_EQ(events.line_data[1], events.line_data[0]);
  EXPECT_EQ(events.line_data[2], events.line_data[0]);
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
// The separator is the byte right after the hour field, whichever form that field takes. In
// "%H%M%S" that byte is the '%' of the next field, so ':' is used instead, as it is for a
// multi-byte character or a missing hour. "%r" is looked up in the second argument, where
// "%I.%M.%S %p" gives '.'.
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
  EXPECT_GE(static_cast<unsigned char>(sep), 32);
  EXPECT_LT(static_cast<unsigned char>(sep), 127);
  // ExpectStampedLine asks for the separator apart from the log's own use of it, so the two must
  // agree.
  EXPECT_EQ(RegionalTimeSeparator(), sep);
}

}  // namespace
}  // namespace zelkora
