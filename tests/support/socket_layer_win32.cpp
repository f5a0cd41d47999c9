// The programs start the socket library in main(); the test programs start it here, once for
// the whole run, so every test finds sockets working as they do in the programs.
#include <gtest/gtest.h>

#include "flash/block_socket.h"

namespace zelkora::testing {
namespace {

class SocketLayerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { SocketLayerStartup(); }
  void TearDown() override { SocketLayerCleanup(); }
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new SocketLayerEnvironment);

}  // namespace
}  // namespace zelkora::testing
