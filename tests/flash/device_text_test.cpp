// Texts from the network as they reach a log line.
#include <gtest/gtest.h>

#include <string>

#include "flash/device_text.h"

namespace zelkora::testing {
namespace {

struct TextCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::string in;
  std::string shown;
};

class DeviceTextCases : public ::testing::TestWithParam<TextCase> {};

TEST_P(DeviceTextCases, AreShownOnOneSafeLine) {
  EXPECT_EQ(DeviceText(GetParam().in), GetParam().shown);
}

// The C1 input is split into two literals because a hex escape swallows the hex digits after it,
// so \x9b31 would be one escape. The case with a NUL passes its length, 7, since a plain C string
// would end there. Among the malformed inputs, c0 af is an overlong "/", ed a0 80 would decode to
// U+D800, and f4 90 80 80 to U+110000, one past the last code point. A backslash is not doubled,
// so the shown text cannot be turned back into the bytes.
INSTANTIATE_TEST_SUITE_P(
    Device, DeviceTextCases,
    ::testing::Values(TextCase{"PlainStaysAsItIs", "ERROR[7]: MD5 verification failed",
                               "ERROR[7]: MD5 verification failed"},
                      TextCase{"Empty", "", ""},
                      TextCase{"LineBreaksAndTab", "a\r\nb\tc", "a\\r\\nb\\tc"},
                      TextCase{"BellEscapeNulAndDel", std::string("\a\x1b[2J\0\x7f", 7),
                               "\\x07\\x1b[2J\\x00\\x7f"},
                      TextCase{"ValidUtf8Stays", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80",
                               "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80"},
                      TextCase{"C1ControlIsEscapedByteWise",
                               "a\xc2\x9b"
                               "31mb",
                               "a\\xc2\\x9b31mb"},
                      TextCase{"LineSeparators", "a\xe2\x80\xa8z\xe2\x80\xa9",
                               "a\\xe2\\x80\\xa8z\\xe2\\x80\\xa9"},
                      TextCase{"LoneContinuationAndBadLead", "\x80x\xff", "\\x80x\\xff"},
                      TextCase{"TruncatedSequenceAtTheEnd", "ok\xe2\x82", "ok\\xe2\\x82"},
                      TextCase{"TruncatedSequenceBeforeAscii", "\xe2\x82z", "\\xe2\\x82z"},
                      TextCase{"Overlong", "\xc0\xaf\xe0\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf"},
                      TextCase{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                      TextCase{"BeyondUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
                      TextCase{"BackslashStays", "C:\\x", "C:\\x"}),
    [](const auto& info) { return info.param.name; });

TEST(DeviceTextLength, IsCutAtThreeHundredCharactersWithItsLength) {
  // The limit is inclusive: 300 characters pass untouched, and the 301st brings the cut and the
  // tail.
  EXPECT_EQ(DeviceText(std::string(300, 'a')), std::string(300, 'a'));
  EXPECT_EQ(DeviceText(std::string(301, 'a')), std::string(300, 'a') + "... (301 bytes in all)");
  // A datagram as large as they come stays one short line.
  EXPECT_EQ(DeviceText(std::string(65507, '\n')), [] {
    std::string s;
    // The limit counts characters of the input, not of the output: 300 line breaks are kept and
    // shown as 600 characters.
    for (int i = 0; i < 300; ++i)
      s += "\\n";
    return s;
  }() + "... (65507 bytes in all)");
  // Characters, not bytes, are counted: 300 two-byte letters fit whole.
  std::string umlauts;
  for (int i = 0; i < 300; ++i)
    umlauts += "\xc3\xa4";
  EXPECT_EQ(DeviceText(umlauts), umlauts);
  // The cut goes by characters but the tail reports bytes: 300 letters of two bytes and one "!"
  // make 301 characters and 601 bytes.
  EXPECT_EQ(DeviceText(umlauts + "!"), umlauts + "... (601 bytes in all)");
}

TEST(DeviceTextUtf8, OnlyWellFormedSequencesAreUtf8) {
  // IsUtf8 judges the encoding alone: the escape byte and DEL, which DeviceText escapes, pass
  // here.
  for (const std::string text :
       {"", "plain", "\t\x1b[2J\x7f", "\xc3\xa4 \xe3\x83\x95 \xf0\x9f\x98\x80"}) {
    // Escaped, so that a failure message cannot send raw control bytes to the terminal.
    EXPECT_TRUE(IsUtf8(text)) << EscapedText(text);
  }
  for (const std::string text : {"\x80", "a\xff", "ok\xe2\x82", "\xc0\xaf", "\xed\xa0\x80",
                                 "\xf4\x90\x80\x80", "\xe2\x82z"}) {
    EXPECT_FALSE(IsUtf8(text)) << EscapedText(text);
  }
}

}  // namespace
}  // namespace zelkora::testing
