// The flash run's compression: a plain firmware image goes out as its gzip stream.

#include <cstdint>
#include <string>

#include "flash/device_text.h"
#include "flash/exceptions.h"
#include "flash/flash_run.h"

namespace zelkora {

namespace {

constexpr unsigned char kFirmwareMagic = 0xE9;

// Whether the image starts as firmware does, read from the stream that holds it.
bool IsPlainFirmware(ImageStream& image) {
  unsigned char first = 0;
  const bool plain = image.Read(&first, 1) == 1 && first == kFirmwareMagic;
  if (!image.Rewind()) throw Exception("Cannot read " + image.Name() + " from its start");
  return plain;
}

// "Compressed NAME: N bytes to M (P %)", P rounded half up to a whole percent.
std::string CompressedLine(const std::string& name, std::int64_t from, std::int64_t to) {
  const std::int64_t percent = from > 0 ? (200 * to + from) / (2 * from) : 100;
  return "Compressed " + EscapedText(name) + ": " + std::to_string(from) + " bytes to " +
         std::to_string(to) + " (" + std::to_string(percent) + " %)";
}

}  // namespace

std::unique_ptr<GzipImage> TFlashRun::CompressedImage(ImageStream& image, const std::string& name,
                                                      std::int64_t& size, TDigest& digest) {
  // A gzip image goes as it is: the device unpacks one stream only.
  if (!request_.compress || !IsPlainFirmware(image)) return nullptr;
  auto gzip = std::make_unique<GzipImage>(image);
  const TGzipSummary summary = gzip->Measure([this] { CheckCancel(); });
  if (summary.file_bytes < size) {
    Log("Image file changed while it was being compressed: it ended after " +
        std::to_string(summary.file_bytes) + " of " + std::to_string(size) + " bytes");
    throw EAbort();
  }
  // Random or packed bytes grow by the stream's own framing: sending them gzipped saves nothing.
  if (summary.size >= size) {
    Log(CompressedLine(name, size, summary.size) + "; sending it as it is");
    return nullptr;
  }
  Log(CompressedLine(name, size, summary.size));
  size = summary.size;
  digest = summary.digest;
  sent_compressed_ = true;
  return gzip;
}

}  // namespace zelkora
