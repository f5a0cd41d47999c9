#pragma once

#include <string>
#include <string_view>

namespace zelkora {

// A text that came from the network, made fit for one log line: control bytes, DEL and bytes
// that are not valid UTF-8 are escaped, and a long text is cut with a note of its length.
std::string DeviceText(std::string_view text);

}  // namespace zelkora
