#pragma once
// Port backends for the driver: the board model, an empty bus, and a
// logging wrapper that records every port operation for inspection.
#include <cstdio>
#include <memory>
#include <string>

#include "board/host_interface.h"
#include "board/port_io.h"

namespace talvor::board {

// Ports served by the modelled board.
class BoardPorts final : public PortIo {
  public:
    explicit BoardPorts(HostInterface& board) : board_(board) {}
    uint16_t in16(uint32_t port) override { return board_.in16(port); }
    void out16(uint32_t port, uint16_t value) override { board_.out16(port, value); }
    void in16_string(uint32_t port, uint8_t* buffer, size_t words) override;
    void out16_string(uint32_t port, const uint8_t* buffer, size_t words) override;
    void out8(uint32_t port, uint8_t value) override { board_.out8(port, value); }
    std::unique_lock<std::mutex> hold() override { return board_.lock_for_host(); }
    void run_request(Work work, void* context) override { board_.host_request(work, context); }
    uint32_t publish_registers(RegisterPage page) override {
        auto lock = board_.lock_for_host();
        board_.publish_to(page);
        return page.slots != nullptr ? board_.config().io_base : 0;
    }

  private:
    HostInterface& board_;
};

// A bus with no board: every read returns 0xFFFF, writes vanish.
class FloatingBus final : public PortIo {
  public:
    uint16_t in16(uint32_t) override { return 0xFFFF; }
    void out16(uint32_t, uint16_t) override {}
    void in16_string(uint32_t, uint8_t* buffer, size_t words) override;
    void out16_string(uint32_t, const uint8_t*, size_t) override {}
    void out8(uint32_t, uint8_t) override {}
};

// Writes one line per port operation to a file, flushed at once:
//   "in16 0x28E 0x021A", "out16 0x28E 0x021A", "ins16 0x284 count 1024",
//   "outs16 0x284 count 1024", "out8 0x2A0 0x02"
class LoggingPorts final : public PortIo {
  public:
    // Null when the file cannot be opened.
    static std::unique_ptr<LoggingPorts> open(PortIo& inner, const std::string& path);
    ~LoggingPorts() override;

    uint16_t in16(uint32_t port) override;
    void out16(uint32_t port, uint16_t value) override;
    void in16_string(uint32_t port, uint8_t* buffer, size_t words) override;
    void out16_string(uint32_t port, const uint8_t* buffer, size_t words) override;
    void out8(uint32_t port, uint8_t value) override;
    std::unique_lock<std::mutex> hold() override { return inner_.hold(); }
    // The inner ports' way, with this log's lines written by whoever runs it.
    void run_request(Work work, void* context) override { inner_.run_request(work, context); }

  private:
    LoggingPorts(PortIo& inner, std::FILE* file) : inner_(inner), file_(file) {}
    PortIo& inner_;
    std::FILE* file_;
};

}  // namespace talvor::board
