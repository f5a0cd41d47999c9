// What the windows keep of the passwords the user gave, for the rest of the session.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frontend/password_memory.h"

namespace zelkora {
namespace {

// One thing that happens to the memory: a password is given, the device refuses one, or one
// is asked for (with what the memory answers).
struct MemoryStep {
  enum Kind { Keep, Forget, Recall } kind;
  const char* address = "";
  const char* password = nullptr;  // given (Keep), or expected (Recall; nullptr: none)
};

struct MemoryRow {
  const char* name;
  std::vector<MemoryStep> steps;
};

TEST(PasswordMemory, KeepsWhatWasGivenPerAddressUntilTheDeviceRefusesIt) {
  using S = MemoryStep;
  const MemoryRow rows[] = {
      {"nothing given", {{S::Recall, "a"}}},
      {"given once, used again", {{S::Keep, "a", "one"}, {S::Recall, "a", "one"}}},
      {"not for another address", {{S::Keep, "a", "one"}, {S::Recall, "b"}}},
      {"the last one given counts",
       {{S::Keep, "a", "one"}, {S::Keep, "a", "two"}, {S::Recall, "a", "two"}}},
      {"refused: asked again", {{S::Keep, "a", "one"}, {S::Forget, "a"}, {S::Recall, "a"}}},
      {"a refusal forgets only its address",
       {{S::Keep, "a", "one"}, {S::Keep, "b", "two"}, {S::Forget, "a"}, {S::Recall, "b", "two"}}},
      {"given again after a refusal",
       {{S::Keep, "a", "one"}, {S::Forget, "a"}, {S::Keep, "a", "two"}, {S::Recall, "a", "two"}}},
      {"forgetting what was never given", {{S::Forget, "a"}, {S::Recall, "a"}}},
  };
  for (const MemoryRow& row : rows) {
    SCOPED_TRACE(row.name);
    TPasswordMemory memory;
    for (const MemoryStep& step : row.steps) {
      switch (step.kind) {
        case S::Keep:
          memory.Keep(step.address, step.password);
          break;
        case S::Forget:
          memory.Forget(step.address);
          break;
        case S::Recall: {
          const std::optional<std::string> recalled = memory.Recall(step.address);
          if (step.password == nullptr) {
            EXPECT_FALSE(recalled.has_value()) << step.address;
          } else {
            EXPECT_EQ(recalled, std::optional<std::string>(step.password)) << step.address;
          }
          break;
        }
      }
    }
  }
}

TEST(PasswordMemory, PromptNamesTheDevice) {
  EXPECT_EQ(PasswordPromptCaption(), "Device password");
  EXPECT_EQ(PasswordPromptText("fe80::1"), "Password for the device at fe80::1:");
  // A board picked from the list by its name goes by it.
  EXPECT_EQ(PasswordPromptText("127.0.0.3", "esp8266-garage"),
            "Password for esp8266-garage (127.0.0.3):");
}

}  // namespace
}  // namespace zelkora
