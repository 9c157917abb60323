#include "driver/shared_channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/nt_status.h"
#include "platform/wire.h"

namespace talvor::driver {

std::unique_ptr<SharedChannel> SharedChannel::create() {
    std::unique_ptr<SharedChannel> channel(new SharedChannel);
    channel->region_fd_ = shm::create_region_fd();
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
        channel->doorbell_ = pair[0];
        channel->client_doorbell_ = pair[1];
    }
    if (channel->region_fd_ < 0 || channel->doorbell_ < 0 ||
        !channel->region_.map(channel->region_fd_)) {
        return nullptr;
    }
    // Without the mark a client could not tell that we are gone.
    channel->marked_ = shm::take_service_mark(channel->region_);
    if (!channel->marked_) return nullptr;
    return channel;
}

void SharedChannel::handed_over() {
    close(client_doorbell_);
    client_doorbell_ = -1;
}

static_assert(board::kPublishedRegister == shm::kPublished);

void SharedChannel::publish_registers(TalvorDriver& driver, board::PortIo& ports) {
    auto* slots = reinterpret_cast<uint32_t*>(region_.at(shm::kRegistersAt));
    auto* waiters = reinterpret_cast<uint32_t*>(region_.at(shm::kRegisterWaitersAt));
    auto* requests = reinterpret_cast<uint32_t*>(region_.at(shm::kRequestsWaitingAt));
    driver_ = &driver;
    // Before the board can call ServeFromBoard (the board's lock orders it).
    publisher_ = &ports;
    published_base_ =
        ports.publish_registers({slots, waiters, requests, &SharedChannel::ServeFromBoard, this});
    if (published_base_ == 0) publisher_ = nullptr;
    refresh(driver);
}

void SharedChannel::refresh(const TalvorDriver& driver) {
    const bool valid =
        published_base_ != 0 && driver.base_io() == published_base_ && !driver.traced();
    region_.word(shm::kRegistersValidAt).store(valid ? 1 : 0, std::memory_order_release);
}

SharedChannel::~SharedChannel() {
    // The board must stop writing into the region before it is unmapped.
    if (publisher_ != nullptr) publisher_->publish_registers({});
    // Before the socket closes: the client's next look finds us gone.
    if (marked_) shm::drop_service_mark(region_);
    for (int fd : {region_fd_, doorbell_, client_doorbell_}) {
        if (fd >= 0) close(fd);
    }
}

bool SharedChannel::pending() const {
    return region_.word(shm::kRequestSeqAt).load(std::memory_order_acquire) != served_.load();
}

bool SharedChannel::claim(uint32_t& seq) {
    seq = region_.word(shm::kRequestSeqAt).load(std::memory_order_acquire);
    uint32_t taken = served_.load();
    return seq != taken && served_.compare_exchange_strong(taken, seq);
}

bool SharedChannel::ServeFromBoard(void* context) {
    auto* channel = static_cast<SharedChannel*>(context);
    // Never wait here, holding the board: the service's thread may be
    // answering one and waiting for the board itself.
    std::unique_lock<std::mutex> serving(channel->serving_, std::try_to_lock);
    uint32_t seq;
    if (!serving.owns_lock() || !channel->claim(seq)) return false;
    // The board calls this only for the ports it publishes through.
    channel->serve_claimed(seq, *channel->driver_, *channel->publisher_);
    return true;
}

bool SharedChannel::ready_to_sleep() {
    // Raise the flag, then look again: either we see the request or the
    // client sees the flag and wakes us (both sides use sequential consistency).
    region_.word(shm::kServiceAsleepAt).store(1, std::memory_order_seq_cst);
    if (region_.word(shm::kRequestSeqAt).load(std::memory_order_seq_cst) == served_.load()) {
        return true;
    }
    region_.word(shm::kServiceAsleepAt).store(0, std::memory_order_relaxed);
    return false;
}

void SharedChannel::woke(bool signalled) {
    if (signalled) shm::drain(doorbell_);
    region_.word(shm::kServiceAsleepAt).store(0, std::memory_order_relaxed);
}

void SharedChannel::serve_burst(TalvorDriver& driver, board::PortIo& ports,
                                std::chrono::steady_clock::duration budget) {
    const auto end = std::chrono::steady_clock::now() + budget;
    while (pending()) {
        serve(driver, ports);
        if (std::chrono::steady_clock::now() >= end) return;
        // The client usually sends its next request at once: wait a little
        // for it here rather than pay for a wake-up through poll.
        if (!spinner_.spin([this] { return pending(); })) return;
    }
}

void SharedChannel::serve(TalvorDriver& driver, board::PortIo& ports) {
    std::lock_guard<std::mutex> serving(serving_);
    uint32_t seq;
    if (claim(seq)) serve_claimed(seq, driver, ports);
}

void SharedChannel::serve_claimed(uint32_t seq, TalvorDriver& driver, board::PortIo& ports) {
    // The client may change the slot under us: take one copy of the record
    // and work on that alone.
    uint32_t record[4];
    std::memcpy(record, region_.at(shm::kRequestRecordAt), sizeof record);
    wire::RequestHeader header{record[0], record[1], record[2], record[3]};
    if ((header.flags & ~(wire::kHasInput | wire::kHasOutput)) != 0) {
        reply(seq, nt::STATUS_INVALID_PARAMETER, 0, nullptr, 0);
        return;
    }
    // A length without its buffer is how a null pointer looks; carry it as empty.
    if (!header.has_input()) header.input_length = 0;
    if (!header.has_output()) header.output_length = 0;
    const uint64_t sent = header.payload_size();
    if (sent > shm::kSlotCapacity || header.output_length > shm::kSlotCapacity) {
        reply(seq, nt::STATUS_INVALID_PARAMETER, 0, nullptr, 0);
        return;
    }
    buffers_.prepare(header);
    const uint8_t* data = region_.at(shm::kRequestDataAt);
    std::memcpy(buffers_.input(), data, header.input_length);
    if (header.sends_output()) {
        std::memcpy(buffers_.sent_output(), data + header.input_length, header.output_length);
    }
    Answer answer = buffers_.run(driver, ports);
    refresh(driver);  // before the reply: a request may have moved the base
    reply(seq, answer.status, answer.reported, answer.payload, answer.payload_length);
}

void SharedChannel::reply(uint32_t seq, uint32_t status, uint32_t reported, const uint8_t* payload,
                          uint32_t payload_length) {
    if (payload_length > 0) std::memcpy(region_.at(shm::kReplyDataAt), payload, payload_length);
    const uint32_t record[3] = {status, reported, payload_length};
    std::memcpy(region_.at(shm::kReplyRecordAt), record, sizeof record);
    region_.word(shm::kReplySeqAt).store(seq, std::memory_order_seq_cst);
    if (region_.word(shm::kClientAsleepAt).load(std::memory_order_seq_cst) != 0) {
        shm::ring(doorbell_);
    }
}

}  // namespace talvor::driver
