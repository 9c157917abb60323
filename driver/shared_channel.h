#pragma once
// The service's side of one client's shared-memory request path
// (platform/shm_region.h): the region and our end of the doorbell. Served on the service's own
// thread, between polls, like the socket frames of the same client.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "board/port_io.h"
#include "driver/dispatch.h"
#include "driver/request.h"
#include "platform/shm_region.h"

namespace talvor::driver {

class SharedChannel {
  public:
    // Null when the system gives no memfd or socket pair: the client then gets
    // the socket alone.
    static std::unique_ptr<SharedChannel> create();
    ~SharedChannel();
    SharedChannel(const SharedChannel&) = delete;
    SharedChannel& operator=(const SharedChannel&) = delete;

    // What the hello passes: the region and the client's end of the doorbell.
    std::array<int, 2> client_fds() const { return {region_fd_, client_doorbell_}; }
    // Once the hello has gone: we keep no copy of the client's end.
    void handed_over();
    // Readable when the client has rung.
    int wake_fd() const { return doorbell_; }

    // Has the board publish its readable registers in the region, so the
    // client reads them there without a request while they hold (see
    // refresh). Stopped when the channel goes.
    void publish_registers(TalvorDriver& driver, board::PortIo& ports);
    // Tells the client whether the published registers are the ones its
    // reads reach: not after the driver's base moved away from the board.
    void refresh(const TalvorDriver& driver);

    // Whether the client has published a request we have not answered.
    bool pending() const;
    // Before the service sleeps in poll: raises the asleep flag. False (and
    // the flag lowered) when a request came meanwhile: serve it instead.
    bool ready_to_sleep();
    // After poll: lowers the flag and takes the wake-up when there was one.
    void woke(bool signalled);
    // Answers the pending request.
    void serve(TalvorDriver& driver, board::PortIo& ports);
    // Answers requests while the client keeps sending them within the spin,
    // for at most `budget` so the stop signal and other opens are seen.
    void serve_burst(TalvorDriver& driver, board::PortIo& ports,
                     std::chrono::steady_clock::duration budget);

  private:
    SharedChannel() = default;
    // Writes the reply record and payload, then publishes it.
    void reply(uint32_t seq, uint32_t status, uint32_t reported, const uint8_t* payload,
               uint32_t payload_length);

    int region_fd_ = -1;
    int doorbell_ = -1;
    int client_doorbell_ = -1;
    shm::Region region_;
    // The last request taken: by the service's thread or by a DSP thread
    // (ServeFromBoard), whichever claims it first.
    std::atomic<uint32_t> served_{0};
    // Held by whoever answers a request: the buffers, the reply slot and the
    // driver pass from one thread to the other through it (the client's
    // order between them goes through another process).
    std::mutex serving_;
    // Claims the request in the slot; false when there is none to take.
    bool claim(uint32_t& seq);
    void serve_claimed(uint32_t seq, TalvorDriver& driver, board::PortIo& ports);
    // The board's hook: a DSP thread between two runs, holding the board.
    static bool ServeFromBoard(void* context);
    TalvorDriver* driver_ = nullptr;
    shm::Spinner spinner_{shm::kServiceSpin};
    RequestBuffers buffers_;
    board::PortIo* publisher_ = nullptr;
    uint32_t published_base_ = 0;
    // The service's mark in the region is held (by this thread).
    bool marked_ = false;
};

}  // namespace talvor::driver
