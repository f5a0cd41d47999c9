#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/discover_options.h"
#include "cli/text_sink.h"
#include "discovery/board_browse.h"
#include "net/cancel_token.h"

namespace zelkora::cli {

using BoardBrowser =
    std::function<std::vector<TBoard>(const TBrowseOptions& options, std::string* problem)>;

// Browses for the options' time and writes the boards to `out` as a table or as JSON; gives
// the exit status: 0 when a board was found, 1 when none was (one line says so) or the browse
// could not start (one line on `err` says why), 130 when the token was cancelled by then (one
// line on `err`, nothing on `out`).
int RunDiscover(const DiscoverOptions& options, ITextSink& out, ITextSink& err,
                const BoardBrowser& browse, const TCancelToken* cancel = nullptr);

// The same on the standard outputs, with the real browse; Ctrl-C and SIGTERM cancel it.
int RunDiscoverCommand(const DiscoverOptions& options);

}  // namespace zelkora::cli
