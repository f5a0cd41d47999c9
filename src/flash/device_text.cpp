#include "flash/device_text.h"

namespace zelkora {

std::string DeviceText(std::string_view text) {
  return std::string(text);
}

}  // namespace zelkora
