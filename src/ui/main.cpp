// zelkora-flash: the window program. It takes no options; it keeps its inputs from one start
// to the next.

#include <optional>

#include "frontend/board_discovery.h"
#include "ui/application.h"
#include "ui/program.h"
#include "ui/toolkit_start.h"

int main(int argc, char** argv) {
  (void)argc;
  zelkora::TToolkitArguments arguments(argv[0]);
  std::optional<zelkora::TToolkitStartGuard> start_guard(std::in_place, argv[0]);
  zelkora::TApplication app(arguments.Count(), arguments.Values());
  start_guard.reset();
  return zelkora::RunProgram(app, zelkora::TProgramSteps::Real(), zelkora::DiscoveryBrowse());
}
