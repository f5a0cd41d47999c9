#pragma once

#include <cstddef>
#include <string>

namespace zelkora::cli {

// Overwrites every byte the string holds, its spare capacity included, then empties it.
void WipeString(std::string& text);

// A password while the program holds it: its memory is overwritten before it goes back, and it
// is never copied or moved (a move would leave the bytes behind in the source).
class SecretText {
 public:
  // Reserved up front, so that filling it never leaves a copy in freed memory.
  explicit SecretText(std::size_t capacity) { text_.reserve(capacity); }
  ~SecretText() { WipeString(text_); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  std::string& text() { return text_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace zelkora::cli
