#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelkora::testing {

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Writes a file (name may contain UTF-8) and returns its full path as UTF-8.
  std::string WriteFile(std::string_view name, std::string_view bytes) const;
  std::string PathOf(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// Bytes 0..n-1 of a deterministic pattern whose first byte is 0xE9, like a real image.
std::string ImageBytes(std::size_t n);

}  // namespace zelkora::testing
