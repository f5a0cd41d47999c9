#pragma once

#include <functional>

#include "flash/local_port.h"

namespace zelkora {

// Where the random local ports of a run come from; by default the program's one sequence
// (RandomLocalPort).
using TLocalPortSource = std::function<int()>;

}  // namespace zelkora
