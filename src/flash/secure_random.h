#pragma once

#include <cstddef>

namespace zelkora {

// Bytes from the operating system's cryptographic random source. Throws Exception when the
// source gives none: a predictable value is never handed out instead.
void SecureRandomBytes(void* buffer, std::size_t count);

}  // namespace zelkora
