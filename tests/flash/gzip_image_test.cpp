// The image gzipped in two passes: the sending pass gives exactly the stream the first pass
// measured, and a file that changes between them cannot pass for the measured one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "flash/gzip_image.h"
#include "flash/md5.h"
#include "support/gzip_bytes.h"
#include "support/temp_dir.h"

namespace zelkora::testing {
namespace {

constexpr int kPiece = 1460;

// Joins the pieces until Read returns 0 or less, so a stream that ends early comes back as a
// shorter string and not as an error. Needs a Measure call on the same object first, as in the
// tests below.
std::string SendingPass(GzipImage& gzip) {
  std::string stream;
  char piece[kPiece];
  for (int n; (n = gzip.Read(piece, kPiece)) > 0;)
    stream.append(piece, static_cast<std::size_t>(n));
  return stream;
}

std::string DigestOf(const std::string& bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  return DigestText(md5.Finish());
}

TEST(GzipImage, SendingPassIsTheMeasuredStream) {
  TempDir dir;
  // Empty, and either side of the edge of one input block.
  for (const std::size_t size : {std::size_t{0}, std::size_t{65536}, std::size_t{65537}}) {
    const std::string file = FirmwareLikeBytes(size);
    ImageStream image(dir.WriteFile("firmware.bin", file));
    GzipImage gzip(image);
    int blocks = 0;
    // The block callback has to come at least once for the empty file too, which the check on
    // blocks below relies on.
    const TGzipSummary summary = gzip.Measure([&blocks] { ++blocks; });
    const std::string stream = SendingPass(gzip);

    EXPECT_EQ(summary.file_bytes, static_cast<std::int64_t>(size));
    EXPECT_EQ(summary.size, static_cast<std::int64_t>(stream.size())) << size;
    // Size and digest are worked out again from the bytes really sent, so a sending pass that
    // differed from the measured one in a single byte would fail here.
    EXPECT_EQ(DigestText(summary.digest), DigestOf(stream)) << size;
    EXPECT_TRUE(Gunzip(stream) == file) << size;
    EXPECT_GE(blocks, 1);
    // Once drained, the stream stays at its end: a further Read gives 0.
    EXPECT_EQ(gzip.Read(nullptr, 0), 0);
  }
}

TEST(GzipImage, FileCutBetweenThePassesEndsTheStreamShort) {
  TempDir dir;
  const std::string file = FirmwareLikeBytes(300 * 1000);
  const std::string name = dir.WriteFile("firmware.bin", file);
  ImageStream image(name);
  GzipImage gzip(image);
  const TGzipSummary summary = gzip.Measure({});
  std::error_code error;
  // The cut comes after Measure and while the image is still open, so the summary describes 300000
  // bytes of input and the sending pass finds 100000.
  std::filesystem::resize_file(name, 100 * 1000, error);
  if (error) GTEST_SKIP() << "this system keeps a file that is being sent from being changed";

  const std::string stream = SendingPass(gzip);
  EXPECT_LT(static_cast<std::int64_t>(stream.size()), summary.size);
  // Being shorter is not enough: what was sent must also fail to unpack, or the device could take
  // a complete gzip of the cut file for the measured image.
  EXPECT_EQ(Gunzip(stream), std::nullopt) << "no finished stream of another file";
}

TEST(GzipImage, FileCutBeforeTheFirstPassIsCounted) {
  TempDir dir;
  const std::string name = dir.WriteFile("firmware.bin", FirmwareLikeBytes(300 * 1000));
  ImageStream image(name);
  GzipImage gzip(image);
  std::error_code error;
  // The image is opened at 300000 bytes and cut before Measure, so file_bytes must count what the
  // pass read and not the size at opening.
  std::filesystem::resize_file(name, 100 * 1000, error);
  if (error) GTEST_SKIP() << "this system keeps a file that is being sent from being changed";

  EXPECT_EQ(gzip.Measure({}).file_bytes, 100 * 1000);
}

}  // namespace
}  // namespace zelkora::testing
