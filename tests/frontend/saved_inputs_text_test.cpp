// The kept inputs' file text: what is written is read back, and the case table both windows
// share (saved_inputs_cases.h): a line that cannot be read is skipped, the others kept.
#include <gtest/gtest.h>

#include <string>

#include "frontend/saved_inputs_text.h"
#include "saved_inputs_cases.h"

namespace zelkora::testing {
namespace {

TEST(SavedInputsText, AValueIsCutAtALineBreak) {
  TSavedInputs inputs;
  inputs.image_file = "a.bin\r\nverbose=true";
  const TSavedInputs read = SavedInputsFromText(SavedInputsText(inputs), {});
  EXPECT_EQ(read.image_file, "a.bin");
  EXPECT_FALSE(read.verbose);
}

TEST(SavedInputsText, EachCaseGivesItsInputs) {
  for (const SavedInputsCase& c : SavedInputsCases()) {
    SCOPED_TRACE(c.name);
    const TSavedInputs read = SavedInputsFromText(c.file, TSavedInputs{});
    EXPECT_TRUE(SameInputs(read, c.expected)) << ShowInputs(read);
  }
}

// An input the file does not give keeps the caller's value, not the stored layout's.
TEST(SavedInputsText, WhatTheFileDoesNotGiveKeepsTheCallersValue) {
  TSavedInputs shown;
  shown.device_address = "10.0.0.1";
  shown.verbose = true;
  const TSavedInputs read = SavedInputsFromText("[inputs]\nimage_file=a.bin\nverbose=on\n", shown);
  EXPECT_EQ(read.image_file, "a.bin");
  EXPECT_EQ(read.device_address, "10.0.0.1");
  EXPECT_TRUE(read.verbose);
}

}  // namespace
}  // namespace zelkora::testing
