#pragma once

#include <memory>
#include <string>

namespace zelkora {

class TSharedImage;

// What one flash run is asked to do, taken from the front end's inputs when the user starts
// it; nothing the user changes afterwards reaches the run.
struct TFlashRequest {
  std::string image_file;         // the image file's name, as typed
  std::string device_address;     // IPv4, IPv6 or a host name, as typed
  std::string device_port;        // the device's UDP port: a number or a service name
  std::string local_port_text;    // the local TCP port as typed (local port rule)
  bool random_local_port = true;  // draw the local port instead of reading the text
  bool verbose = false;           // trace every socket event in the log
  bool filesystem = false;        // the image is the device's filesystem, not its firmware
  bool compress = false;          // send a plain firmware image gzipped
  bool stream = false;            // send without waiting for each acknowledgement
  // Several runs of one image: opened, checked and digested once, for all of them; image_file
  // is then only its name.
  std::shared_ptr<const TSharedImage> shared_image;
};

}  // namespace zelkora
