#include "frontend/run_request.h"

namespace zelkora {

TFlashRequest RunRequestFrom(const TSavedInputs& inputs) {
  TFlashRequest request;
  request.image_file = inputs.image_file;
  request.device_address = inputs.device_address;
  request.device_port = inputs.device_port;
  request.local_port_text = inputs.local_port_text;
  request.random_local_port = inputs.random_local_port;
  request.verbose = inputs.verbose;
  request.filesystem = false;
  request.compress = inputs.compress;
  return request;
}

}  // namespace zelkora
