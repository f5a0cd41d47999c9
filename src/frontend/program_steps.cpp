#include "frontend/program_steps.h"

#include "flash/socket_layer.h"

namespace zelkora {

TProgramSteps TProgramSteps::Real() {
  return {SocketLayerStartup, SocketLayerCleanup};
}

}  // namespace zelkora
