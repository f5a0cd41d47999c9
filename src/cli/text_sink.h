#pragma once

#include <string_view>

namespace zelkora::cli {

// Where the front end's bytes go: a descriptor in the program, a string in tests.
class ITextSink {
 public:
  virtual ~ITextSink() = default;
  // One call, one piece of output: callers hand over whole lines or whole frames.
  virtual void Write(std::string_view bytes) = 0;
};

// Writes straight to a descriptor, one system call per piece, so that every line is out
// before the run's next step. After the first refusal (the reader has gone) it stays quiet:
// the update must go on even when nobody reads its log.
class FdSink final : public ITextSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void Write(std::string_view bytes) override;
  bool Broken() const { return broken_; }

 private:
  int fd_;
  bool broken_ = false;
};

}  // namespace zelkora::cli
