#pragma once

namespace zelkora {

// The bytes that go to the device, piece by piece: the file itself or its gzip stream.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  // Bytes given, 0 at the end and on a failed read.
  virtual int Read(void* buffer, int count) = 0;
};

}  // namespace zelkora
