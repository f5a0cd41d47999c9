#include "cli/discover_command.h"

#include "cli/board_listing.h"
#include "cli/cli_options.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"
#include "flash/device_text.h"

namespace zelkora::cli {

int RunDiscover(const DiscoverOptions& options, ITextSink& out, ITextSink& err,
                const BoardBrowser& browse, const TCancelToken* cancel) {
  TBrowseOptions browse_options;
  browse_options.timeout_ms = options.timeout_seconds * 1000;
  std::string problem;
  const std::vector<TBoard> boards = browse(browse_options, &problem);
  // What a cut browse found is no answer: a script reading the JSON gets nothing.
  if (cancel != nullptr && cancel->Cancelled()) {
    err.Write("Discovery cancelled: " + EscapedText(cancel->Reason()) + "\n");
    return kExitInterrupted;
  }
  if (!problem.empty()) {
    if (options.json) out.Write("[]\n");
    // The problem may quote an interface name from the environment.
    PrintProgramError(err, EscapedText(problem));
    return 1;
  }
  if (boards.empty()) {
    const std::string none =
        "No boards found in " + std::to_string(options.timeout_seconds) + " s\n";
    // A script reading the JSON still gets an array; the words go beside it.
    if (options.json) {
      out.Write("[]\n");
      err.Write(none);
    } else {
      out.Write(none);
    }
    return 1;
  }
  out.Write(options.json ? BoardJson(boards) : BoardTable(boards));
  return 0;
}

int RunDiscoverCommand(const DiscoverOptions& options) {
  FdSink out(1);
  FdSink err(2);
  TCancelToken cancel;
  const InterruptCancels interrupt(cancel);
  return RunDiscover(
      options, out, err,
      [&cancel](const TBrowseOptions& o, std::string* problem) {
        return BrowseBoards(o, &cancel, problem);
      },
      &cancel);
}

}  // namespace zelkora::cli
