#pragma once

namespace zelkora::testing {

// Number of descriptors this process holds open; -1 where it cannot be told.
int OpenDescriptorCount();

}  // namespace zelkora::testing
