#pragma once
// One DSP as the host interface sees it: 16 MiB of byte-addressed
// little-endian memory and the host-interface registers.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace talvor::board {

class DspProcessor {
public:
    static constexpr uint32_t kMemorySize = 16u * 1024 * 1024;
    static constexpr uint32_t kAddressMask = kMemorySize - 1;

    DspProcessor();

    uint8_t read8(uint32_t address) const { return memory_[address & kAddressMask]; }
    void write8(uint32_t address, uint8_t value) { memory_[address & kAddressMask] = value; }
    uint16_t read16(uint32_t address) const;
    void write16(uint32_t address, uint16_t value);
    uint32_t read32(uint32_t address) const;
    void write32(uint32_t address, uint32_t value);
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

    bool running() const { return (pcr & 1) != 0; }

private:
    std::vector<uint8_t> memory_;
};

}  // namespace talvor::board
