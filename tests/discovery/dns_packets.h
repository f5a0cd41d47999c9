#pragma once

// Hand-made DNS messages for the tests: bytes written out as a board would send them, so that
// single bytes can be bent into faults.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zelkora::testing {

using Bytes = std::vector<std::uint8_t>;

inline void Append(Bytes& out, std::initializer_list<int> bytes) {
  for (const int b : bytes)
    out.push_back(static_cast<std::uint8_t>(b));
}

// A name as length-prefixed labels and the root's zero byte.
inline void AppendName(Bytes& out, std::initializer_list<std::string> labels) {
  for (const std::string& label : labels) {
    out.push_back(static_cast<std::uint8_t>(label.size()));
    out.insert(out.end(), label.begin(), label.end());
  }
  out.push_back(0);
}

// A response header: id 0, flags 8400, and the four counts.
inline Bytes ResponseHeader(int questions, int answers, int authorities = 0, int additionals = 0) {
  Bytes out;
  Append(out, {0, 0, 0x84, 0});
  for (const int count : {questions, answers, authorities, additionals}) {
    Append(out, {count >> 8, count & 0xFF});
  }
  return out;
}

}  // namespace zelkora::testing
