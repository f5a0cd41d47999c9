#pragma once

#include <memory>
#include <string>

#include "frontend/firewall_check.h"

namespace zelkora {

// The system's firewall interface (INetFwPolicy2), read without administrator rights. Every
// call that fails gives nullopt; where the interface cannot be created, every call fails.
std::unique_ptr<IFirewall> SystemFirewall();

// The running program's full path (UTF-8); empty when it cannot be told.
std::string ThisProgramPath();

}  // namespace zelkora
