#pragma once
// Drives a modelled board through its ports the way the driver does, each
// helper one host request (HostInterface::host_request: made here when the
// board is free, else by the DSP thread that holds it).
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "board/host_interface.h"
#include "talvor_ioctl.h"

namespace talvor::board::testing {

class BoardHost {
  public:
    explicit BoardHost(int processors = 1) : board(BoardConfig{processors, kBase, kSelect}) {}

    void put(uint32_t address, const std::vector<uint32_t>& words) {
        request([&] {
            latch(address);
            for (uint32_t word : words) {
                board.out16(kBase + TALVOR_DATA, static_cast<uint16_t>(word));
                board.out16(kBase + TALVOR_DATA, static_cast<uint16_t>(word >> 16));
            }
        });
    }
    // The 32-bit write: both halves in one request.
    void put_long(uint32_t address, uint32_t value) {
        request([&] {
            latch(address);
            board.out16(kBase + TALVOR_DATA_LO, static_cast<uint16_t>(value));
            board.out16(kBase + TALVOR_DATA, static_cast<uint16_t>(value >> 16));
        });
    }
    uint32_t get32(uint32_t address) {
        uint32_t value = 0;
        request([&] { value = read32(address); });
        return value;
    }
    // The caller makes the request (holds the board).
    uint32_t read32(uint32_t address) {
        latch(address);
        uint32_t low = board.in16(kBase + TALVOR_DATA);
        return low | static_cast<uint32_t>(board.in16(kBase + TALVOR_DATA)) << 16;
    }
    void pcr(uint16_t value) { out(TALVOR_PCR, value); }
    void set_pir(uint16_t value) { out(TALVOR_PIR, value); }
    uint16_t pir() {
        uint16_t value = 0;
        request([&] { value = board.in16(kBase + TALVOR_PIR); });
        return value;
    }
    void select(int processor) {
        request([&] { board.out8(kSelect, static_cast<uint8_t>(processor)); });
    }
    template <typename Work>
    void request(Work work) {
        board.host_request(work);
    }

    // Polls until `done` holds or `limit` (five seconds unless given) passes.
    template <typename Done>
    static bool wait_for(Done done, std::chrono::seconds limit = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    static constexpr uint32_t kBase = 0x280;
    static constexpr uint32_t kSelect = 0x2A0;
    HostInterface board;

  private:
    void latch(uint32_t address) {
        board.out16(kBase + TALVOR_ADDR_HI, static_cast<uint16_t>(address >> 16));
        board.out16(kBase + TALVOR_ADDR_LO, static_cast<uint16_t>(address));
    }
    void out(uint32_t offset, uint16_t value) {
        request([&] { board.out16(kBase + offset, value); });
    }
};

}  // namespace talvor::board::testing
