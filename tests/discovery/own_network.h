#pragma once

// A network of the test program's own: a new network namespace in which only loopback exists,
// up, with multicast, and 224.0.0.0/4 routed to it. Whatever the tests send there, multicast
// included, reaches nothing outside. Made once, before any thread, by the suite's main().

#include <gtest/gtest.h>

#include <string>

namespace zelkora::testing {

// Enters the namespace and sets ZELKORA_FLASH_MDNS_INTERFACES=lo; where that cannot be done
// (not root, no namespaces), OwnNetworkProblem() says why.
void EnterOwnNetwork();
const std::string& OwnNetworkProblem();

// The suite has mounts of its own too, none shared with the system's: a file can be mounted
// over a system file (/etc/resolv.conf) for the suite alone. Empty when it can, else why not.
const std::string& OwnMountsProblem();

}  // namespace zelkora::testing

// Every test that sends multicast starts with this: without a network of its own it skips.
#define ZF_NEEDS_OWN_NETWORK()                                 \
  do {                                                         \
    if (!::zelkora::testing::OwnNetworkProblem().empty())      \
      GTEST_SKIP() << "needs a network namespace of its own: " \
                   << ::zelkora::testing::OwnNetworkProblem(); \
  } while (false)
