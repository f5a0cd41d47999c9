#include "cli/secret_text.h"

namespace zelkora::cli {

void WipeString(std::string& text) {
  text.resize(text.capacity());
  // Through a volatile pointer, so that the stores are not dropped as dead.
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i)
    bytes[i] = 0;
  text.clear();
}

}  // namespace zelkora::cli
