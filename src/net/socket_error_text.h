#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelkora {

// The description of a Windows socket error code, as the engine's log has always worded it;
// empty for 0.
std::string SocketErrorText(std::int32_t code);
// The text of a known socket error code; empty for 0 and for codes without a text of their own.
// SocketErrorText adds the fallback text for the latter.
std::string_view KnownSocketErrorText(std::int32_t code);

}  // namespace zelkora
