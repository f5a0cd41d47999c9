#include <gtest/gtest.h>

#include "own_network.h"

int main(int argc, char** argv) {
  // First of all: a namespace holds for the threads started after it is entered.
  zelkora::testing::EnterOwnNetwork();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
