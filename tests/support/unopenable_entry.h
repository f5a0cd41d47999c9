#pragma once

#include <cstdint>
#include <string>

namespace zelkora::testing {

// A directory entry that exists and is no folder, but that nobody can open for reading, the
// superuser included, for as long as this object lives. File permissions cannot do that: they
// do not stop the superuser, and the suite runs as the superuser in CI.
class UnopenableEntry {
 public:
  // `path` (UTF-8) names an entry that does not exist yet.
  explicit UnopenableEntry(std::string path);
  ~UnopenableEntry();
  UnopenableEntry(const UnopenableEntry&) = delete;
  UnopenableEntry& operator=(const UnopenableEntry&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::intptr_t held_ = -1;
};

}  // namespace zelkora::testing
