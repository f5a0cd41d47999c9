/*
 * Checks the MD5 of image files by writing known bytes into a temporary folder and comparing the
 * digest text with fixed values. Most tests go through the fixture's Digest, which chains
 * ImageDigest and DigestText. Two kinds of failure are kept apart: a file that cannot be opened
 * gives the digest of zero bytes, while a read that fails after the open throws EInOutError.
 * Descriptor counts taken before and after the failing calls show whether a handle was left open.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "flash/exceptions.h"
#include "flash/file_platform.h"
#include "flash/image_file.h"
#include "support/fd_leak_check.h"
#include "support/temp_dir.h"
#include "support/unopenable_entry.h"

namespace zelkora {
namespace {

namespace fs = std::filesystem;
using testing::ImageBytes;
using testing::OpenDescriptorCount;
using testing::TempDir;
using testing::UnopenableEntry;

std::string Repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += part;
  return out;
}

// The MD5 of no bytes at all. It is also the result for a name that cannot be opened, so the
// digest alone does not tell an empty file from a missing one.
constexpr const char* kEmptyDigest = "d41d8cd98f00b204e9800998ecf8427e";

class ImageDigestTest : public ::testing::Test {
 protected:
  std::string Digest(const std::string& name) { return DigestText(ImageDigest(name)); }
  TempDir dir_;
};

TEST_F(ImageDigestTest, SuiteOfRfc1321) {
  struct Case {
    std::string bytes;
    const char* digest;
  } const cases[] = {
      {"", kEmptyDigest},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {Repeat("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Digest(dir_.WriteFile("suite.bin", c.bytes)), c.digest) << '"' << c.bytes << '"';
  }
}

// Sizes around the digest's read blocks and the send stream's pieces: a whole number of blocks
// ends with a read of 0 bytes, and no byte may be lost or counted twice at the edges.
TEST_F(ImageDigestTest, ReadsEveryByteAcrossPieceEdges) {
  // 1023 to 1025 straddle one 1024-byte read, 3072 is three whole reads, and 1461 is one 1460-byte
  // piece plus one byte. The digests belong to the bytes that ImageBytes makes, so changing that
  // pattern invalidates this table.
  struct Case {
    std::size_t size;
    const char* digest;
  } const cases[] = {
      {1, "3406877694691ddd1dfb0aca54681407"},      {1023, "db1cbb4c65df348c39af5f7795d79d4f"},
      {1024, "0e066e6510b88cc82ca57961cc76506a"},   {1025, "8a91451abf1ea486a1c82f47b01f33e4"},
      {2048, "6043ca49ff76468732935df4745ced15"},   {3072, "7d9a009432ef0e758dcb1ab8da37cdb6"},
      {1461, "cc657eac15f450c2e84f0da02e1a4455"},   {65535, "b9b7b0312725c940e94f6324bb084731"},
      {65536, "e7cbafe4bc6cb5bd45f69edd36f7d9c5"},  {65537, "7105b65546995e4ae037971390fc271c"},
      {131072, "5435a335dfff101831d5ee5bcbe9e8d3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Digest(dir_.WriteFile("image.bin", ImageBytes(c.size))), c.digest) << c.size;
  }
}

TEST_F(ImageDigestTest, DigestTextIsLowerCaseHighHalfFirst) {
  // 0x01 must give "01", not "10" or "1": 16 bytes make 32 characters, with leading zeros kept.
  const TDigest digest = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                          0xF0, 0x0F, 0x10, 0xA0, 0x00, 0xFF, 0x7E, 0x9C};
  EXPECT_EQ(DigestText(digest), "0123456789abcdeff00f10a000ff7e9c");
  EXPECT_EQ(DigestText(TDigest{}), std::string(32, '0'));
}

TEST_F(ImageDigestTest, FilesThatCannotBeReadGiveTheEmptyDigest) {
  const int open_before = OpenDescriptorCount();
  fs::create_directory(dir_.Path() / "folder");
  EXPECT_EQ(Digest(dir_.PathOf("missing.bin")), kEmptyDigest);
  EXPECT_EQ(Digest(dir_.PathOf("folder")), kEmptyDigest);
  EXPECT_EQ(Digest(""), kEmptyDigest);
  EXPECT_EQ(OpenDescriptorCount(), open_before);
}

TEST_F(ImageDigestTest, ReadOnlyFileIsDigested) {
  const std::string name = dir_.WriteFile("read-only.bin", "abc");
  // The permissions are replaced, not added to, so no write bit remains and the digest has to open
  // the file for reading only.
  fs::permissions(name, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(Digest(name), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(ImageDigestTest, UnreadableFileGivesTheEmptyDigest) {
  const UnopenableEntry unreadable(dir_.PathOf("unreadable.bin"));
  EXPECT_EQ(Digest(unreadable.Path()), kEmptyDigest);
}

TEST_F(ImageDigestTest, NonAsciiFolderAndFileName) {
  const std::string folder = "\xC3\x84nderung \xE5\x9B\xBA\xE4\xBB\xB6";
  // The u8string makes the path take the bytes as UTF-8; a plain string would be read in the
  // platform's narrow encoding.
  fs::create_directory(dir_.Path() / fs::path(std::u8string(folder.begin(), folder.end())));
  const std::string name = dir_.WriteFile(folder + "/\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.bin", "abc");
  EXPECT_EQ(Digest(name), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(ImageDigestTest, SharesTheFileWithReadersOnly) {
  const std::string name = dir_.WriteFile("image.bin", "abc");
  {
    // Another reader that lets others read: the digest goes ahead.
    const os::FileHandle reader = os::OpenForReading(name, os::FileShare::Readers);
    ASSERT_NE(reader, os::kNoFile);
    EXPECT_EQ(Digest(name), "900150983cd24fb0d6963f7d28e17f72");
    // Closed by hand before the stream below is made, because ImageStream refuses a file that
    // another reader holds.
    os::CloseFile(reader);
  }
  {
    // While the send stream holds the file, the digest pass cannot open it.
    ImageStream sending(name);
    EXPECT_EQ(Digest(name), kEmptyDigest);
  }
  // The stream ended with its scope, so the same name must give the real digest again.
  EXPECT_EQ(Digest(name), "900150983cd24fb0d6963f7d28e17f72");
}

#ifdef __linux__
// Reading this process's own memory image from offset 0 fails with an I/O error, which makes it
// a real file on which a read fails after a successful open.
TEST_F(ImageDigestTest, FailedReadThrowsAndClosesTheFile) {
  const std::string name = "/proc/self/mem";
  const int open_before = OpenDescriptorCount();
  try {
    ImageDigest(name);
    // ADD_FAILURE records the failure without throwing, so the descriptor check below still runs.
    ADD_FAILURE() << "no error for a failed read";
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("\"" + name + "\""), std::string::npos) << e.what();
  }
  EXPECT_EQ(OpenDescriptorCount(), open_before);
}
#endif

}  // namespace
}  // namespace zelkora
