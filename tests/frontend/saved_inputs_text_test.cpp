// The kept inputs' file text: what is written is read back, and a file that is not one gives
// nothing, so the window starts with its layout's inputs.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "frontend/saved_inputs_text.h"

namespace zelkora {
namespace {

// Inputs for the round trip whose image file, address and verbose flag differ from the defaults
// the cases below expect, so a reader that handed back its defaults could not pass for one that
// read the text.
TSavedInputs Changed() {
  TSavedInputs inputs;
  // The name has to come back byte for byte: the backslashes unescaped, the two bytes of the UTF-8
  // letter intact, and the line split at its first "=", because the second one belongs to the
  // value.
  inputs.image_file = "C:\\fw\\b\xC3\xA4r = 2.bin";  // a backslash, a non-ASCII letter, an "="
  inputs.device_address = "esp-1.local";
  inputs.device_port = "3232";
  inputs.random_local_port = false;
  inputs.local_port_text = "4000";
  inputs.verbose = true;
  inputs.compress = true;
  return inputs;
}

// Compares field by field. A field added to TSavedInputs must be added here and in Changed(), or
// the round trip will not notice when it is lost.
bool Same(const TSavedInputs& a, const TSavedInputs& b) {
  return a.image_file == b.image_file && a.device_address == b.device_address &&
         a.device_port == b.device_port && a.random_local_port == b.random_local_port &&
         a.local_port_text == b.local_port_text && a.verbose == b.verbose &&
         a.compress == b.compress;
}

TEST(SavedInputsText, WhatIsWrittenIsReadBack) {
  // The second argument supplies the values for missing keys, so a key the writer drops or
  // misspells comes back as a default and fails the comparison.
  const std::optional<TSavedInputs> read = SavedInputsFromText(SavedInputsText(Changed()), {});
  ASSERT_TRUE(read);
  EXPECT_TRUE(Same(*read, Changed()));
}

TEST(SavedInputsText, AValueIsCutAtALineBreak) {
  TSavedInputs inputs;
  // Written out whole, this value would put a second line, "verbose=true", into the file and
  // switch that setting on. Cut at the CR, it leaves "a.bin" and verbose stays false.
  inputs.image_file = "a.bin\r\nverbose=true";
  const std::optional<TSavedInputs> read = SavedInputsFromText(SavedInputsText(inputs), {});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->image_file, "a.bin");
  EXPECT_FALSE(read->verbose);
}

struct TextCase {
  const char* name;
  // A std::string, because one row holds a NUL. That row gives its length, 24: 9 for the section
  // line, 12 for "image_file=a", then the NUL, "b" and the line break.
  std::string text;
  bool taken;            // false: nothing of it is taken
  std::string file;      // image_file when taken
  bool verbose = false;  // verbose when taken
};

TEST(SavedInputsText, FilesThatAreNotOneGiveNothing) {
  const TextCase cases[] = {
      {"empty", "", false, ""},
      {"no section", "image_file=a.bin\n", false, ""},
      {"other section", "[window]\nimage_file=a.bin\n", false, ""},
      {"line without =", "[inputs]\nimage_file a.bin\n", false, ""},
      {"boolean neither", "[inputs]\nverbose=yes\n", false, ""},
      {"NUL byte", std::string("[inputs]\nimage_file=a\0b\n", 24), false, ""},
      {"binary", "\x89PNG\r\n\x1a\n", false, ""},
      {"section only: every default", "[inputs]\n", true, "firmware.bin"},
      {"missing keys keep their defaults", "[inputs]\nverbose=true\n", true, "firmware.bin", true},
      {"unknown key passed over", "[inputs]\nimage_file=a.bin\nzoom=2\n", true, "a.bin"},
      {"CR LF lines and a byte order mark", "\xEF\xBB\xBF[inputs]\r\nimage_file=a.bin\r\n", true,
       "a.bin"},
      {"no line break at the end", "[inputs]\nimage_file=a.bin", true, "a.bin"},
      {"empty value", "[inputs]\nimage_file=\n", true, ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TSavedInputs> read = SavedInputsFromText(c.text, TSavedInputs{});
    // A mismatch ends the whole test here, so the rows after it are not tried.
    ASSERT_EQ(read.has_value(), c.taken);
    if (!read) continue;
    EXPECT_EQ(read->image_file, c.file);
    EXPECT_EQ(read->verbose, c.verbose);
    // No row sets the address, so a text that is taken must leave it at its default.
    EXPECT_EQ(read->device_address, "192.168.1.123");
  }
}

}  // namespace
}  // namespace zelkora
