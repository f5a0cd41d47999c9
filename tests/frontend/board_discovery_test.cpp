// The boards a browse found, as the windows' address list offers them.

#include <gtest/gtest.h>

#include <vector>

#include "frontend/board_discovery.h"

namespace zelkora {
namespace {

// Passes three found boards through BoardChoices and checks that order, port and password flag
// survive, and that a board with an empty address list yields no choice.
TEST(BoardDiscovery, OffersEachBoardAtItsFirstAddressAndLeavesOutThoseWithoutOne) {
  const std::vector<TBoard> found = {
      {"garage", "garage.local", {"127.0.0.3", "10.0.0.3"}, 3232, "generic", true},
      {"hall", "hall.local", {}, 8266, "generic", false},
      {"kitchen", "kitchen.local", {"127.0.0.2"}, 8266, "", false},
  };

  const std::vector<TBoardChoice> choices = BoardChoices(found);

  // Ends the test on a wrong count, because the lines below index both entries; with hall dropped,
  // kitchen moves up to index 1.
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0].name, "garage");
  EXPECT_EQ(choices[0].address, "127.0.0.3");
  EXPECT_EQ(choices[0].port, 3232);
  EXPECT_TRUE(choices[0].password);
  EXPECT_EQ(choices[1].name, "kitchen");
  EXPECT_EQ(choices[1].address, "127.0.0.2");
  EXPECT_EQ(choices[1].port, 8266);
  EXPECT_FALSE(choices[1].password);
}

}  // namespace
}  // namespace zelkora
