/*
 * Packs bytes into one gzip stream, unpacks such a stream strictly, and makes repeatable input for
 * compression. Packing takes one call into a buffer sized beforehand; unpacking goes block by
 * block, because the final size is not known.
 */
#include "support/gzip_bytes.h"

#include <zlib.h>

#include <array>
#include <cstdint>

namespace zelkora::testing {

namespace {

// 15 is zlib's largest window, 32 KB; the added 16 selects the gzip format.
constexpr int kGzipWindowBits = 15 + 16;

}  // namespace

std::string Gzip(std::string_view bytes) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    return {};
  // Room for the worst case, so a single Z_FINISH call can complete the stream.
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(rc == Z_STREAM_END ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}

std::optional<std::string> Gunzip(std::string_view stream) {
  z_stream z{};
  if (inflateInit2(&z, kGzipWindowBits) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  std::string out;
  std::array<char, 16 * 1024> block{};
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = static_cast<uInt>(block.size());
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(block.data(), block.size() - z.avail_out);
  }
  // A cut stream leaves the loop with Z_BUF_ERROR, and bytes after the stream's end leave avail_in
  // above 0.
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

std::string FirmwareLikeBytes(std::size_t n) {
  static constexpr std::string_view kWords[] = {
      "wifi_station_connect", "\x12\xc1\x32\x61\x00\x00", "ESP8266 update",  "\x0c\x02\x1d\xf0",
      "lwip tcp_output",      "\x00\x00\x00\x00",         "HTTP/1.1 200 OK", "\xe0\x87\x11\x40"};
  std::string bytes;
  bytes.reserve(n);
  // A fixed seed gives the same bytes for the same n; it must not be 0, where xorshift would stay.
  std::uint32_t x = 2463534242u;
  while (bytes.size() < n) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    if (x % 4 == 0)
      bytes.push_back(static_cast<char>(x >> 24));  // noise
    else
      bytes.append(kWords[(x >> 8) % std::size(kWords)]);
  }
  // The last word may run past n.
  bytes.resize(n);
  if (n > 0) bytes[0] = static_cast<char>(0xE9);
  return bytes;
}

}  // namespace zelkora::testing
