#include <windows.h>

#include <string>

#include "flash/file_platform.h"
#include "net/utf16_win32.h"

namespace zelkora::os {

namespace {

// UTF-8 to UTF-16 for the wide file calls. A name that is empty, not valid UTF-8 or holds a
// NUL byte (which would cut it short, making it another name) gives false.
bool Widen(const std::string& name, std::wstring& wide) {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  return Utf16Exact(name, wide);
}

HANDLE Handle(FileHandle file) {
  return reinterpret_cast<HANDLE>(file);
}

}  // namespace

EntryKind QueryEntry(const std::string& name) {
  std::wstring wide;
  if (!Widen(name, wide)) return EntryKind::None;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::None;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Directory : EntryKind::File;
}

FileHandle OpenForReading(const std::string& name, FileShare share, bool* in_use) {
  if (in_use != nullptr) *in_use = false;
  std::wstring wide;
  if (!Widen(name, wide)) return kNoFile;
  // The share mode is what keeps other programs out: readers only for the digest pass,
  // nobody at all while the image is being sent.
  const DWORD share_mode = share == FileShare::Readers ? FILE_SHARE_READ : 0;
  const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, share_mode, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (in_use != nullptr) *in_use = ::GetLastError() == ERROR_SHARING_VIOLATION;
    return kNoFile;
  }
  // Device names such as NUL or CON open too, but have no size and no end: no image.
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    return kNoFile;
  }
  return reinterpret_cast<FileHandle>(file);
}

// Fills the buffer unless the file ends first: callers take a short count for the end.
std::int64_t ReadFile(FileHandle file, void* buffer, std::size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t total = 0;
  while (total < count) {
    const std::size_t left = count - total;
    const DWORD ask = left > MAXDWORD ? MAXDWORD : static_cast<DWORD>(left);
    DWORD got = 0;
    if (!::ReadFile(Handle(file), out + total, ask, &got, nullptr)) return -1;
    if (got == 0) break;
    total += got;
  }
  return static_cast<std::int64_t>(total);
}

// An offset in the OVERLAPPED structure reads from there on a synchronous handle too; the
// system keeps calls on one handle from mixing.
std::int64_t ReadFileAt(FileHandle file, void* buffer, std::size_t count, std::int64_t offset) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t total = 0;
  while (total < count) {
    const std::size_t left = count - total;
    const DWORD ask = left > MAXDWORD ? MAXDWORD : static_cast<DWORD>(left);
    const auto at = static_cast<std::uint64_t>(offset) + total;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!::ReadFile(Handle(file), out + total, ask, &got, &where)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    total += got;
  }
  return static_cast<std::int64_t>(total);
}

std::int64_t SeekFile(FileHandle file, std::int64_t offset, SeekFrom from) {
  const DWORD method = from == SeekFrom::Begin     ? FILE_BEGIN
                       : from == SeekFrom::Current ? FILE_CURRENT
                                                   : FILE_END;
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER position{};
  if (!::SetFilePointerEx(Handle(file), distance, &position, method)) return -1;
  return position.QuadPart;
}

bool CloseFile(FileHandle file) {
  if (file == kNoFile) return true;
  return ::CloseHandle(Handle(file)) != 0;
}

}  // namespace zelkora::os
