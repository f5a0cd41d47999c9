#pragma once

// zelkora-flash-cli FILE --discovered [ADDRESS...]: the boards a browse finds are updated too,
// side by side with the typed addresses.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/board_report.h"
#include "cli/cli_options.h"
#include "cli/password_source.h"
#include "cli/text_sink.h"
#include "discovery/board_browse.h"
#include "flash/flash_timings.h"
#include "net/cancel_token.h"

namespace zelkora::cli {

using CancellableBrowse = std::function<std::vector<TBoard>(
    const TBrowseOptions& options, const TCancelToken& cancel, std::string* problem)>;

// Browses for options.discover_timeout_seconds and adds the boards found to options.addresses,
// after the typed ones, each at the port it announced (options.found_ports) and with its name
// (options.found_names); a typed address that is found too stays as typed, at --port. One line
// per board found goes to out. Gives the exit status when there is nothing to update: 1 when
// no board answered (one line on out) or the browse could not start (one line on err), 130
// when cancelled; `why`, when given, then gets that line's message.
std::optional<int> AddDiscoveredBoards(CliOptions& options, const TCancelToken& cancel,
                                       ITextSink& out, ITextSink& err,
                                       const CancellableBrowse& browse, std::string* why = nullptr);

// The whole command: the image is checked before the browse, so that a missing file is told
// at once; then the updates go on as for several typed addresses (RunFleet), even for one board.
// reports, when given, gets one report per address; when the command ends before the runs,
// one per typed address with the line that ended it.
int RunDiscovered(CliOptions options, PasswordSource& passwords, const TCancelToken& cancel,
                  ITextSink& out, ITextSink& err, const CancellableBrowse& browse,
                  TFlashTimings timings = {}, std::vector<BoardReport>* reports = nullptr);

}  // namespace zelkora::cli
