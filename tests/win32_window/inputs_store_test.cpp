// The Win32 window's store of its kept inputs, in-process: the case table both windows share
// (saved_inputs_cases.h), read from %APPDATA%\Zelkora\zelkora-flash.ini.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "saved_inputs_cases.h"
#include "support/temp_dir.h"
#include "win32_window/inputs_store.h"

namespace zelkora::testing {
namespace {

// APPDATA names a folder of the test's own for as long as it lives.
class OwnAppData {
 public:
  OwnAppData() {
    wchar_t value[32768];
    const DWORD got = ::GetEnvironmentVariableW(L"APPDATA", value, 32768);
    if (got > 0 && got < 32768) saved_ = value;
    ::SetEnvironmentVariableW(L"APPDATA", dir_.Path().wstring().c_str());
  }
  ~OwnAppData() { ::SetEnvironmentVariableW(L"APPDATA", saved_ ? saved_->c_str() : nullptr); }
  OwnAppData(const OwnAppData&) = delete;
  OwnAppData& operator=(const OwnAppData&) = delete;
  std::filesystem::path File() const { return dir_.Path() / "Zelkora" / "zelkora-flash.ini"; }

 private:
  TempDir dir_;
  std::optional<std::wstring> saved_;
};

TEST(InputsStore, EachCaseGivesItsInputs) {
  const OwnAppData app_data;
  ASSERT_EQ(std::filesystem::path(win32::InputsFileName()), app_data.File());
  const TSavedInputs defaults;
  EXPECT_TRUE(SameInputs(win32::LoadInputs(defaults), defaults)) << "no file yet";
  std::filesystem::create_directories(app_data.File().parent_path());
  for (const SavedInputsCase& c : SavedInputsCases()) {
    SCOPED_TRACE(c.name);
    std::ofstream(app_data.File(), std::ios::binary | std::ios::trunc) << c.file;
    const TSavedInputs read = win32::LoadInputs(defaults);
    EXPECT_TRUE(SameInputs(read, c.expected)) << ShowInputs(read);
  }
  // A folder in the file's place.
  std::filesystem::remove(app_data.File());
  std::filesystem::create_directory(app_data.File());
  EXPECT_TRUE(SameInputs(win32::LoadInputs(defaults), defaults));
}

TEST(InputsStore, WhatIsStoredComesBack) {
  const OwnAppData app_data;
  const TSavedInputs kept{
      "C:\\fw\\b\xC3\xA4r, v2;#.bin", " 10.0.0.7 ", "ota", false, "$1F40", true, true};
  ASSERT_TRUE(win32::StoreInputs(kept));
  const TSavedInputs read = win32::LoadInputs({});
  EXPECT_TRUE(SameInputs(read, kept)) << ShowInputs(read);
}

}  // namespace
}  // namespace zelkora::testing
