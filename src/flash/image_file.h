#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "flash/image_source.h"

namespace zelkora {

class TCancelToken;

using TDigest = std::array<std::uint8_t, 16>;

// True when the name designates an entry that is not a directory. Never opens the file.
bool ImageExists(const std::string& name);

// MD5 of the file, read shared with other readers in large blocks. A file that cannot be
// opened gives the digest of empty input; a failed read throws EInOutError. A cancelled token
// stops the reading after the block at hand; the digest is then of no use.
TDigest ImageDigest(const std::string& name, const TCancelToken* cancel = nullptr);

// 32 lower-case hexadecimal digits.
std::string DigestText(const TDigest& digest);

// One image for several runs at once: opened once, read-only and exclusively, digested once,
// and read by position by every run, so that it never takes more than one handle.
class TSharedImage {
 public:
  // Opens as ImageStream does and digests the file; a failed read throws EInOutError.
  explicit TSharedImage(const std::string& name);
  TSharedImage(const TSharedImage&) = delete;
  TSharedImage& operator=(const TSharedImage&) = delete;
  ~TSharedImage();

  const std::string& Name() const { return name_; }
  std::int64_t Size() const { return size_; }
  const TDigest& Digest() const { return digest_; }
  // Bytes read from the offset on; 0 at the end and on a failed read. Safe from any thread.
  int ReadAt(std::int64_t offset, void* buffer, int count) const;

 private:
  std::string name_;
  std::intptr_t handle_;
  std::int64_t size_ = 0;
  TDigest digest_{};
};

// The image opened for sending: read-only, nobody else may open it meanwhile.
class ImageStream final : public ImageSource {
 public:
  // Throws EFOpenError with the message: Unable to open file "<name>"; EImageInUse, with the
  // cause added, when another open holds it.
  explicit ImageStream(const std::string& name);
  // Reads the shared image from its start, by position; the shared image outlives it.
  explicit ImageStream(const TSharedImage& image);
  ImageStream(const ImageStream&) = delete;
  ImageStream& operator=(const ImageStream&) = delete;
  ~ImageStream() override;  // releases: closes the file

  const std::string& Name() const { return name_; }
  std::int64_t Size();
  // Bytes read, 0 at the end of the file and on a failed read.
  int Read(void* buffer, int count) override;
  // Back to the first byte, for a second pass over the same open file; false when the file
  // cannot seek.
  bool Rewind();

 private:
  // Pieces are small; the file is read ahead in larger blocks of one fixed buffer.
  static constexpr std::size_t kReadAhead = 64 * 1024;

  std::string name_;
  std::intptr_t handle_;
  const TSharedImage* shared_ = nullptr;
  std::int64_t offset_ = 0;  // shared: where the next read-ahead starts
  std::unique_ptr<char[]> ahead_;
  std::size_t ahead_pos_ = 0;
  std::size_t ahead_len_ = 0;
};

}  // namespace zelkora
