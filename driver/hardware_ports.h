#pragma once
// The driver's ports on real hardware: each port operation is the matching
// port instruction. Only ports the system permitted are touched: an access
// elsewhere (after a SET_BASE to ports never claimed) asks for permission
// first and, refused, reads as an empty bus and writes nothing, rather than
// faulting the service.
#include <memory>
#include <string>
#include <vector>

#include "board/port_io.h"
#include "platform/port_primitives.h"

namespace talvor::driver {

class HardwarePorts final : public board::PortIo {
  public:
    explicit HardwarePorts(std::unique_ptr<platform::PortPrimitives> primitives)
        : primitives_(std::move(primitives)) {}

    // Asks for a range at start; false with the reason when refused.
    bool permit(uint32_t first, uint32_t count, std::string* reason, int* error_number);

    uint16_t in16(uint32_t port) override;
    void out16(uint32_t port, uint16_t value) override;
    void in16_string(uint32_t port, uint8_t* buffer, size_t words) override;
    void out16_string(uint32_t port, const uint8_t* buffer, size_t words) override;
    void out8(uint32_t port, uint8_t value) override;

  private:
    // Whether [port, port + width) may be touched, asking once for new ports.
    bool allowed(uint32_t port, uint32_t width);

    std::unique_ptr<platform::PortPrimitives> primitives_;
    std::vector<bool> permitted_ = std::vector<bool>(0x10000, false);
    std::vector<bool> refused_ = std::vector<bool>(0x10000, false);
};

}  // namespace talvor::driver
