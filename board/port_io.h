#pragma once
// The port operations the driver performs: everything it does to a board
// goes through this interface, whatever stands behind it.
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace talvor::board {

class PortIo {
  public:
    virtual ~PortIo() = default;
    virtual uint16_t in16(uint32_t port) = 0;
    virtual void out16(uint32_t port, uint16_t value) = 0;
    // String transfers: word k is bytes 2k (low) and 2k+1 (high) of the buffer.
    virtual void in16_string(uint32_t port, uint8_t* buffer, size_t words) = 0;
    virtual void out16_string(uint32_t port, const uint8_t* buffer, size_t words) = 0;
    virtual void out8(uint32_t port, uint8_t value) = 0;
    // Held for the whole of one request, so a request is atomic against the DSP.
    virtual std::unique_lock<std::mutex> hold() { return {}; }
};

}  // namespace talvor::board
