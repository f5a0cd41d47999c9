// Every test program, and every program a test starts, browses for boards on no interface
// unless the test names one (the network tests do, inside a namespace of their own): a test
// run by hand, without the presets' environment, sends no multicast onto a real network.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool kNoInterfaces = [] {
  constexpr const char* kName = "ZELKORA_FLASH_MDNS_INTERFACES";
  if (std::getenv(kName) != nullptr) return false;
#ifdef _WIN32
  _putenv_s(kName, "none");
#else
  ::setenv(kName, "none", 0);
#endif
  return true;
}();

}  // namespace
