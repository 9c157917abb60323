#pragma once
// The processor's port instructions and the permission to use them. The
// driver's hardware backend goes through this interface only, so a
// recording fake can stand in for the instructions in tests.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace talvor::platform {

class PortPrimitives {
  public:
    virtual ~PortPrimitives() = default;
    // Asks for ports [first, first + count). False with the reason (and
    // errno's value in error_number) when the system refuses.
    virtual bool permit(uint32_t first, uint32_t count, std::string* reason, int* error_number) = 0;
    virtual uint16_t inw(uint16_t port) = 0;
    virtual void outw(uint16_t port, uint16_t value) = 0;
    // String transfers of count 16-bit words, memory in the machine's order.
    virtual void insw(uint16_t port, void* buffer, size_t count) = 0;
    virtual void outsw(uint16_t port, const void* buffer, size_t count) = 0;
    virtual void outb(uint16_t port, uint8_t value) = 0;
};

// The real instructions, with ioperm for the permission. On machines
// without port instructions every permit fails.
std::unique_ptr<PortPrimitives> make_machine_ports();

}  // namespace talvor::platform
