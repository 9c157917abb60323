#pragma once
// The DSP's serial port as a device sees it: the program writes obuf and
// reads ibuf, and tests the buffers' state through the I/O conditions. A
// device (the A/D board model, or the loop-back below) attaches here. Every
// call comes from the DSP's thread with the board lock held, at the DSP's
// simulated cycle.
#include <cstdint>
#include <limits>

namespace talvor::board {

inline constexpr uint64_t kNoEvent = std::numeric_limits<uint64_t>::max();

class SerialDevice {
  public:
    virtual ~SerialDevice() = default;
    // The program wrote obuf: `bytes` (1, 2 or 4) low bytes of value count.
    virtual void Output(uint32_t value, int bytes, uint64_t cycle) = 0;
    // True while a received word waits in ibuf.
    virtual bool InputFull(uint64_t cycle) = 0;
    // The program read ibuf: the waiting word (the last one again when empty).
    virtual uint32_t TakeInput(uint64_t cycle) = 0;
    // True while obuf still holds a word not yet sent.
    virtual bool OutputFull(uint64_t) { return false; }
    // The program set ioc, which configures the port.
    virtual void Configure(uint32_t /*ioc*/) {}
    // Cycle at which the device next changes on its own (a word arriving),
    // kNoEvent when it never does; a spinning program sleeps until then.
    virtual uint64_t NextEvent(uint64_t /*cycle*/) { return kNoEvent; }
    // Changes whenever the device's state changes (spin detection).
    virtual uint64_t Epoch() const = 0;
};

// Until a device is attached: every word written to obuf arrives in ibuf.
class LoopbackSerial final : public SerialDevice {
  public:
    void Output(uint32_t value, int, uint64_t) override {
        input_ = value;
        full_ = true;
        ++epoch_;
    }
    bool InputFull(uint64_t) override { return full_; }
    uint32_t TakeInput(uint64_t) override {
        if (full_) ++epoch_;
        full_ = false;
        return input_;
    }
    uint64_t Epoch() const override { return epoch_; }

  private:
    uint32_t input_ = 0;
    bool full_ = false;
    uint64_t epoch_ = 0;
};

}  // namespace talvor::board
