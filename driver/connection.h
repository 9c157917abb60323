#pragma once
// One client's connection to the service. Frames are assembled without ever
// blocking, so the service keeps answering other opens and signals while a
// client is slow or hostile: a frame must arrive whole, and a reply must be
// taken whole, each within its own deadline, or the connection ends.
#include <sys/uio.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "board/port_io.h"
#include "driver/dispatch.h"
#include "driver/request.h"
#include "platform/wire.h"

namespace talvor::driver {

using Clock = std::chrono::steady_clock;

struct ConnectionLimits {
    Clock::duration frame = std::chrono::seconds(10);  // first byte to last of a request
    Clock::duration reply = std::chrono::seconds(10);  // a reply not taken by then ends it
};

class Connection {
  public:
    // Takes the connected socket (made non-blocking here); closes it when done.
    Connection(int fd, TalvorDriver& driver, board::PortIo& ports, ConnectionLimits limits);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd() const { return fd_; }
    // Whether the client has closed its end (bytes it sent may still be
    // unread): it holds the device no longer.
    bool peer_gone() const;
    // Whether the service should wait for the socket to take more reply bytes
    // (no request is read until the pending reply is gone).
    bool wants_write() const { return reply_left_ > 0; }
    // When the frame in progress or the pending reply runs out of time.
    std::optional<Clock::time_point> deadline() const;

    // Reads what has arrived and answers every whole frame. False: end it
    // (peer gone, malformed frame, socket error).
    bool on_readable();
    // Sends more of the pending reply, then serves frames already received.
    bool on_writable();

  private:
    enum class Phase { Header, Input, Data };

    // Moves received bytes into the frame, answering each frame completed.
    bool serve_buffered_frames();
    // The current piece is full: set up the next one, or answer the frame.
    bool start_next_piece();
    void serve_frame();
    // Sends what the socket takes of the pending reply; false on a dead peer.
    bool flush_reply();

    int fd_;
    TalvorDriver& driver_;
    board::PortIo& ports_;
    ConnectionLimits limits_;

    // Bytes received but not yet consumed.
    std::vector<uint8_t> inbox_;
    size_t inbox_start_ = 0;
    size_t inbox_end_ = 0;

    Phase phase_ = Phase::Header;
    uint8_t head_[wire::kRequestHeaderSize] = {};
    wire::RequestHeader header_;
    uint8_t* target_ = nullptr;  // where the current piece goes
    size_t target_left_ = 0;
    std::optional<Clock::time_point> frame_started_;

    RequestBuffers buffers_;
    uint8_t reply_head_[wire::kReplyHeaderSize] = {};
    iovec reply_parts_[2] = {};
    int reply_count_ = 0;
    size_t reply_left_ = 0;
    Clock::time_point reply_started_;
};

}  // namespace talvor::driver
