/*
 * Reads one client's request frames from a non-blocking socket and sends back each reply. A frame
 * arrives in three pieces (header, input, output data). target_ and target_left_ say where the
 * current piece goes and how much it still needs. start_next_piece advances the phase and, after
 * the data piece, serve_frame runs the request and queues the reply. While a reply is pending
 * nothing more is read or served, so replies keep the order of requests.
 */
#include "driver/connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/nt_status.h"

namespace talvor::driver {
namespace {

constexpr size_t kInboxCapacity = 8192;

bool would_block(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

Connection::Connection(int fd, TalvorDriver& driver, board::PortIo& ports, ConnectionLimits limits)
    : fd_(fd), driver_(driver), ports_(ports), limits_(limits), inbox_(kInboxCapacity) {
    // Non-blocking from here on, so every recv and sendmsg below returns at once instead of
    // stalling the service.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    target_ = head_;
    target_left_ = sizeof head_;
}

Connection::~Connection() {
    close(fd_);
}

bool Connection::peer_gone() const {
    pollfd probe{fd_, POLLRDHUP, 0};
    return poll(&probe, 1, 0) > 0 && (probe.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

std::optional<Clock::time_point> Connection::deadline() const {
    // A pending reply's deadline takes precedence; between frames there is none, so an idle client
    // is never timed out.
    if (wants_write()) return reply_started_ + limits_.reply;
    if (frame_started_) return *frame_started_ + limits_.frame;
    return std::nullopt;
}

bool Connection::on_readable() {
    // Frames left in inbox_ while a reply was pending are served first; if that queues another
    // reply, nothing is read until it is sent.
    if (!serve_buffered_frames()) return false;
    if (wants_write()) return true;
    // Small pieces: one receive per wake-up (the poll is level-triggered,
    // so whatever is left is seen again). A large piece is taken while it
    // keeps arriving, never past its end, so no client can keep us here.
    if (phase_ == Phase::Header && target_left_ == sizeof head_ && !frame_started_) {
        frame_started_ = Clock::now();
    }
    ssize_t n;
    // inbox_ is empty here, since serve_buffered_frames stopped without a pending reply, so
    // reading past it loses no bytes.
    if (target_left_ >= kInboxCapacity) {
        do {
            n = recv(fd_, target_, target_left_, 0);  // straight to its buffer
            if (n > 0) {
                target_ += n;
                target_left_ -= static_cast<size_t>(n);
            }
        } while (n > 0 && target_left_ > 0);
        if (n > 0 && !start_next_piece()) return false;  // the piece is whole
    } else {
        n = recv(fd_, inbox_.data(), kInboxCapacity, 0);
        if (n > 0) {
            inbox_start_ = 0;
            inbox_end_ = static_cast<size_t>(n);
        }
    }
    // recv returning 0 is an orderly close by the peer; EINTR and would-block keep the connection
    // for the next wake-up.
    if (n == 0) return false;
    if (n < 0) return errno == EINTR || would_block(errno);
    return serve_buffered_frames();
}

bool Connection::on_writable() {
    if (!flush_reply()) return false;
    return wants_write() || serve_buffered_frames();
}

bool Connection::serve_buffered_frames() {
    while (!wants_write() && inbox_start_ < inbox_end_) {
        if (phase_ == Phase::Header && target_left_ == sizeof head_ && !frame_started_) {
            frame_started_ = Clock::now();
        }
        // Takes what both sides allow; e.g. 5 bytes left in the piece and 12 in inbox_ takes 5,
        // and the other 7 go to the next piece.
        size_t take = std::min(target_left_, inbox_end_ - inbox_start_);
        std::memcpy(target_, inbox_.data() + inbox_start_, take);
        inbox_start_ += take;
        target_ += take;
        target_left_ -= take;
        if (target_left_ == 0 && !start_next_piece()) return false;
    }
    return true;
}

bool Connection::start_next_piece() {
    // Zero-length pieces complete at once, hence the loop.
    while (target_left_ == 0) {
        switch (phase_) {
            case Phase::Header: {
                auto header = wire::decode_request(head_);
                if (!header) return false;
                header_ = *header;
                buffers_.prepare(header_);
                phase_ = Phase::Input;
                target_ = buffers_.input();
                target_left_ = header_.input_length;
                break;
            }
            case Phase::Input:
                phase_ = Phase::Data;
                target_ = buffers_.sent_output();
                // Codes that send no output get a zero-length piece, so the loop goes straight on
                // to serving; a header with input_length 0 then passes all three phases in one
                // call.
                target_left_ = header_.sends_output() ? header_.output_length : 0;
                break;
            case Phase::Data:
                serve_frame();
                return flush_reply();
        }
    }
    return true;
}

void Connection::serve_frame() {
    Answer answer = buffers_.run(driver_, ports_);
    const uint8_t* payload = answer.payload;
    uint32_t payload_length = answer.payload_length;
    wire::encode_reply(wire::ReplyHeader{answer.status, answer.reported, payload_length},
                       reply_head_);
    reply_parts_[0] = {reply_head_, sizeof reply_head_};
    // The payload is not copied; it must stay valid until flush_reply has sent it all.
    reply_parts_[1] = {const_cast<uint8_t*>(payload), payload_length};
    reply_count_ = payload_length > 0 ? 2 : 1;
    reply_left_ = sizeof reply_head_ + payload_length;
    reply_started_ = Clock::now();

    phase_ = Phase::Header;
    target_ = head_;
    target_left_ = sizeof head_;
    // Clearing frame_started_ hands timing to the reply deadline and lets the next header's first
    // byte restart the frame clock.
    frame_started_.reset();
}

bool Connection::flush_reply() {
    iovec* parts = reply_parts_ + (reply_count_ == 2 && reply_parts_[0].iov_len == 0 ? 1 : 0);
    while (reply_left_ > 0) {
        int count = static_cast<int>(reply_parts_ + reply_count_ - parts);
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<size_t>(count);
        // MSG_NOSIGNAL makes a closed peer an EPIPE failure, not a SIGPIPE; would-block returns
        // true so the rest waits for the next writable event.
        ssize_t n = sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return would_block(errno);
        }
        auto sent = static_cast<size_t>(n);
        reply_left_ -= sent;
        // Advances the iovecs past what was sent; e.g. 20 bytes sent with 12 left in the header
        // part empties it, steps to the payload part and moves its start by 8.
        while (sent > 0) {
            size_t step = std::min(sent, parts->iov_len);
            parts->iov_base = static_cast<uint8_t*>(parts->iov_base) + step;
            parts->iov_len -= step;
            sent -= step;
            if (parts->iov_len == 0 && parts + 1 < reply_parts_ + reply_count_) ++parts;
        }
    }
    return true;
}

}  // namespace talvor::driver
