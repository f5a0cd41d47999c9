#pragma once

#include <stdexcept>
#include <string>

namespace zelkora {

// Base of every failure the program reports to the user with its message.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// The silent abort: a handler ends itself after logging why. Front ends show nothing for it.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  explicit EAbort(const std::string& message) : Exception(message) {}
};

// A read failed while the image was being digested.
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};

// The image could not be opened for sending.
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

// The image could not be opened for sending because another open of it holds it.
class EImageInUse : public EFOpenError {
 public:
  using EFOpenError::EFOpenError;
};

// The socket library could not be started.
class ESocketStartup : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace zelkora
