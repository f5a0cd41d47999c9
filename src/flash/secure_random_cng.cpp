/*
 * Fills a buffer from the random generator Windows prefers, in pieces because BCryptGenRandom
 * takes a 32-bit length.
 */
#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <climits>

#include "flash/exceptions.h"
#include "flash/secure_random.h"

namespace zelkora {

void SecureRandomBytes(void* buffer, std::size_t count) {
  auto* bytes = static_cast<UCHAR*>(buffer);
  while (count > 0) {
    const ULONG chunk = count > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(count);
    // A failed NTSTATUS is negative. Pieces filled before the throw stay in the buffer.
    if (::BCryptGenRandom(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0) {
      throw Exception("No random numbers from the system");
    }
    bytes += chunk;
    count -= chunk;
  }
}

}  // namespace zelkora
