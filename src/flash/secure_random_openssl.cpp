/*
 * Fills a buffer from OpenSSL's random generator, in pieces because RAND_bytes takes an int
 * length.
 */
#include <openssl/rand.h>

#include <climits>

#include "flash/exceptions.h"
#include "flash/secure_random.h"

namespace zelkora {

void SecureRandomBytes(void* buffer, std::size_t count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    const int chunk = count > INT_MAX ? INT_MAX : static_cast<int>(count);
    // Only 1 is success; a failure may be 0 or -1.
    if (RAND_bytes(bytes, chunk) != 1) {
      throw Exception("No random numbers from the crypto library");
    }
    bytes += chunk;
    count -= static_cast<std::size_t>(chunk);
  }
}

}  // namespace zelkora
