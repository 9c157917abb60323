/*
 * Builds the wider and bulk memory accesses from smaller ones so that each wraps at the top of
 * memory, and raises the version of every 256-byte page a write touches.
 */
#include "board/dsp_processor.h"

#include <algorithm>
#include <cstring>

namespace talvor::board {

// One version counter per 256-byte page: 16 MiB >> 8 gives 65536.
DspProcessor::DspProcessor() : memory_(kMemorySize, 0), versions_(kMemorySize >> kPageShift, 0) {}

uint16_t DspProcessor::read16(uint32_t address) const {
    return static_cast<uint16_t>(read8(address) | read8(address + 1) << 8);
}

void DspProcessor::write16(uint32_t address, uint16_t value) {
    write8(address, static_cast<uint8_t>(value));
    write8(address + 1, static_cast<uint8_t>(value >> 8));
}

uint32_t DspProcessor::read32_wrapping(uint32_t address) const {
    // Each byte read masks its own address, so at 0xFFFFFE the word takes bytes 0xFFFFFE,
    // 0xFFFFFF, 0 and 1.
    return static_cast<uint32_t>(read16(address)) | static_cast<uint32_t>(read16(address + 2))
                                                        << 16;
}

void DspProcessor::write32_wrapping(uint32_t address, uint32_t value) {
    write16(address, static_cast<uint16_t>(value));
    write16(address + 2, static_cast<uint16_t>(value >> 16));
}

void DspProcessor::read_block(uint32_t address, uint8_t* out, size_t size) const {
    while (size > 0) {
        uint32_t at = address & kAddressMask;
        // A chunk ends at the top of memory and the next starts at 0: 32 bytes at 0xFFFFF0 copy 16
        // there and 16 from 0.
        size_t chunk = std::min<size_t>(size, kMemorySize - at);
        std::memcpy(out, memory_.data() + at, chunk);
        out += chunk;
        size -= chunk;
        address = 0;
    }
}

void DspProcessor::write_block(uint32_t address, const uint8_t* in, size_t size) {
    while (size > 0) {
        uint32_t at = address & kAddressMask;
        size_t chunk = std::min<size_t>(size, kMemorySize - at);
        std::memcpy(memory_.data() + at, in, chunk);
        // Counts every page from the chunk's first byte to its last.
        for (size_t page = at >> kPageShift; page <= (at + chunk - 1) >> kPageShift; ++page)
            ++versions_[page];
        in += chunk;
        size -= chunk;
        address = 0;
    }
}

}  // namespace talvor::board
