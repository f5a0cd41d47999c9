/*
 * Gives each test a uniquely named folder, writes files into it and generates repeatable test
 * bytes. Names come in and full paths go out as UTF-8 through the two converters, while the folder
 * itself is held as a native path. The constructor claims the folder, the methods join names to
 * it, and the destructor deletes the tree.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>

namespace zelkora::testing {

namespace fs = std::filesystem;

// Going through char8_t makes the path read the bytes as UTF-8, not in the platform's narrow
// encoding.
static fs::path FromUtf8(std::string_view s) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

static std::string ToUtf8(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() /
                         ("zf-test-" + std::to_string(rd()) + "-" + std::to_string(++counter));
    std::error_code ec;
    // False also when the folder already exists, so only a folder made by this very call is
    // adopted.
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Files made read-only by a test must not keep the folder alive.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::PathOf(std::string_view name) const {
  return ToUtf8(path_ / FromUtf8(name));
}

std::string TempDir::WriteFile(std::string_view name, std::string_view bytes) const {
  const fs::path p = path_ / FromUtf8(name);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file");
  return ToUtf8(p);
}

std::string ImageBytes(std::size_t n) {
  std::string bytes(n, '\0');
  // The state must not be zero: shifts and XORs would then yield zeros for ever.
  std::uint32_t x = 2463534242u;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<char>(x & 0xFF);
  }
  if (n > 0) bytes[0] = static_cast<char>(0xE9);
  return bytes;
}

}  // namespace zelkora::testing
