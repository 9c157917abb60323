#pragma once
// One DSP as the board holds it: 16 MiB of byte-addressed little-endian
// memory, the host-interface registers and the processor core that runs on
// them. Whoever touches any of it holds the board lock.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "board/dsp_core.h"

namespace talvor::board {

class DspProcessor {
  public:
    static constexpr uint32_t kMemorySize = 16u * 1024 * 1024;
    static constexpr uint32_t kAddressMask = kMemorySize - 1;

    DspProcessor();

    uint8_t read8(uint32_t address) const { return memory_[address & kAddressMask]; }
    void write8(uint32_t address, uint8_t value) {
        address &= kAddressMask;
        memory_[address] = value;
        ++versions_[address >> kPageShift];
    }
    uint16_t read16(uint32_t address) const;
    void write16(uint32_t address, uint16_t value);
    uint32_t read32(uint32_t address) const {
        address &= kAddressMask;
        if (address <= kMemorySize - 4) {
            uint32_t value;
            std::memcpy(&value, memory_.data() + address, 4);
            return value;  // the host is little-endian like the DSP
        }
        return read32_wrapping(address);
    }
    void write32(uint32_t address, uint32_t value) {
        address &= kAddressMask;
        if (address <= kMemorySize - 4) {
            std::memcpy(memory_.data() + address, &value, 4);
            ++versions_[address >> kPageShift];
            ++versions_[(address + 3) >> kPageShift];
            return;
        }
        write32_wrapping(address, value);
    }
    // Every write counts in the version of the 256-byte pages it touches, so
    // that decoded code can tell cheaply that its bytes are unchanged.
    static constexpr uint32_t kPageShift = 8;
    uint64_t page_version(uint32_t address) const {
        return versions_[(address & kAddressMask) >> kPageShift];
    }
    // All 16 MiB, for comparisons in tests and tools.
    const uint8_t* memory() const { return memory_.data(); }
    // The write counts by page, for generated code that stores as write32 does.
    uint64_t* page_versions() { return versions_.data(); }
    // Block copies that wrap at the top of memory.
    void read_block(uint32_t address, uint8_t* out, size_t size) const;
    void write_block(uint32_t address, const uint8_t* in, size_t size);

    // Host-interface registers.
    uint16_t pcr = 0;
    uint16_t pir = 0;
    uint16_t emr = 0;
    uint16_t esr = 0;
    uint16_t mode = 0;
    uint32_t address_latch = 0;
    uint16_t data_low = 0;
    bool data_low_pending = false;
    // Counts starts (run bit set from clear), so a DSP thread notices a
    // restart that happened between two of its slices.
    uint64_t start_generation = 0;

    bool running() const { return (pcr & 1) != 0; }

    DspCore& core() { return core_; }
    const DspCore& core() const { return core_; }

  private:
    uint32_t read32_wrapping(uint32_t address) const;
    void write32_wrapping(uint32_t address, uint32_t value);

    std::vector<uint8_t> memory_;
    std::vector<uint64_t> versions_;
    DspCore core_{*this};
};

}  // namespace talvor::board
