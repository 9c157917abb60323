/*
 * Provides the machine's port access behind the PortPrimitives interface. On x86 processors the
 * calls forward to the sys/io.h instructions, and permission comes from ioperm. Elsewhere a class
 * of the same name refuses every permit and its I/O calls do nothing. make_machine_ports is the
 * only thing this file exports, so callers see the same interface on either kind of machine.
 */
#include "platform/port_primitives.h"

#include <cerrno>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define TALVOR_HAS_PORT_INSTRUCTIONS 1
#endif

namespace talvor::platform {
namespace {

#ifdef TALVOR_HAS_PORT_INSTRUCTIONS
class MachinePorts final : public PortPrimitives {
  public:
    bool permit(uint32_t first, uint32_t count, std::string* reason, int* error_number) override {
        // Rejects ranges that reach past port 0xFFFF before ioperm sees them. Testing count >
        // 0x10000 - first avoids the overflow that first + count could hit: first 0xFFF8 with
        // count 8 passes (it ends at 0xFFFF), while count 9 fails.
        if (first > 0xFFFF || count > 0x10000 - first) {
            *error_number = EINVAL;
            *reason = "ports above 0xFFFF do not exist";
            return false;
        }
        // ioperm grants this process access to just the requested range; without that grant the in
        // and out instructions below fault.
        if (ioperm(first, count, 1) != 0) {
            *error_number = errno;
            *reason = std::string("ioperm: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    uint16_t inw(uint16_t port) override { return ::inw(port); }
    // The sys/io.h calls take the value first and the port second, the reverse of this interface's
    // order; the same holds for outb below.
    void outw(uint16_t port, uint16_t value) override { ::outw(value, port); }
    void insw(uint16_t port, void* buffer, size_t count) override {
        ::insw(port, buffer, static_cast<unsigned long>(count));
    }
    void outsw(uint16_t port, const void* buffer, size_t count) override {
        ::outsw(port, buffer, static_cast<unsigned long>(count));
    }
    void outb(uint16_t port, uint8_t value) override { ::outb(value, port); }
};
#else
class MachinePorts final : public PortPrimitives {
  public:
    bool permit(uint32_t, uint32_t, std::string* reason, int* error_number) override {
        *error_number = ENOSYS;
        *reason = "this processor has no port instructions";
        return false;
    }
    // Reads give all ones and writes are dropped.
    uint16_t inw(uint16_t) override { return 0xFFFF; }
    void outw(uint16_t, uint16_t) override {}
    void insw(uint16_t, void*, size_t) override {}
    void outsw(uint16_t, const void*, size_t) override {}
    void outb(uint16_t, uint8_t) override {}
};
#endif

}  // namespace

std::unique_ptr<PortPrimitives> make_machine_ports() {
    return std::make_unique<MachinePorts>();
}

}  // namespace talvor::platform
