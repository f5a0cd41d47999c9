#pragma once

#include <string>

namespace zelkora {

// Why the file cannot be a firmware image that a device takes: empty, or its first bytes are
// neither a firmware header nor a gzip stream. Returns the log line, or an empty text when the
// image may go (a file that cannot be read here passes: opening it for sending reports that).
std::string FirmwareImageProblem(const std::string& name);

// Why the file cannot be sent: a firmware image as above; a filesystem image only when empty.
std::string ImageProblem(const std::string& name, bool firmware);

}  // namespace zelkora
