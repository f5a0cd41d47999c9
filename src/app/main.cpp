// zelkora-flash: the window program. It takes no options, reads no settings and keeps none.

#include "app/application.h"
#include "app/program.h"

int main(int argc, char** argv) {
  (void)argc;
  zelkora::TToolkitArguments arguments(argv[0]);
  zelkora::TApplication app(arguments.Count(), arguments.Values());
  return zelkora::RunProgram(app, zelkora::TProgramSteps::Real());
}
