#pragma once

#include <cstdint>
#include <string>

namespace zelkora::sim {

// Writes `size` bytes that devices take as a firmware image: the image magic byte, a
// flash-size field that every board's flash holds, then the same pseudo-random bytes on every
// call. False, with the reason in *error, when the file cannot be written.
bool WriteTestImage(const std::string& path, std::int64_t size, std::string* error);

}  // namespace zelkora::sim
