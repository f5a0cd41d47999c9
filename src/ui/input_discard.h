#pragma once

namespace zelkora {

// Delivers the events that are waiting, with every input event among them dropped. A handler
// that held the thread for long (a flash run) calls it before it returns: what the user did
// meanwhile is not acted on afterwards, so a second click on Flash does not start a second run
// and keys typed meanwhile do not land in an input.
void DiscardPendingInput();

}  // namespace zelkora
