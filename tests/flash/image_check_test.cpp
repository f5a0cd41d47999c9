// Images no device takes, told by their first bytes.
#include <string>

#include "flash/image_check.h"
#include "flash_run_fixture.h"

namespace zelkora::testing {
namespace {

struct HeadCase {
  const char* name;
  std::string bytes;
  std::string line;  // empty: the image may go
};

void PrintTo(const HeadCase& c, std::ostream* os) {
  *os << c.name;
}

class ImageCheck : public ::testing::TestWithParam<HeadCase> {
 protected:
  TempDir dir_;
};

TEST_P(ImageCheck, JudgesTheFirstBytes) {
  const HeadCase& c = GetParam();
  EXPECT_EQ(FirmwareImageProblem(dir_.WriteFile("image.bin", c.bytes)), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, ImageCheck,
    ::testing::Values(
        HeadCase{"Firmware", ImageBytes(3000), ""}, HeadCase{"FirmwareOfOneByte", "\xE9", ""},
        HeadCase{"Gzip", std::string("\x1F\x8B\x08\x00", 4) + "rest", ""},
        HeadCase{"Empty", "", "Image file is empty"},
        HeadCase{"Text", "AT+GMR\r\n", "Not a firmware image: first byte 0x41, expected 0xE9"},
        HeadCase{"ZeroByte", std::string(100, '\0'),
                 "Not a firmware image: first byte 0x00, expected 0xE9"},
        HeadCase{"GzipBroken", std::string("\x1F\x00\x08", 3),
                 "Not a gzip image: second byte 0x00, expected 0x8B"},
        HeadCase{"GzipCut", "\x1F", "Not a gzip image: no second byte, expected 0x8B"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zelkora::testing
