#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/text_sink.h"

namespace zelkora::cli::testing {

// Keeps every write apart, so that a test sees how output was cut into system calls.
class StringSink final : public ITextSink {
 public:
  void Write(std::string_view bytes) override { writes.emplace_back(bytes); }
  std::string All() const {
    std::string all;
    for (const std::string& w : writes)
      all += w;
    return all;
  }
  std::vector<std::string> writes;
};

}  // namespace zelkora::cli::testing
