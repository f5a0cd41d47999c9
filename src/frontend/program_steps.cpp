/*
 * Fills the replaceable start-up steps with the real socket layer functions.
 */
#include "frontend/program_steps.h"

#include "flash/block_socket.h"

namespace zelkora {

TProgramSteps TProgramSteps::Real() {
  return {SocketLayerStartup, SocketLayerCleanup};
}

}  // namespace zelkora
