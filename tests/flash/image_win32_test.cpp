// The image file on Windows: share modes against other programs, names outside ASCII on the
// way to the wide file calls, and the system's MD5.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flash/device_text.h"
#include "flash/exceptions.h"
#include "flash/file_platform.h"
#include "flash/flash_log.h"
#include "flash/image_file.h"
#include "flash/md5.h"
#include "support/temp_dir.h"

namespace zelkora::testing {
namespace {

constexpr int kPiece = 1460;
constexpr const char* kEmptyDigest = "d41d8cd98f00b204e9800998ecf8427e";

std::string Utf8(std::u8string_view s) {
  return std::string(s.begin(), s.end());
}

std::wstring WidePath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

std::string DigestOf(std::string_view bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  return DigestText(md5.Finish());
}

// Created through the wide calls directly, so the name does not depend on the code under test.
void WriteWide(const std::wstring& path, std::string_view bytes) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE)
      << "cannot create the test file, error " << ::GetLastError();
  DWORD written = 0;
  const BOOL ok =
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  ASSERT_TRUE(ok && written == bytes.size());
}

// What the flash run would send: pieces of 1460 bytes until a short one.
std::string SendAll(ImageStream& stream) {
  std::string sent;
  char buffer[kPiece];
  for (;;) {
    const int got = stream.Read(buffer, kPiece);
    sent.append(buffer, static_cast<std::size_t>(got));
    if (got < kPiece) return sent;
  }
}

// Another program's handle on the file.
class OtherOpen {
 public:
  OtherOpen(const std::string& name, DWORD access, DWORD share)
      : handle_(::CreateFileW(WidePath(name).c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)),
        error_(::GetLastError()) {}
  OtherOpen(const OtherOpen&) = delete;
  OtherOpen& operator=(const OtherOpen&) = delete;
  ~OtherOpen() {
    if (Opened()) ::CloseHandle(handle_);
  }
  bool Opened() const { return handle_ != INVALID_HANDLE_VALUE; }
  DWORD Error() const { return error_; }

 private:
  HANDLE handle_;
  DWORD error_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// in_use: another open keeps it out, and the message says so.
void ExpectOpenRefused(const std::string& name, bool in_use = false) {
  try {
    ImageStream stream(name);
    ADD_FAILURE() << "the send stream opened";
  } catch (const EFOpenError& e) {
    const std::string cause = in_use ? ": it is in use by another program" : "";
    EXPECT_EQ(e.what(), "Unable to open file \"" + EscapedText(name) + "\"" + cause);
    EXPECT_EQ(dynamic_cast<const EImageInUse*>(&e) != nullptr, in_use);
  }
}

// --- another program holds the image when the flash run comes to it ---

struct HeldByOtherCase {
  const char* what;
  DWORD access;
  DWORD share;
  bool digest_reads;  // else the digest pass gets no handle and gives the empty digest
};

void PrintTo(const HeldByOtherCase& c, std::ostream* out) {
  *out << c.what;
}

class HeldByOther : public ::testing::TestWithParam<HeldByOtherCase> {};

TEST_P(HeldByOther, DigestPassSharesOnlyWithReadersAndSendStreamWithNobody) {
  const auto& c = GetParam();
  TempDir dir;
  const std::string bytes = ImageBytes(3000);
  const std::string name = dir.WriteFile("firmware.bin", bytes);
  {
    OtherOpen other(name, c.access, c.share);
    ASSERT_TRUE(other.Opened()) << "error " << other.Error();

    EXPECT_TRUE(ImageExists(name));
    EXPECT_EQ(DigestText(ImageDigest(name)), c.digest_reads ? DigestOf(bytes) : kEmptyDigest);
    ExpectOpenRefused(name, true);
  }
  // Nothing of the attempts above is still open: an exclusive open succeeds now.
  ImageStream stream(name);
  EXPECT_EQ(SendAll(stream), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Win32, HeldByOther,
    ::testing::Values(
        HeldByOtherCase{"ReaderSharingWithReaders", GENERIC_READ, FILE_SHARE_READ, true},
        HeldByOtherCase{"ReaderSharingWithAll", GENERIC_READ, kShareAll, true},
        HeldByOtherCase{"ReaderSharingWithNobody", GENERIC_READ, 0, false},
        HeldByOtherCase{"WriterSharingWithReaders", GENERIC_WRITE, FILE_SHARE_READ, false},
        HeldByOtherCase{"WriterSharingWithAll", GENERIC_WRITE, kShareAll, false}),
    [](const auto& info) { return std::string(info.param.what); });

// --- the flash run holds the image; another program tries to open it ---

struct HeldByRunCase {
  const char* what;
  bool sending;  // the send stream, else the digest pass's handle
  DWORD access;
  DWORD share;
  bool allowed;
};

void PrintTo(const HeldByRunCase& c, std::ostream* out) {
  *out << c.what;
}

class HeldByRun : public ::testing::TestWithParam<HeldByRunCase> {};

TEST_P(HeldByRun, OtherProgramsOpen) {
  const auto& c = GetParam();
  TempDir dir;
  const std::string name = dir.WriteFile("firmware.bin", ImageBytes(100));

  std::optional<ImageStream> stream;
  os::FileHandle digest_pass = os::kNoFile;
  if (c.sending) {
    stream.emplace(name);
  } else {
    digest_pass = os::OpenForReading(name, os::FileShare::Readers);
    ASSERT_NE(digest_pass, os::kNoFile);
  }

  {
    OtherOpen other(name, c.access, c.share);
    EXPECT_EQ(other.Opened(), c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(other.Error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
  }
  // The attribute query opens nothing, so the file still exists for a second run.
  EXPECT_TRUE(ImageExists(name));
  if (c.sending) {
    EXPECT_EQ(DigestText(ImageDigest(name)), kEmptyDigest);
    ExpectOpenRefused(name, true);
  }
  EXPECT_TRUE(os::CloseFile(digest_pass));
}

INSTANTIATE_TEST_SUITE_P(
    Win32, HeldByRun,
    ::testing::Values(
        HeldByRunCase{"DigestPassAdmitsReader", false, GENERIC_READ, FILE_SHARE_READ, true},
        HeldByRunCase{"DigestPassAdmitsReaderSharingWithAll", false, GENERIC_READ, kShareAll, true},
        HeldByRunCase{"DigestPassRefusesWriter", false, GENERIC_WRITE, kShareAll, false},
        HeldByRunCase{"DigestPassRefusesReaderSharingWithNobody", false, GENERIC_READ, 0, false},
        HeldByRunCase{"SendStreamRefusesReader", true, GENERIC_READ, kShareAll, false},
        HeldByRunCase{"SendStreamRefusesWriter", true, GENERIC_WRITE, kShareAll, false},
        HeldByRunCase{"SendStreamRefusesDeleter", true, DELETE, kShareAll, false}),
    [](const auto& info) { return std::string(info.param.what); });

// --- names outside ASCII, in the folder part and in the file name ---

struct NameCase {
  const char* what;
  std::u8string_view folder;
  std::u8string_view file;
  std::wstring_view wide_folder;
  std::wstring_view wide_file;
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.what;
}

class NonAsciiName : public ::testing::TestWithParam<NameCase> {};

TEST_P(NonAsciiName, ReachesTheRightFile) {
  const auto& c = GetParam();
  TempDir dir;
  const std::wstring wide_folder = dir.Path().wstring() + L"\\" + std::wstring(c.wide_folder);
  ASSERT_TRUE(::CreateDirectoryW(wide_folder.c_str(), nullptr)) << "error " << ::GetLastError();
  const std::string bytes = ImageBytes(2000);
  ASSERT_NO_FATAL_FAILURE(WriteWide(wide_folder + L"\\" + std::wstring(c.wide_file), bytes));

  const std::string folder = dir.PathOf(Utf8(c.folder));
  const std::string name = folder + "\\" + Utf8(c.file);
  EXPECT_FALSE(ImageExists(folder));
  EXPECT_TRUE(ImageExists(name));
  EXPECT_EQ(DigestText(ImageDigest(name)), DigestOf(bytes));
  ImageStream stream(name);
  EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(SendAll(stream), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Win32, NonAsciiName,
    ::testing::Values(NameCase{"Latin", u8"Prüfung", u8"größe.bin", L"Prüfung", L"größe.bin"},
                      NameCase{"Cyrillic", u8"Прошивка", u8"образ.bin", L"Прошивка", L"образ.bin"},
                      NameCase{"Chinese", u8"固件", u8"镜像.bin", L"固件", L"镜像.bin"},
                      NameCase{"BeyondBmp", u8"🚀 flash", u8"𝄞.bin", L"🚀 flash", L"𝄞.bin"},
                      NameCase{"OnlyFile", u8"images", u8"façade.bin", L"images", L"façade.bin"},
                      NameCase{"OnlyFolder", u8"Ωmega", u8"plain.bin", L"Ωmega", L"plain.bin"}),
    [](const auto& info) { return std::string(info.param.what); });

// Names the wide file calls cannot be given as they are must not reach some other file: a
// lax conversion would turn bad bytes into U+FFFD, a NUL byte would cut the name short.
TEST(Win32Names, UnconvertibleNamesDesignateNothing) {
  TempDir dir;
  dir.WriteFile("real.bin", "abc");
  ASSERT_NO_FATAL_FAILURE(WriteWide(dir.Path().wstring() + L"\\\uFFFD\uFFFD.bin", "abc"));
  const std::u8string base = dir.Path().u8string();
  const std::string folder(base.begin(), base.end());
  const struct {
    const char* what;
    std::string name;
  } cases[] = {
      {"empty", ""},
      {"bytes that are no UTF-8", folder + "\\\xFF\xFE.bin"},
      {"an encoded surrogate", folder + "\\\xED\xA0\x80.bin"},
      {"a NUL byte after a real name", dir.PathOf("real.bin") + std::string(1, '\0') + ".x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ImageExists(c.name));
    EXPECT_EQ(DigestText(ImageDigest(c.name)), kEmptyDigest);
    ExpectOpenRefused(c.name);
  }
}

// A device name opens like a file but has no end; it is no image to send.
TEST(Win32Names, DeviceIsNoImage) {
  ExpectOpenRefused("NUL");
}

// --- attributes and sizes ---

TEST(Win32Attributes, ReadOnlyHiddenAndSystemFilesAreImages) {
  const DWORD attribute_sets[] = {
      FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM,
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM};
  for (const DWORD attributes : attribute_sets) {
    SCOPED_TRACE(attributes);
    TempDir dir;
    const std::string bytes = ImageBytes(1461);
    const std::string name = dir.WriteFile("firmware.bin", bytes);
    ASSERT_TRUE(::SetFileAttributesW(WidePath(name).c_str(), attributes));

    EXPECT_TRUE(ImageExists(name));
    EXPECT_EQ(DigestText(ImageDigest(name)), DigestOf(bytes));
    {
      ImageStream stream(name);
      EXPECT_EQ(SendAll(stream), bytes);
    }
    ::SetFileAttributesW(WidePath(name).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// Around the digest pass's 1024-byte reads and the send stream's 1460-byte pieces.
TEST(Win32Reads, DigestAndPiecesCoverTheWholeFile) {
  for (const std::size_t size : {0, 1, 1023, 1024, 1025, 2048, 1460, 1461, 2920, 5000}) {
    SCOPED_TRACE(size);
    TempDir dir;
    const std::string bytes = ImageBytes(size);
    const std::string name = dir.WriteFile("firmware.bin", bytes);

    EXPECT_EQ(DigestText(ImageDigest(name)), DigestOf(bytes));
    ImageStream stream(name);
    EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(size));
    std::vector<int> pieces;
    std::string sent;
    char buffer[kPiece];
    for (;;) {
      const int got = stream.Read(buffer, kPiece);
      pieces.push_back(got);
      sent.append(buffer, static_cast<std::size_t>(got));
      // Taking the size in the middle leaves the position where it was.
      EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(size));
      if (got < kPiece) break;
    }
    EXPECT_EQ(sent, bytes);
    EXPECT_EQ(pieces.size(), size / kPiece + 1);
    EXPECT_EQ(pieces.back(), static_cast<int>(size % kPiece));
  }
}

// A size that does not fit 32 bits must not come back cut to its low half.
TEST(Win32Reads, SizeBeyondFourGiB) {
  TempDir dir;
  const std::string name = dir.WriteFile("big.bin", "");
  constexpr std::int64_t kSize = (std::int64_t{5} << 30) + 3;
  {
    const HANDLE file = ::CreateFileW(WidePath(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end{};
    end.QuadPart = kSize;
    const bool grown = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
    ::CloseHandle(file);
    if (!grown) GTEST_SKIP() << "the file system cannot hold the test file";
  }
  ImageStream stream(name);
  EXPECT_EQ(stream.Size(), kSize);
  char first[4];
  EXPECT_EQ(stream.Read(first, 4), 4);  // still at the start after the size
}

// --- the system's MD5 ---

struct Rfc1321Case {
  const char* input;
  const char* digest;
};

// The test suite of RFC 1321.
constexpr Rfc1321Case kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Win32Md5, Rfc1321SuiteWholeSplitAndFromFile) {
  TempDir dir;
  int n = 0;
  for (const auto& c : kRfc1321) {
    const std::string_view input = c.input;
    SCOPED_TRACE(input);
    EXPECT_EQ(DigestOf(input), c.digest);

    // The same input in two updates, cut at every place.
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
      Md5 md5;
      md5.Update(input.data(), cut);
      md5.Update(input.data() + cut, input.size() - cut);
      ASSERT_EQ(DigestText(md5.Finish()), c.digest) << "cut at " << cut;
    }

    const std::string name = dir.WriteFile("vector" + std::to_string(++n) + ".bin", input);
    EXPECT_EQ(DigestText(ImageDigest(name)), c.digest);
  }
}

TEST(Win32Md5, FinishStartsAFreshDigest) {
  Md5 md5;
  md5.Update("message digest", 14);
  EXPECT_EQ(DigestText(md5.Finish()), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(DigestText(md5.Finish()), kEmptyDigest);
  md5.Update("abc", 3);
  EXPECT_EQ(DigestText(md5.Finish()), "900150983cd24fb0d6963f7d28e17f72");
}

// --- the clock's regional time separator ---

// The test runner starts this under a chosen user locale and names the separator it expects
// (a full stop for Finnish settings); run without one, there is nothing to compare.
TEST(Win32Clock, SeparatorFollowsRegionalSettings) {
  const char* expected = std::getenv("ZF_EXPECT_TIME_SEPARATOR");
  if (expected == nullptr || expected[0] == '\0') GTEST_SKIP() << "no locale chosen";
  EXPECT_EQ(RegionalTimeSeparator(), expected[0]);
}

}  // namespace
}  // namespace zelkora::testing
