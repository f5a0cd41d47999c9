#include "cli/password_file.h"

#include "flash/device_text.h"
#include "flash/file_platform.h"

namespace zelkora::cli {

namespace {

// Closes on every way out.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path)
      : handle_(os::OpenForReading(path, os::FileShare::Readers)) {}
  ~ReadOnlyFile() {
    if (handle_ != os::kNoFile) os::CloseFile(handle_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  os::FileHandle handle() const { return handle_; }

 private:
  os::FileHandle handle_;
};

}  // namespace

std::string ReadPasswordFile(const std::string& path, SecretText& password) {
  const std::string name = "password file '" + EscapedText(path) + "'";
  switch (os::QueryEntry(path)) {
    case os::EntryKind::None:
      return name + " does not exist";
    case os::EntryKind::Directory:
      return name + " is a directory";
    case os::EntryKind::File:
      break;
  }
  const ReadOnlyFile file(path);
  if (file.handle() == os::kNoFile) return "cannot read " + name;

  // Read straight into the reserved text, one byte past the limit to tell a long line, and
  // room for the byte-order mark that Windows editors put first.
  std::string& text = password.text();
  text.assign(kPasswordFileRead, '\0');
  std::size_t filled = 0;
  std::size_t line_end = std::string::npos;
  while (filled < text.size() && line_end == std::string::npos) {
    const std::int64_t n = os::ReadFile(file.handle(), text.data() + filled, text.size() - filled);
    if (n < 0) {
      WipeString(text);
      return "cannot read " + name;
    }
    if (n == 0) break;
    const std::size_t from = filled;
    filled += static_cast<std::size_t>(n);
    line_end = text.find('\n', from);
    if (line_end >= filled) line_end = std::string::npos;
  }
  std::size_t size = line_end != std::string::npos ? line_end : filled;
  if (size > 0 && text[size - 1] == '\r') --size;
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (std::string_view(text).substr(0, size).starts_with(kByteOrderMark)) {
    // Moved within the text: the bytes left behind are past its size, where the wipe reaches.
    text.erase(0, kByteOrderMark.size());
    size -= kByteOrderMark.size();
  }
  // Shrinking keeps the bytes past the line in the capacity, where the wipe reaches them.
  text.resize(size);
  if (size > kMaxPasswordSize) {
    WipeString(text);
    return name + " has a first line longer than " + std::to_string(kMaxPasswordSize) + " bytes";
  }
  // A device without a password asks for none: an empty one is never the right answer.
  if (size == 0) return name + " has an empty first line";
  return {};
}

}  // namespace zelkora::cli
