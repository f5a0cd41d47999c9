// Sizes and offsets of images beyond 2 GiB need a 64-bit off_t on 32-bit systems as well.
#define _FILE_OFFSET_BITS 64

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "flash/file_platform.h"

namespace zelkora::os {

namespace {

// A name with a NUL byte in it would reach the system cut short, as another name.
bool Representable(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos;
}

int Fd(FileHandle file) {
  return static_cast<int>(file);
}

}  // namespace

EntryKind QueryEntry(const std::string& name) {
  if (!Representable(name)) return EntryKind::None;
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return EntryKind::None;
  return S_ISDIR(st.st_mode) ? EntryKind::Directory : EntryKind::File;
}

// There are no share modes here. Advisory locks stand in for them: every open of this tool
// takes one, shared for the digest pass and exclusive for the send stream, so two runs on one
// file refuse each other. Programs that take no locks are not kept out.
FileHandle OpenForReading(const std::string& name, FileShare share, bool* in_use) {
  if (in_use != nullptr) *in_use = false;
  if (!Representable(name)) return kNoFile;
  // Non-blocking, so that a FIFO without a writer cannot hang the open; cleared below.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return kNoFile;

  auto fail = [fd] {
    ::close(fd);
    return kNoFile;
  };
  // Only a regular file has a size and an end; a device or a pipe is no image.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail();
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail();

  const int lock = (share == FileShare::Readers ? LOCK_SH : LOCK_EX) | LOCK_NB;
  int rc;
  do {
    rc = ::flock(fd, lock);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (in_use != nullptr) *in_use = errno == EWOULDBLOCK;
    return fail();
  }
  return fd;
}

// Fills the buffer unless the file ends first: callers take a short count for the end.
std::int64_t ReadFile(FileHandle file, void* buffer, std::size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t total = 0;
  while (total < count) {
    const ssize_t got = ::read(Fd(file), out + total, count - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(total);
}

std::int64_t ReadFileAt(FileHandle file, void* buffer, std::size_t count, std::int64_t offset) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t total = 0;
  while (total < count) {
    const ssize_t got = ::pread(Fd(file), out + total, count - total,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(total)));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(total);
}

std::int64_t SeekFile(FileHandle file, std::int64_t offset, SeekFrom from) {
  const int whence = from == SeekFrom::Begin     ? SEEK_SET
                     : from == SeekFrom::Current ? SEEK_CUR
                                                 : SEEK_END;
  const off_t pos = ::lseek(Fd(file), static_cast<off_t>(offset), whence);
  return pos < 0 ? -1 : static_cast<std::int64_t>(pos);
}

bool CloseFile(FileHandle file) {
  if (file == kNoFile) return true;
  // Linux releases the descriptor even when close is interrupted; retrying could close another.
  return ::close(Fd(file)) == 0 || errno == EINTR;
}

}  // namespace zelkora::os
