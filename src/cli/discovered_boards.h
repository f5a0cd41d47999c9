#pragma once

// zelkora-flash-cli FILE --discovered [ADDRESS...]: the boards a browse finds are updated too,
// side by side with the typed addresses.

#include <functional>
#include <optional>
#include <string>
#include <vector>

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
// after the typed ones, each at the port it announced (options.found_ports); a typed address
// that is found too stays as typed, at --port. One line per board found goes to out. Gives the
// exit status when there is nothing to update: 1 when no board answered (one line on out) or
// the browse could not start (one line on err), 130 when cancelled.
std::optional<int> AddDiscoveredBoards(CliOptions& options, const TCancelToken& cancel,
                                       ITextSink& out, ITextSink& err,
                                       const CancellableBrowse& browse);

// The whole command: the image is checked before the browse, so that a missing file is told
// at once; then the updates go on as for several typed addresses (RunFleet), even for one board.
int RunDiscovered(CliOptions options, PasswordSource& passwords, const TCancelToken& cancel,
                  ITextSink& out, ITextSink& err, const CancellableBrowse& browse,
                  TFlashTimings timings = {});

}  // namespace zelkora::cli
