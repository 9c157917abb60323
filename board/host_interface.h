#pragma once
// The board's host interface as the ISA bus shows it: a 32-port window at
// the jumpered base port and an 8-bit select port. Ports the board does not
// decode read 0xFFFF, as an empty bus does.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "board/dsp_processor.h"

namespace talvor::board {

struct BoardConfig {
    int processors = 1;          // 1: TALVOR, 4: PELMOR
    uint32_t io_base = 0x280;    // jumpered base of the 32-port window
    uint32_t select_port = 0x2A0;
};

class HostInterface {
public:
    explicit HostInterface(const BoardConfig& config);

    const BoardConfig& config() const { return config_; }
    // Guards memory and registers; the DSP model takes it too.
    std::mutex& mutex() { return mutex_; }

    // Port operations; the caller holds mutex().
    uint16_t in16(uint32_t port);
    void out16(uint32_t port, uint16_t value);
    void out8(uint32_t port, uint8_t value);
    // String transfers through one port; word k is bytes 2k, 2k+1 of the buffer.
    void in16_string(uint32_t port, uint8_t* buffer, size_t words);
    void out16_string(uint32_t port, const uint8_t* buffer, size_t words);

    int selected() const { return selected_; }
    int processor_count() const { return static_cast<int>(processors_.size()); }
    DspProcessor& processor(int index) { return *processors_.at(static_cast<size_t>(index)); }

private:
    // The processor the interface addresses, or null when the select port
    // names one that is not fitted.
    DspProcessor* addressed();
    bool in_window(uint32_t port) const;

    BoardConfig config_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<DspProcessor>> processors_;
    int selected_ = 0;
};

}  // namespace talvor::board
