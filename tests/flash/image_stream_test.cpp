/*
 * Checks ImageStream, which holds an image file open for sending and hands it out in pieces. The
 * tests cover the piece sizes up to the end of the file, Size leaving the read position alone, the
 * exact text of open errors, and the exclusive hold, which lasts from the constructor to the
 * destructor. Streams and readers are therefore kept in narrow scopes or closed by hand before the
 * same file is opened again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "flash/exceptions.h"
#include "flash/file_platform.h"
#include "flash/image_file.h"
#include "support/fd_leak_check.h"
#include "support/temp_dir.h"
#include "support/unopenable_entry.h"

namespace zelkora {
namespace {

const std::string kInUse = "it is in use by another program";

namespace fs = std::filesystem;
using testing::ImageBytes;
using testing::OpenDescriptorCount;
using testing::TempDir;
using testing::UnopenableEntry;

constexpr int kPiece = 1460;

// Gives the message of a refused open, or "(opened)" if the open worked. The stream is local to
// the try block, so the file is closed again before the function returns; exceptions other than
// EFOpenError pass through.
std::string OpenErrorOf(const std::string& name) {
  try {
    ImageStream stream(name);
  } catch (const EFOpenError& e) {
    return e.what();
  }
  return "(opened)";
}

class ImageStreamTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

// Reads as the flash run does: pieces of 1460 until a read gives fewer.
TEST_F(ImageStreamTest, ReadsInPiecesUntilAShortRead) {
  // A size that is a whole number of pieces needs one more read, which gives 0: 2920 is 1460,
  // 1460, 0, while 3000 ends with its short piece of 80.
  struct Case {
    std::size_t size;
    std::vector<int> pieces;
  } const cases[] = {
      {0, {0}},
      {1, {1}},
      {1459, {1459}},
      {1460, {1460, 0}},
      {1461, {1460, 1}},
      {2920, {1460, 1460, 0}},
      {3000, {1460, 1460, 80}},
  };
  for (const auto& c : cases) {
    const std::string bytes = ImageBytes(c.size);
    // The stream ends with each pass of the loop, which frees image.bin before the next case
    // writes it again.
    ImageStream stream(dir_.WriteFile("image.bin", bytes));
    EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(c.size));
    std::vector<int> pieces;
    std::string sent;
    char buffer[kPiece];
    int got;
    // No case needs more than three reads; the limit of 10 ends the loop if Read never gives a
    // short piece.
    do {
      got = stream.Read(buffer, kPiece);
      pieces.push_back(got);
      sent.append(buffer, static_cast<std::size_t>(got));
    } while (got == kPiece && pieces.size() < 10);
    EXPECT_EQ(pieces, c.pieces) << c.size;
    EXPECT_TRUE(sent == bytes) << c.size;  // Size left the position at the start
    EXPECT_EQ(stream.Read(buffer, kPiece), 0) << "read past the end, " << c.size;
  }
}

TEST_F(ImageStreamTest, SizeKeepsThePosition) {
  const std::string bytes = ImageBytes(3000);
  ImageStream stream(dir_.WriteFile("image.bin", bytes));
  char buffer[100];
  ASSERT_EQ(stream.Read(buffer, 100), 100);
  EXPECT_EQ(stream.Size(), 3000);
  ASSERT_EQ(stream.Read(buffer, 100), 100);
  // The second read must give bytes 100 to 199. Had Size moved the position to the start or the
  // end, these would be bytes 0 to 99 or nothing.
  EXPECT_EQ(std::string(buffer, 100), bytes.substr(100, 100));
  EXPECT_EQ(stream.Read(buffer, 0), 0);
}

TEST_F(ImageStreamTest, SizeBeyondFourGibibytes) {
  const std::string name = dir_.WriteFile("huge.bin", "");
  // 5 GiB + 7 is 5368709127; cut to 32 bits it would come back as 1073741831. The shift is done in
  // uintmax_t because it would overflow an int.
  const std::uintmax_t size = (std::uintmax_t{5} << 30) + 7;
  std::error_code ec;
  fs::resize_file(name, size, ec);  // sparse where the file system allows it
  if (ec) GTEST_SKIP() << "no large file here: " << ec.message();
  ImageStream stream(name);
  EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(size));
  char buffer[kPiece];
  EXPECT_EQ(stream.Read(buffer, kPiece), kPiece);
}

TEST_F(ImageStreamTest, OpenErrorNamesTheFile) {
  const int open_before = OpenDescriptorCount();
  fs::create_directory(dir_.Path() / "folder");
  const std::string missing = dir_.PathOf("missing \xC3\xA9.bin");
  EXPECT_EQ(OpenErrorOf(missing), "Unable to open file \"" + missing + "\"");
  // On Linux a folder can be opened for reading, so the stream has to turn it down itself and
  // close the descriptor, which the count below checks.
  EXPECT_EQ(OpenErrorOf(dir_.PathOf("folder")),
            "Unable to open file \"" + dir_.PathOf("folder") + "\"");
  EXPECT_EQ(OpenErrorOf(""), "Unable to open file \"\"");
  EXPECT_EQ(OpenDescriptorCount(), open_before);
}

TEST_F(ImageStreamTest, NobodyElseOpensTheFileWhileItIsSent) {
  const std::string name = dir_.WriteFile("image.bin", "abc");
  {
    ImageStream sending(name);
    // Both opens come from this one process, so the hold has to work between handles and not just
    // between processes.
    EXPECT_EQ(OpenErrorOf(name), "Unable to open file \"" + name + "\": " + kInUse);
    EXPECT_EQ(os::OpenForReading(name, os::FileShare::Readers), os::kNoFile);
    EXPECT_TRUE(ImageExists(name));
    char buffer[8];
    EXPECT_EQ(sending.Read(buffer, 8), 3);  // the refused opens did not disturb the holder
  }
  // Released: the file is free again.
  ImageStream again(name);
  EXPECT_EQ(again.Size(), 3);
}

TEST_F(ImageStreamTest, AnotherReaderKeepsTheSendStreamOut) {
  const std::string name = dir_.WriteFile("image.bin", "abc");
  const os::FileHandle reader = os::OpenForReading(name, os::FileShare::Readers);
  ASSERT_NE(reader, os::kNoFile);
  EXPECT_EQ(OpenErrorOf(name), "Unable to open file \"" + name + "\": " + kInUse);
  os::CloseFile(reader);
  EXPECT_EQ(OpenErrorOf(name), "(opened)");
}

TEST_F(ImageStreamTest, ReleaseClosesTheFile) {
  const std::string name = dir_.WriteFile("image.bin", "abc");
  const int open_before = OpenDescriptorCount();
  {
    ImageStream stream(name);
    // A negative count means there is no number to add one to, so only the before and after values
    // are compared then.
    if (open_before >= 0) {
      EXPECT_EQ(OpenDescriptorCount(), open_before + 1);
    }
  }
  EXPECT_EQ(OpenDescriptorCount(), open_before);
}

TEST_F(ImageStreamTest, ReadOnlyAndNonAsciiNamesOpen) {
  const std::string folder = "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0 \xC3\xA5";
  fs::create_directory(dir_.Path() / fs::path(std::u8string(folder.begin(), folder.end())));
  const std::string name = dir_.WriteFile(folder + "/\xE5\x9B\xBA\xE4\xBB\xB6.bin", "abcd");
  // Only read permission is left, so the exclusive hold must not need write access.
  fs::permissions(fs::path(std::u8string(name.begin(), name.end())), fs::perms::owner_read);
  ImageStream stream(name);
  EXPECT_EQ(stream.Name(), name);
  EXPECT_EQ(stream.Size(), 4);
}

TEST_F(ImageStreamTest, UnreadableFileCannotBeOpened) {
  const UnopenableEntry unreadable(dir_.PathOf("unreadable.bin"));
#ifdef _WIN32
  const std::string cause = ": " + kInUse;  // there the entry is a file held without sharing
#else
  const std::string cause;  // a local socket: no file at all
#endif
  EXPECT_EQ(OpenErrorOf(unreadable.Path()),
            "Unable to open file \"" + unreadable.Path() + "\"" + cause);
}

#ifdef __linux__
// Unlike ImageDigest, which throws when a read fails, Read gives 0 here, the same value as at the
// end of the file.
TEST_F(ImageStreamTest, FailedReadGivesZero) {
  ImageStream stream("/proc/self/mem");  // reading from offset 0 fails with an I/O error
  char buffer[kPiece];
  EXPECT_EQ(stream.Read(buffer, kPiece), 0);
}
#endif

}  // namespace
}  // namespace zelkora
