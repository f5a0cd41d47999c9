#pragma once

#include <cstddef>

#include "flash/image_file.h"

namespace zelkora {

// MD5 from the platform's crypto library.
class Md5 {
 public:
  Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;
  ~Md5();
  void Update(const void* data, std::size_t length);
  TDigest Finish();

 private:
  void* state_;
};

}  // namespace zelkora
