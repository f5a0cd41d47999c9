#pragma once

#include <exception>
#include <utility>

namespace zelkora {

// The toolkit is built without exception support: a failure that unwinds through its frames
// skips their destructors and leaks the events being delivered. So while the application's
// guarded dispatch delivers an event, a handler parks what leaves it here and returns; the
// dispatch takes it up as soon as the toolkit has returned and reports it. Outside a guarded
// dispatch (a direct call, a test) the failure simply leaves the handler.
class THandlerGuard {
 public:
  // Marks one guarded delivery for its lifetime; deliveries nest.
  class TDispatch {
   public:
    TDispatch();
    ~TDispatch();
    TDispatch(const TDispatch&) = delete;
    TDispatch& operator=(const TDispatch&) = delete;
  };

  // Runs one handler. Its failure is parked inside a guarded dispatch, passed on outside one.
  template <class Handler>
  static void Run(Handler&& handler) {
    if (!Guarded()) {
      std::forward<Handler>(handler)();
      return;
    }
    try {
      std::forward<Handler>(handler)();
    } catch (...) {
      Park(std::current_exception());
    }
  }

  // The parked failure, if any, which is then no longer parked.
  static std::exception_ptr TakeParked();

 private:
  static bool Guarded();
  static void Park(std::exception_ptr failure);
};

}  // namespace zelkora
