#include "flash/image_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <utility>

#include "flash/device_text.h"
#include "flash/exceptions.h"
#include "flash/file_platform.h"
#include "flash/md5.h"
#include "net/cancel_token.h"

namespace zelkora {

namespace {

// The digest reads in large blocks: on a regular file a short read still means the end, and
// the system calls per MiB fall from a thousand to sixteen.
constexpr std::size_t kDigestChunk = 64 * 1024;

std::string Quoted(const std::string& name) {
  return "\"" + EscapedText(name) + "\"";
}

// Opens the image for sending, or throws why not.
os::FileHandle OpenExclusively(const std::string& name) {
  bool in_use = false;
  const os::FileHandle file = os::OpenForReading(name, os::FileShare::Nobody, &in_use);
  if (file != os::kNoFile) return file;
  if (in_use) {
    throw EImageInUse("Unable to open file " + Quoted(name) + ": it is in use by another program");
  }
  throw EFOpenError("Unable to open file " + Quoted(name));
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
  // The handle is given up before the result is known, so the destructor does not close it again
  // even when this returns false.
  bool Close() { return os::CloseFile(std::exchange(file_, os::kNoFile)); }
  // Hands the file on: it is no longer closed here.
  void Release() { file_ = os::kNoFile; }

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
    // A file of exactly 128 KiB takes three reads, the last giving 0 bytes. This test comes before
    // the cancel check, so a cancel during a short last block still leaves a complete digest.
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
    // High half first: 0xE9 becomes "e9".
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
  return text;
}

TSharedImage::TSharedImage(const std::string& name) : name_(name), handle_(OpenExclusively(name)) {
  // A constructor that throws gets no destructor call, so the guard owns the handle until Release;
  // from then on ~TSharedImage does.
  OpenFile held(handle_);  // closes it when the digest below throws
  Md5 md5;
  const auto buffer = std::make_unique<unsigned char[]>(kDigestChunk);
  for (;;) {
    // size_ doubles as the read offset: it starts at 0, grows by each block and ends as the file's
    // length.
    const std::int64_t got = os::ReadFileAt(handle_, buffer.get(), kDigestChunk, size_);
    if (got < 0) throw EInOutError("Read error in file " + Quoted(name));
    if (got > 0) md5.Update(buffer.get(), static_cast<std::size_t>(got));
    size_ += got;
    if (static_cast<std::size_t>(got) < kDigestChunk) break;
  }
  digest_ = md5.Finish();
  held.Release();
}

TSharedImage::~TSharedImage() {
  os::CloseFile(handle_);
}

int TSharedImage::ReadAt(std::int64_t offset, void* buffer, int count) const {
  if (count <= 0 || offset >= size_) return 0;
  // Cuts the request at the digested size: with 100 bytes in all, 1460 asked at offset 90 become
  // 10.
  const std::int64_t wanted = std::min<std::int64_t>(count, size_ - offset);
  const std::int64_t got =
      os::ReadFileAt(handle_, buffer, static_cast<std::size_t>(wanted), offset);
  return got > 0 ? static_cast<int>(got) : 0;
}

ImageStream::ImageStream(const std::string& name) : name_(name), handle_(OpenExclusively(name)) {}

ImageStream::ImageStream(const TSharedImage& image)
    : name_(image.Name()), handle_(os::kNoFile), shared_(&image) {}

ImageStream::~ImageStream() {
  // Over a shared image the handle belongs to the TSharedImage, and other streams may still be
  // reading through it.
  if (shared_ == nullptr) os::CloseFile(handle_);
}

std::int64_t ImageStream::Size() {
  if (shared_ != nullptr) return shared_->Size();
  // The size is found by seeking to the end, so the position is put back for the next refill to go
  // on where the last one stopped.
  const std::int64_t here = os::SeekFile(handle_, 0, os::SeekFrom::Current);
  const std::int64_t end = os::SeekFile(handle_, 0, os::SeekFrom::End);
  if (here >= 0) os::SeekFile(handle_, here, os::SeekFrom::Begin);
  return end < 0 ? 0 : end;
}

bool ImageStream::Rewind() {
  // Without dropping the block, the next Read would give out its unread rest before the first byte
  // of the file.
  ahead_pos_ = ahead_len_ = 0;
  if (shared_ != nullptr) {
    offset_ = 0;
    return true;
  }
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
      std::int64_t got = 0;
      if (shared_ != nullptr) {
        got = shared_->ReadAt(offset_, ahead_.get(), static_cast<int>(kReadAhead));
        // ReadAt turns a failure into 0, so the offset never moves backwards.
        offset_ += got;
      } else {
        got = os::ReadFile(handle_, ahead_.get(), kReadAhead);
      }
      ahead_pos_ = 0;
      ahead_len_ = got > 0 ? static_cast<std::size_t>(got) : 0;
      if (ahead_len_ == 0) break;  // the end, or a failed read: both end the sending
    }
    // A request may span two blocks: after 44 pieces of 1460 bytes a full block has 1296 left, so
    // the next piece takes those and 164 from the block that follows.
    const std::size_t take = std::min(wanted - done, ahead_len_ - ahead_pos_);
    std::memcpy(out + done, ahead_.get() + ahead_pos_, take);
    ahead_pos_ += take;
    done += take;
  }
  return static_cast<int>(done);
}

}  // namespace zelkora
