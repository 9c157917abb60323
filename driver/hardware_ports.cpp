/*
 * Sends each port operation to the platform primitives only when every port it touches is known to
 * be permitted. Otherwise it asks the primitives for permission on the spot, and if refused it
 * reads back all-ones and drops the write. Two 64K-entry tables hold the state: permitted_ marks
 * ports from any successful permit call, and refused_ marks the first port of a refused range.
 */
#include "driver/hardware_ports.h"

#include <cstring>

namespace talvor::driver {

bool HardwarePorts::permit(uint32_t first, uint32_t count, std::string* reason, int* error_number) {
    if (!primitives_->permit(first, count, reason, error_number)) return false;
    // Only ports inside the 64K table are marked, so a granted range that runs past FFFF marks
    // just the part inside the table.
    for (uint32_t port = first; port < first + count && port < permitted_.size(); ++port) {
        permitted_[port] = true;
    }
    return true;
}

bool HardwarePorts::allowed(uint32_t port, uint32_t width) {
    // The range is checked before any table is indexed; writing it as width > 0x10000 - port keeps
    // port + width from overflowing. For example, port FFFF with width 2 gives 0x10000 - 0xFFFF =
    // 1, which is below 2, so it is rejected.
    if (port > 0xFFFF || width > 0x10000 - port) return false;
    bool all = true;
    for (uint32_t p = port; p < port + width; ++p) all = all && permitted_[p];
    if (all) return true;
    // refused_ is keyed by the first port alone: an access starting at a refused port never asks
    // again, but a different start overlapping the same ports does ask.
    if (refused_[port]) return false;
    std::string reason;
    int error_number = 0;
    if (permit(port, width, &reason, &error_number)) return true;
    // The reason and error number from the failed ask are dropped; only the refusal is remembered.
    refused_[port] = true;
    return false;
}

uint16_t HardwarePorts::in16(uint32_t port) {
    return allowed(port, 2) ? primitives_->inw(static_cast<uint16_t>(port)) : 0xFFFF;
}

void HardwarePorts::out16(uint32_t port, uint16_t value) {
    if (allowed(port, 2)) primitives_->outw(static_cast<uint16_t>(port), value);
}

void HardwarePorts::in16_string(uint32_t port, uint8_t* buffer, size_t words) {
    if (!allowed(port, 2)) {
        // A refused read fills every requested byte with 0xFF, the same all-ones value in16
        // returns for a refused port.
        std::memset(buffer, 0xFF, 2 * words);
        return;
    }
    // The port instruction stores words in the machine's order; the buffer
    // is little-endian words, which is the same on x86.
    primitives_->insw(static_cast<uint16_t>(port), buffer, words);
}

void HardwarePorts::out16_string(uint32_t port, const uint8_t* buffer, size_t words) {
    if (allowed(port, 2)) primitives_->outsw(static_cast<uint16_t>(port), buffer, words);
}

void HardwarePorts::out8(uint32_t port, uint8_t value) {
    if (allowed(port, 1)) primitives_->outb(static_cast<uint16_t>(port), value);
}

}  // namespace talvor::driver
