#pragma once

namespace zelkora {

// Starts the system's socket library once for the process (a no-op where none is needed).
// Throws ESocketStartup when it cannot be started.
void SocketLayerStartup();
void SocketLayerCleanup();

}  // namespace zelkora
