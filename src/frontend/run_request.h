#pragma once

#include "flash/flash_request.h"
#include "frontend/saved_inputs.h"

namespace zelkora {

// What a click on Flash asks of the run, in both windows: the kept inputs as they are at the
// click. The windows send firmware only.
TFlashRequest RunRequestFrom(const TSavedInputs& inputs);

}  // namespace zelkora
