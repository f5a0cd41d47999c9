// A file held open with no sharing: every other open of it fails until the handle is closed.
#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "support/unopenable_entry.h"

namespace zelkora::testing {

UnopenableEntry::UnopenableEntry(std::string path) : path_(std::move(path)) {
  const std::wstring wide =
      std::filesystem::path(std::u8string(path_.begin(), path_.end())).wstring();
  const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path_);
  held_ = reinterpret_cast<std::intptr_t>(file);
  // Content, so that a digest that read the file would differ from the digest of nothing.
  DWORD written = 0;
  if (!::WriteFile(file, "abc", 3, &written, nullptr) || written != 3) {
    ::CloseHandle(file);
    throw std::runtime_error("cannot write " + path_);
  }
}

UnopenableEntry::~UnopenableEntry() {
  ::CloseHandle(reinterpret_cast<HANDLE>(held_));
  // The temporary folder removes the file.
}

}  // namespace zelkora::testing
