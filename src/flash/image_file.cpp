#include "flash/image_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <utility>

#include "flash/cancel_token.h"
#include "flash/exceptions.h"
#include "flash/file_platform.h"
#include "flash/md5.h"

namespace zelkora {

namespace {

// The digest reads in large blocks: on a regular file a short read still means the end, and
// the system calls per MiB fall from a thousand to sixteen.
constexpr std::size_t kDigestChunk = 64 * 1024;

std::string Quoted(const std::string& name) {
  return "\"" + name + "\"";
}

// Closes the file on every way out; Close reports whether the system closed it cleanly.
class OpenFile {
 public:
  explicit OpenFile(os::FileHandle file) : file_(file) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (file_ != os::kNoFile) os::CloseFile(file_);
  }
  os::FileHandle Get() const { return file_; }
  bool Close() { return os::CloseFile(std::exchange(file_, os::kNoFile)); }

 private:
  os::FileHandle file_;
};

}  // namespace

bool ImageExists(const std::string& name) {
  return os::QueryEntry(name) == os::EntryKind::File;
}

TDigest ImageDigest(const std::string& name, const TCancelToken* cancel) {
  Md5 md5;
  OpenFile file(os::OpenForReading(name, os::FileShare::Readers));
  // An image nobody may read still gets a digest: the send stream's open reports the problem.
  if (file.Get() == os::kNoFile) return md5.Finish();

  const auto buffer = std::make_unique<unsigned char[]>(kDigestChunk);
  for (;;) {
    const std::int64_t got = os::ReadFile(file.Get(), buffer.get(), kDigestChunk);
    if (got < 0) throw EInOutError("Read error in file " + Quoted(name));
    if (got > 0) md5.Update(buffer.get(), static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < kDigestChunk) break;
    if (cancel != nullptr && cancel->Cancelled()) return md5.Finish();
  }
  if (!file.Close()) throw EInOutError("Close error on file " + Quoted(name));
  return md5.Finish();
}

std::string DigestText(const TDigest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
  return text;
}

ImageStream::ImageStream(const std::string& name)
    : name_(name), handle_(os::OpenForReading(name, os::FileShare::Nobody)) {
  if (handle_ == os::kNoFile) throw EFOpenError("Unable to open file " + Quoted(name));
}

ImageStream::~ImageStream() {
  os::CloseFile(handle_);
}

std::int64_t ImageStream::Size() {
  const std::int64_t here = os::SeekFile(handle_, 0, os::SeekFrom::Current);
  const std::int64_t end = os::SeekFile(handle_, 0, os::SeekFrom::End);
  if (here >= 0) os::SeekFile(handle_, here, os::SeekFrom::Begin);
  return end < 0 ? 0 : end;
}

bool ImageStream::Rewind() {
  ahead_pos_ = ahead_len_ = 0;
  return os::SeekFile(handle_, 0, os::SeekFrom::Begin) == 0;
}

int ImageStream::Read(void* buffer, int count) {
  if (count <= 0) return 0;
  auto* out = static_cast<char*>(buffer);
  std::size_t wanted = static_cast<std::size_t>(count);
  std::size_t done = 0;
  while (done < wanted) {
    if (ahead_pos_ == ahead_len_) {
      if (!ahead_) ahead_ = std::make_unique<char[]>(kReadAhead);
      const std::int64_t got = os::ReadFile(handle_, ahead_.get(), kReadAhead);
      ahead_pos_ = 0;
      ahead_len_ = got > 0 ? static_cast<std::size_t>(got) : 0;
      if (ahead_len_ == 0) break;  // the end, or a failed read: both end the sending
    }
    const std::size_t take = std::min(wanted - done, ahead_len_ - ahead_pos_);
    std::memcpy(out + done, ahead_.get() + ahead_pos_, take);
    ahead_pos_ += take;
    done += take;
  }
  return static_cast<int>(done);
}

}  // namespace zelkora
