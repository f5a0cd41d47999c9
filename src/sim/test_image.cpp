/*
 * Writes a repeatable test file block by block: a fixed-seed xorshift stream supplies the bytes,
 * and a four-byte header overlays the first ones.
 */
#include "sim/test_image.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace zelkora::sim {
namespace {

// Magic, one segment, flash mode DIO, flash size 512 KiB at 40 MHz: the smallest flash, so the
// size check of every board passes.
constexpr std::array<unsigned char, 4> kHeader = {0xE9, 0x01, 0x02, 0x00};

}  // namespace

bool WriteTestImage(const std::string& path, std::int64_t size, std::string* error) {
  // The path is taken as UTF-8; a plain std::string would be read in the system's narrow encoding,
  // which on Windows may differ.
  const std::filesystem::path file(
      std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) {
    *error = std::error_code(errno, std::generic_category()).message();
    return false;
  }
  std::array<char, 64 * 1024> block{};
  // Must not be zero, since xorshift would then yield only zeros.
  std::uint32_t x = 2463534242u;
  for (std::int64_t written = 0; written < size;) {
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), size - written));
    for (std::size_t i = 0; i < n; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      block[i] = static_cast<char>(x & 0xFF);
    }
    if (written == 0)
      for (std::size_t i = 0; i < kHeader.size() && i < n; ++i)
        block[i] = static_cast<char>(kHeader[i]);
    out.write(block.data(), static_cast<std::streamsize>(n));
    written += static_cast<std::int64_t>(n);
  }
  // Closing flushes the buffered rest, so a full disk may show only here; earlier write failures
  // persist in the stream state.
  out.close();
  if (!out) {
    *error = "write failed";
    return false;
  }
  return true;
}

}  // namespace zelkora::sim
