#include "cli/board_report.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "cli/exit_status.h"
#include "flash/device_text.h"
#include "flash/file_platform.h"
#include "flash/trim.h"

namespace zelkora::cli {

namespace {

const char* ResultName(TFlashResult result) {
  switch (result) {
    case TFlashResult::Updated:
      return "updated";
    case TFlashResult::Cancelled:
      return "cancelled";
    case TFlashResult::Failed:
    case TFlashResult::Error:
      return "failed";
  }
  return "failed";
}

// The port texts are checked digits; a service name, which the options never let through,
// would count as 0.
int PortNumber(const std::string& text) {
  int port = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || port > 65535) return 0;
    port = port * 10 + (c - '0');
  }
  return port;
}

}  // namespace

std::string SummaryText(const TFlashOutcome& outcome, const std::string& last_message,
                        const std::string& image_file) {
  switch (outcome.result) {
    case TFlashResult::Updated:
      return "updated";
    case TFlashResult::Error:
      return MessageForUser(outcome, image_file);
    case TFlashResult::Failed:
    case TFlashResult::Cancelled:
      break;
  }
  return last_message;
}

BoardReport RunReport(const CliOptions& options, const std::string& address,
                      const std::string& port, const TFlashOutcome& outcome,
                      const std::string& message, double seconds, std::int64_t image_bytes) {
  BoardReport report;
  report.address = address;
  if (const auto found = options.found_names.find(address); found != options.found_names.end())
    report.name = found->second;
  report.port = PortNumber(port);
  report.result = ResultName(outcome.result);
  report.message = message;
  report.seconds = std::round(seconds * 1000) / 1000;
  report.bytes_sent = outcome.bytes_sent;
  report.image_bytes = image_bytes;
  return report;
}

std::vector<BoardReport> EveryBoard(const CliOptions& options, TFlashResult result,
                                    const std::string& message) {
  const std::int64_t image_bytes = ImageFileBytes(Trim(options.file));
  std::vector<BoardReport> reports;
  for (const std::string& address : options.addresses) {
    TFlashOutcome outcome;
    outcome.result = result;
    reports.push_back(RunReport(options, address, FlashRequestFor(options, address).device_port,
                                outcome, message, 0, image_bytes));
  }
  return reports;
}

std::int64_t ImageFileBytes(const std::string& file) {
  const os::FileHandle handle = os::OpenForReading(file, os::FileShare::Readers);
  if (handle == os::kNoFile) return 0;
  const std::int64_t size = os::SeekFile(handle, 0, os::SeekFrom::End);
  os::CloseFile(handle);
  return size > 0 ? size : 0;
}

std::string ReportJson(const std::vector<BoardReport>& boards) {
  if (boards.empty()) return "[]\n";
  std::string out = "[\n";
  for (std::size_t i = 0; i < boards.size(); ++i) {
    const BoardReport& b = boards[i];
    nlohmann::ordered_json object = {{"address", ValidUtf8(b.address)}};
    if (!b.name.empty()) object["name"] = ValidUtf8(b.name);
    object["port"] = b.port;
    object["result"] = b.result;
    object["message"] = ValidUtf8(b.message);
    object["seconds"] = b.seconds;
    object["bytes_sent"] = b.bytes_sent;
    object["image_bytes"] = b.image_bytes;
    out += "  " + object.dump() + (i + 1 < boards.size() ? ",\n" : "\n");
  }
  out += "]\n";
  return out;
}

}  // namespace zelkora::cli
