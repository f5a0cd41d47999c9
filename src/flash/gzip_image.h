#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "flash/image_file.h"
#include "flash/image_source.h"

namespace zelkora {

// What the first pass over the image found.
struct TGzipSummary {
  std::int64_t file_bytes = 0;  // bytes the file gave; fewer than its size when it shrank
  std::int64_t size = 0;        // of the gzip stream
  TDigest digest{};             // of the gzip stream
};

// A firmware image gzipped on the fly, without ever holding it: the stream is made twice with
// the same settings, first for its size and digest (the invitation needs them before the first
// byte goes), then again while it is sent. Deflate gives the same bytes both times.
class GzipImage final : public ImageSource {
 public:
  // The file stays open, and held, for both passes; as many bytes as it has now are compressed.
  explicit GzipImage(ImageStream& file);
  GzipImage(const GzipImage&) = delete;
  GzipImage& operator=(const GzipImage&) = delete;
  ~GzipImage() override;

  // The first pass. between_blocks runs after each block (a cancel check may throw out of it).
  // Leaves everything ready for the sending pass.
  TGzipSummary Measure(const std::function<void()>& between_blocks);
  // The sending pass, piece by piece. It stops short, without finishing the stream, where the
  // file gives fewer bytes than in the first pass.
  int Read(void* buffer, int count) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelkora
