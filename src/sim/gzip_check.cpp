#include "sim/gzip_check.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace zelkora::sim {

namespace {

constexpr unsigned char kGzipFirst = 0x1F;
constexpr unsigned char kGzipSecond = 0x8B;
constexpr unsigned char kDeflateMethod = 0x08;
constexpr int kGzipWindowBits = 15 + 16;  // a gzip stream only, with any window up to 32 KiB

// Unpacks into one fixed buffer, keeping only the first byte: memory stays flat.
class Inflater {
 public:
  Inflater() { ok_ = inflateInit2(&z_, kGzipWindowBits) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // The first unpacked byte, or -1 when the stream does not unpack whole and alone.
  int FirstByte(std::string_view image) {
    if (!ok_) return -1;
    int first = -1;
    std::array<unsigned char, 16 * 1024> out{};
    std::size_t offset = 0;
    for (;;) {
      // zlib counts in 32 bits; feed large images in parts.
      if (z_.avail_in == 0 && offset < image.size()) {
        const std::size_t part = std::min<std::size_t>(image.size() - offset, 1u << 30);
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(image.data() + offset));
        z_.avail_in = static_cast<uInt>(part);
        offset += part;
      }
      z_.next_out = out.data();
      z_.avail_out = static_cast<uInt>(out.size());
      const int rc = inflate(&z_, Z_NO_FLUSH);
      if (first < 0 && z_.avail_out < out.size()) first = out[0];
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK) return -1;  // a damaged or cut stream
    }
    // Bytes after the stream would not be unpacked by anybody.
    const bool alone = z_.avail_in == 0 && offset == image.size();
    return alone ? first : -1;
  }

 private:
  z_stream z_{};
  bool ok_ = false;
};

}  // namespace

bool LooksGzip(std::string_view image) {
  return image.size() >= 2 && static_cast<unsigned char>(image[0]) == kGzipFirst &&
         static_cast<unsigned char>(image[1]) == kGzipSecond;
}

bool GzipHoldsFirmware(std::string_view image) {
  if (!LooksGzip(image) || image.size() < 3 ||
      static_cast<unsigned char>(image[2]) != kDeflateMethod)
    return false;
  return Inflater().FirstByte(image) == 0xE9;
}

}  // namespace zelkora::sim
