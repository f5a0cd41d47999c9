#include "win32_window/inputs_store.h"

#include <windows.h>

#include "flash/utf16_win32.h"
#include "frontend/saved_inputs_text.h"

namespace zelkora::win32 {

namespace {

std::wstring AppData() {
  const DWORD size = ::GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
  // The size includes the terminator, so 0 is a missing variable and 1 an empty one.
  if (size <= 1) return {};
  std::wstring value(size, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(L"APPDATA", value.data(), size);
  // The second call counts without the terminator: for "C:\A" the size is 5 and got is 4. If the
  // value grew between the calls, got is not below size and the result is empty.
  value.resize(got < size ? got : 0);
  return value;
}

std::wstring Folder() {
  const std::wstring app_data = AppData();
  return app_data.empty() ? std::wstring() : app_data + L"\\Zelkora";
}

class TFile {
 public:
  explicit TFile(HANDLE handle) : handle_(handle) {}
  ~TFile() { Close(); }
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;
  bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  // Closes at most once, as the handle is marked invalid afterwards; the destructor then has
  // nothing left to do.
  bool Close() {
    if (!Open()) return true;
    const bool closed = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

}  // namespace

std::wstring InputsFileName() {
  const std::wstring folder = Folder();
  return folder.empty() ? std::wstring() : folder + L"\\zelkora-flash.ini";
}

TSavedInputs LoadInputs(const TSavedInputs& defaults) {
  const std::wstring name = InputsFileName();
  if (name.empty()) return defaults;
  TFile file(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Open()) return defaults;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size) ||
      static_cast<unsigned long long>(size.QuadPart) > kLargestSavedInputsText) {
    return defaults;
  }
  std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  if (!text.empty() &&
      (!::ReadFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &got, nullptr) ||
       got != text.size())) {
    return defaults;
  }
  return SavedInputsFromText(text, defaults);
}

bool StoreInputs(const TSavedInputs& inputs) {
  const std::wstring folder = Folder();
  if (folder.empty()) return false;
  ::CreateDirectoryW(folder.c_str(), nullptr);  // there already, or the write below fails
  const std::wstring name = InputsFileName();
  // Two windows closing at once write temporary files of their own.
  const std::wstring temporary = name + L"." + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
  const std::string text = SavedInputsText(inputs);
  bool written = false;
  {
    TFile file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Open()) return false;
    DWORD put = 0;
    written =
        ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &put, nullptr) &&
        put == text.size() && ::FlushFileBuffers(file.Get());
    // Close stands first so that it runs even after a failed write. The file was opened without
    // sharing, so it must be closed before the move below.
    written = file.Close() && written;
  }
  if (written && ::MoveFileExW(temporary.c_str(), name.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  ::DeleteFileW(temporary.c_str());
  return false;
}

}  // namespace zelkora::win32
