#pragma once
// The breakpoint stub as a KV memory image, assembled from stub/stub.dsp.
#include <cstddef>
#include <cstdint>

namespace talvor::monitor {

const uint32_t* stub_image();
size_t stub_image_bytes();

}  // namespace talvor::monitor
