#pragma once

#include <string>

namespace zelkora {

// The window's inputs as they are kept from one start to the next. The defaults are the
// stored layout's, which a first start shows.
struct TSavedInputs {
  std::string image_file = "firmware.bin";
  std::string device_address = "192.168.1.123";
  std::string device_port = "8266";
  bool random_local_port = true;
  std::string local_port_text;
  bool verbose = false;
  bool compress = false;
};

}  // namespace zelkora
