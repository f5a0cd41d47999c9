#pragma once

#include <string_view>

namespace zelkora::sim {

// The image starts as a gzip stream does (1F 8B).
bool LooksGzip(std::string_view image);

// A gzip image a board's boot loader can unpack: a gzip header with deflate, a stream that
// unpacks whole with a good check sum, and firmware (first byte 0xE9) inside.
bool GzipHoldsFirmware(std::string_view image);

}  // namespace zelkora::sim
