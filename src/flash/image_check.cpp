/*
 * Judges an image by its first two bytes and words the refusal for the log. ImageProblem picks the
 * strictness: firmware goes through the header test, while another image is refused only when
 * empty. Both read through ReadHead, which opens and closes the file itself.
 */
#include "flash/image_check.h"

#include <cstdint>
#include <cstdio>

#include "flash/file_platform.h"

namespace zelkora {

namespace {

constexpr std::uint8_t kFirmwareMagic = 0xE9;
// Boards unpack a gzip stream themselves.
constexpr std::uint8_t kGzipFirst = 0x1F;
constexpr std::uint8_t kGzipSecond = 0x8B;

std::string Hex(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
  return text;
}

// Up to two bytes from the start of the file; -1 when it cannot be read.
int ReadHead(const std::string& name, std::uint8_t (&head)[2]) {
  const os::FileHandle file = os::OpenForReading(name, os::FileShare::Readers);
  if (file == os::kNoFile) return -1;
  int got = 0;
  // One read may give fewer bytes than asked, so reading goes on until both are in or the file
  // ends. A failure after the first byte still makes the result -1.
  while (got < 2) {
    const std::int64_t n = os::ReadFile(file, head + got, static_cast<std::size_t>(2 - got));
    if (n < 0) got = -1;
    if (n <= 0) break;
    got += static_cast<int>(n);
  }
  os::CloseFile(file);
  return got;
}

}  // namespace

std::string FirmwareImageProblem(const std::string& name) {
  std::uint8_t head[2] = {0, 0};
  const int got = ReadHead(name, head);
  if (got < 0) return {};
  if (got == 0) return "Image file is empty";
  if (head[0] == kFirmwareMagic) return {};
  if (head[0] != kGzipFirst) {
    return "Not a firmware image: first byte " + Hex(head[0]) + ", expected " + Hex(kFirmwareMagic);
  }
  // For a file of the single byte 0x1F, head[1] is still its initial 0, which must not be reported
  // as a byte of the file.
  if (got < 2) return "Not a gzip image: no second byte, expected " + Hex(kGzipSecond);
  if (head[1] != kGzipSecond) {
    return "Not a gzip image: second byte " + Hex(head[1]) + ", expected " + Hex(kGzipSecond);
  }
  return {};
}

std::string ImageProblem(const std::string& name, bool firmware) {
  if (firmware) return FirmwareImageProblem(name);
  std::uint8_t head[2] = {0, 0};
  return ReadHead(name, head) == 0 ? "Image file is empty" : std::string();
}

}  // namespace zelkora
