/*
 * Checks the two steps that deal with an image's name: Trim, which cuts control bytes and blanks
 * from both ends of a text, and ImageExists, which accepts files and turns down folders and
 * unusable names. Both are run over tables of input and expected result, and the file cases use
 * real entries in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "flash/image_file.h"
#include "flash/trim.h"
#include "support/temp_dir.h"

namespace zelkora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

fs::path U8(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

struct TrimCase {
  std::string text;
  std::string trimmed;
};

TEST(Trim, RemovesOnlyOuterControlBytesAndBlanks) {
  // Bytes up to 32 go from either end, and bytes from 0x80 up must stay, which needs an unsigned
  // comparison: as a signed char, 0xC2 is negative and would count as below 32. The case with \x1f
  // is split into two literals because the "a" after it is a hex digit and would join the escape.
  const TrimCase cases[] = {
      {"", ""},
      {"firmware.bin", "firmware.bin"},
      {"  firmware.bin\t", "firmware.bin"},
      {"\r\nfirmware.bin\r\n", "firmware.bin"},  // a pasted line break
      {"my firmware .bin", "my firmware .bin"},  // inner blanks stay
      {" \t\r\n\v\f", ""},
      {std::string("\0a\0", 3), "a"},
      {"\x01\x1f"
       "a\x1f\x01",
       "a"},
      {" \x7f ", "\x7f"},                          // DEL is above 32
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // no-break space is not ASCII
      {" \xC3\xA9t\xC3\xA9 ", "\xC3\xA9t\xC3\xA9"},
      {"\xE2\x80\x83", "\xE2\x80\x83"},  // em space, all bytes at or above 0x80
  };
  for (const auto& c : cases) {
    // The size is printed too, since control bytes may not show in the message.
    EXPECT_EQ(Trim(c.text), c.trimmed) << "text of " << c.text.size() << " bytes: " << c.text;
  }
}

class ImageExistsTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(ImageExistsTest, FilesPassFoldersAndBadNamesDoNot) {
  const std::string file = dir_.WriteFile("image.bin", "abc");
  // An empty file still counts as existing; its size plays no part.
  const std::string empty = dir_.WriteFile("empty.bin", "");
  fs::create_directory(dir_.Path() / "folder");
  struct Case {
    std::string name;
    bool exists;
  } const cases[] = {
      {file, true},
      {empty, true},
      {dir_.PathOf("folder"), false},
      {dir_.PathOf("folder") + "/", false},
      {dir_.PathOf("missing.bin"), false},
      {dir_.PathOf("no-such-folder/image.bin"), false},
      {file + "/", false},  // a file used as a folder
      {"", false},
      {file + std::string("\0x", 2), false},  // must not be taken for the shorter name
  };
  for (const auto& c : cases)
    EXPECT_EQ(ImageExists(c.name), c.exists) << c.name;
}

TEST_F(ImageExistsTest, ReadOnlyAndUnreadableFilesExist) {
  const std::string read_only = dir_.WriteFile("read-only.bin", "abc");
  fs::permissions(read_only, fs::perms::owner_read);
  EXPECT_TRUE(ImageExists(read_only));
  const std::string unreadable = dir_.WriteFile("unreadable.bin", "abc");
  // With no permission bits left an ordinary user cannot open the file, so the answer must not
  // depend on opening it.
  fs::permissions(unreadable, fs::perms::none);
  EXPECT_TRUE(ImageExists(unreadable));
}

TEST_F(ImageExistsTest, NonAsciiFolderAndFileNames) {
  const std::string folder =
      "Pr\xC3\xBC"
      "fung \xE5\x9B\xBA\xE4\xBB\xB6";
  fs::create_directory(dir_.Path() / U8(folder));
  const std::string file = dir_.WriteFile(folder +
                                              "/\xD0\xBF\xD1\x80\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB2"
                                              "\xD0\xBA\xD0\xB0 \xC3\xA9.bin",
                                          "x");
  EXPECT_TRUE(ImageExists(file));
  // The folder is there under this name, so false has to come from what the entry is and not from
  // a failed lookup.
  EXPECT_FALSE(ImageExists(dir_.PathOf(folder)));
}

}  // namespace
}  // namespace zelkora
