/*
 * Hands bytes to WriteAll until one write fails, then drops whatever comes later.
 */
#include "cli/text_sink.h"

#include "cli/cli_platform.h"

namespace zelkora::cli {

void FdSink::Write(std::string_view bytes) {
  if (broken_ || bytes.empty()) return;
  if (!WriteAll(fd_, bytes.data(), bytes.size())) broken_ = true;
}

}  // namespace zelkora::cli
