#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "cli/cli_platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zelkora::cli {
namespace {

// Sets the variable the way a user's shell hands it over: as text, not as code-page bytes.
void SetVariable(const char* name, const wchar_t* wide_name, const std::wstring& value) {
#ifdef _WIN32
  (void)name;
  ASSERT_EQ(::_wputenv_s(wide_name, value.c_str()), 0);
#else
  (void)wide_name;
  std::string utf8;
  for (const wchar_t c : value) {
    if (c < 0x80) {
      utf8.push_back(static_cast<char>(c));
    } else {  // two bytes are enough for the text used here
      utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  ASSERT_EQ(::setenv(name, utf8.c_str(), 1), 0);
#endif
}

TEST(EnvironmentTextTest, ValueComesAsUtf8) {
  SetVariable("ZF_CLI_TEST_VALUE", L"ZF_CLI_TEST_VALUE", L"p\u00e4ss w\u00f6rd");
  EXPECT_EQ(EnvironmentText("ZF_CLI_TEST_VALUE"), "p\xC3\xA4ss w\xC3\xB6rd");
  EXPECT_EQ(EnvironmentText("ZF_CLI_TEST_NOT_SET"), std::nullopt);
}

}  // namespace
}  // namespace zelkora::cli
