#pragma once
// The port operations the driver performs: everything it does to a board
// goes through this interface, whatever stands behind it.
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace talvor::board {

// Where a board publishes the registers a host may read without a request:
// one word for each 16-bit port of its window (see HostInterface::publish_to).
struct RegisterPage {
    uint32_t* slots = nullptr;    // kPublishedRegister | value, or 0: read by request
    uint32_t* waiters = nullptr;  // nonzero: wake the futexes of the slots that change
    // A count of requests waiting, raised by the client beside the page as
    // well: a running DSP thread ends its run on it and calls serve.
    uint32_t* requests_waiting = nullptr;
    // Serves the client's waiting request, if there is one, on the thread
    // that holds the board (a DSP thread between two runs); whether it did.
    bool (*serve)(void* context) = nullptr;
    void* serve_context = nullptr;
};
inline constexpr uint32_t kPublishedRegister = 0x10000;

class PortIo {
  public:
    virtual ~PortIo() = default;
    virtual uint16_t in16(uint32_t port) = 0;
    virtual void out16(uint32_t port, uint16_t value) = 0;
    // String transfers: word k is bytes 2k (low) and 2k+1 (high) of the buffer.
    virtual void in16_string(uint32_t port, uint8_t* buffer, size_t words) = 0;
    virtual void out16_string(uint32_t port, const uint8_t* buffer, size_t words) = 0;
    virtual void out8(uint32_t port, uint8_t value) = 0;
    // Held for the whole of one request, so a request is atomic against the DSP.
    virtual std::unique_lock<std::mutex> hold() { return {}; }
    // Runs work(context) as one request, atomic against the DSP: under
    // hold() here; a board model may have a running DSP thread run it.
    using Work = void (*)(void* context);
    virtual void run_request(Work work, void* context) {
        auto held = hold();
        work(context);
    }
    template <typename F>
    void atomically(F& work) {
        run_request([](void* context) { (*static_cast<F*>(context))(); }, &work);
    }
    // Starts publishing the board's readable registers into `page` (stops
    // with an empty page). The window base those reads stand for, or 0 when
    // nothing is published: then every read is a request (real ports, a
    // port log that must see each read).
    virtual uint32_t publish_registers(RegisterPage /*page*/) { return 0; }
};

}  // namespace talvor::board
