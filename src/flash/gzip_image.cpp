#include "flash/gzip_image.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>

#include "flash/exceptions.h"
#include "flash/md5.h"

namespace zelkora {

namespace {

// Level 9 saves under 1 % more of an executable than 6, in twice the time of each pass: less
// than the flash time it spares.
constexpr int kLevel = 6;
constexpr int kWindowBits = 15 + 16;  // a 32 KiB window, with gzip header and trailer
constexpr int kMemLevel = 8;
constexpr std::size_t kInputBlock = 64 * 1024;
constexpr std::size_t kMeasureBlock = 16 * 1024;

}  // namespace

struct GzipImage::Impl {
  explicit Impl(ImageStream& f) : file(f), limit(f.Size()) {
    if (deflateInit2(&z, kLevel, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
      throw Exception("Out of memory for the compression");
    input = std::make_unique<unsigned char[]>(kInputBlock);
  }
  ~Impl() { deflateEnd(&z); }

  // The next block of the file; the pass's input ends at its limit or at the file's end.
  void Refill() {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(kInputBlock), limit - file_bytes));
    const int got = want == 0 ? 0 : file.Read(input.get(), static_cast<int>(want));
    file_bytes += got;
    z.next_in = input.get();
    z.avail_in = static_cast<uInt>(got);
    if (static_cast<std::size_t>(got) < want) cut_short = sending;
    if (want == 0 || static_cast<std::size_t>(got) < want) input_done = true;
  }

  // Fills out with the stream until it is full or the stream ends; gives the bytes written.
  std::size_t Deflate(unsigned char* out, std::size_t count) {
    z.next_out = out;
    z.avail_out = static_cast<uInt>(count);
    while (z.avail_out > 0 && !finished) {
      if (z.avail_in == 0 && !input_done) Refill();
      if (cut_short) break;
      const int rc = deflate(&z, input_done ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        finished = true;
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        throw Exception("Compression failed");
      }
    }
    return count - z.avail_out;
  }

  ImageStream& file;
  z_stream z{};
  std::unique_ptr<unsigned char[]> input;
  std::int64_t limit;           // bytes of the file this pass compresses
  std::int64_t file_bytes = 0;  // read so far in this pass
  bool sending = false;         // the second pass
  bool input_done = false;
  bool finished = false;
  bool cut_short = false;  // the file ended before the first pass's bytes
};

GzipImage::GzipImage(ImageStream& file) : impl_(std::make_unique<Impl>(file)) {}

GzipImage::~GzipImage() = default;

TGzipSummary GzipImage::Measure(const std::function<void()>& between_blocks) {
  Impl& d = *impl_;
  TGzipSummary summary;
  Md5 md5;
  const auto out = std::make_unique<unsigned char[]>(kMeasureBlock);
  while (!d.finished) {
    const std::size_t n = d.Deflate(out.get(), kMeasureBlock);
    md5.Update(out.get(), n);
    summary.size += static_cast<std::int64_t>(n);
    if (between_blocks) between_blocks();
  }
  summary.file_bytes = d.file_bytes;
  summary.digest = md5.Finish();

  if (deflateReset(&d.z) != Z_OK || !d.file.Rewind()) throw Exception("Compression failed");
  d.limit = d.file_bytes;
  d.file_bytes = 0;
  d.sending = true;
  d.input_done = d.finished = false;
  d.z.avail_in = 0;
  return summary;
}

int GzipImage::Read(void* buffer, int count) {
  Impl& d = *impl_;
  if (count <= 0 || !d.sending || d.cut_short) return 0;
  return static_cast<int>(
      d.Deflate(static_cast<unsigned char*>(buffer), static_cast<std::size_t>(count)));
}

}  // namespace zelkora
