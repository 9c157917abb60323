#include <linux/futex.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/device_link.h"
#include "platform/nt_status.h"
#include "platform/shm_region.h"
#include "platform/wire.h"
#include "talvor_ioctl.h"

namespace talvor::platform {
namespace {

// A register read request as the driver takes it: a 16-byte record with the
// window offset at byte 8, two bytes of reply.
constexpr uint32_t kRegisterRecordSize = 16;
constexpr uint32_t kRegisterOffsetAt = 8;

class ShmLink;
// The shared-memory link of the device this process holds open, for
// wait_published_register (the device is exclusive: one at a time).
std::atomic<ShmLink*> held_link{nullptr};

class ShmLink final : public DeviceLink {
  public:
    ShmLink(int socket_fd, int region_fd, int doorbell_fd)
        : socket_fd_(socket_fd), region_fd_(region_fd), doorbell_fd_(doorbell_fd) {}
    ~ShmLink() override {
        ShmLink* self = this;
        held_link.compare_exchange_strong(self, nullptr);
        if (!socket_link_) return;  // never taken: the descriptors are still the caller's
        close(region_fd_);
        close(doorbell_fd_);
    }

    // From here on the link owns the descriptors and the socket link.
    void take(std::unique_ptr<DeviceLink>& socket_link) {
        socket_link_ = std::move(socket_link);
        held_link.store(this);
    }

    // The published word of the register at `offset`, or 0 when a read
    // there must go as a request.
    uint32_t published(uint32_t offset) const {
        if (offset % 2 != 0 || offset / 2 >= shm::kRegisterSlots) return 0;
        if (region_.word(shm::kRegistersValidAt).load(std::memory_order_acquire) == 0) return 0;
        const uint32_t word =
            region_.word(shm::kRegistersAt + 4 * (offset / 2)).load(std::memory_order_seq_cst);
        return (word & shm::kPublished) != 0 ? word : 0;
    }

    // Whether the service is still there: its mark in the region, one load
    // and no system call (the published read after a pause is no dearer than
    // one back to back).
    bool service_alive() const { return shm::held_by_service(region_); }
    // The same, from the socket: the service sends nothing on it while the
    // shared path is in use, so anything there (or a hang-up) is its end.
    bool socket_quiet() const {
        pollfd fd{socket_fd_, POLLIN | POLLRDHUP, 0};
        int ready;
        do {
            ready = poll(&fd, 1, 0);
        } while (ready < 0 && errno == EINTR);
        return ready == 0;
    }

    WaitResult wait_register(uint32_t offset, uint16_t from, std::chrono::nanoseconds limit) {
        if (broken_) return WaitResult::kUnavailable;
        const size_t at = shm::kRegistersAt + 4 * (offset / 2);
        uint32_t word = published(offset);
        if (word == 0) return WaitResult::kUnavailable;
        if ((word & 0xFFFF) != from) return WaitResult::kChanged;
        // Before sleeping, the socket too: the next read reports either.
        if (!service_alive() || !socket_quiet()) return WaitResult::kChanged;
        // The service wakes the futex after a change when it sees a waiter
        // counted; we count ourselves before we look at the word again.
        auto waiters = region_.word(shm::kRegisterWaitersAt);
        waiters.fetch_add(1, std::memory_order_seq_cst);
        word = region_.word(at).load(std::memory_order_seq_cst);
        if (word == (shm::kPublished | from)) {
            timespec timeout{static_cast<time_t>(limit.count() / 1000000000),
                             static_cast<long>(limit.count() % 1000000000)};
            syscall(SYS_futex, region_.at(at), FUTEX_WAIT, word, &timeout, nullptr, 0);
        }
        waiters.fetch_sub(1, std::memory_order_seq_cst);
        word = published(offset);
        if (word == 0) return WaitResult::kUnavailable;
        return (word & 0xFFFF) != from ? WaitResult::kChanged : WaitResult::kTimedOut;
    }

    bool map() {
        if (!region_.map(region_fd_)) return false;
        return region_.word(shm::kMagicAt).load() == shm::kMagic &&
               region_.word(shm::kVersionAt).load() == shm::kVersion &&
               region_.word(shm::kRequestCapacityAt).load() == shm::kSlotCapacity &&
               region_.word(shm::kReplyCapacityAt).load() == shm::kSlotCapacity;
    }

    bool call(const DeviceCall& call, DeviceAnswer& answer) override {
        if (broken_) return false;
        const wire::RequestHeader header = RequestHeaderOf(call);
        if (read_published(header, call, answer)) return true;
        if (broken_) return false;
        if (header.payload_size() > shm::kSlotCapacity ||
            header.output_length > shm::kSlotCapacity) {
            // Too large for the slots: the socket carries it (and refuses
            // what is too large for it as well).
            if (!socket_link_->call(call, answer)) broken_ = true;
            return !broken_;
        }

        uint8_t* data = region_.at(shm::kRequestDataAt);
        if (header.input_length > 0) std::memcpy(data, call.input, header.input_length);
        if (header.sends_output() && header.output_length > 0) {
            std::memcpy(data + header.input_length, call.output, header.output_length);
        }
        const uint32_t record[4] = {header.code, header.input_length, header.output_length,
                                    header.flags};
        std::memcpy(region_.at(shm::kRequestRecordAt), record, sizeof record);
        const uint32_t seq = ++seq_;
        region_.word(shm::kRequestSeqAt).store(seq, std::memory_order_seq_cst);
        // A DSP thread running on the board answers it at its next poll,
        // with no service thread to wake; the service does when none runs.
        auto waiting = region_.word(shm::kRequestsWaitingAt);
        waiting.fetch_add(1, std::memory_order_seq_cst);
        if (region_.word(shm::kServiceAsleepAt).load(std::memory_order_seq_cst) != 0) {
            shm::ring(doorbell_fd_);
        }
        const bool answered = wait_for_reply(seq);
        waiting.fetch_sub(1, std::memory_order_relaxed);
        if (!answered) {
            broken_ = true;
            return false;
        }

        uint32_t reply[3];
        std::memcpy(reply, region_.at(shm::kReplyRecordAt), sizeof reply);
        if (reply[2] > header.output_length) {
            broken_ = true;
            return false;
        }
        if (reply[2] > 0) std::memcpy(call.output, region_.at(shm::kReplyDataAt), reply[2]);
        answer = {reply[0], reply[1]};
        return true;
    }

    const char* transport() const override { return "shm"; }

  private:
    // A read of a published register, answered from the region as the
    // service would answer it; false when it must go as a request.
    bool read_published(const wire::RequestHeader& header, const DeviceCall& call,
                        DeviceAnswer& answer) {
        if (header.code != IOCTL_TALVOR_IN || !header.has_input() || !header.has_output() ||
            header.input_length < kRegisterRecordSize || header.output_length < 2) {
            return false;
        }
        uint32_t offset;
        std::memcpy(&offset, static_cast<const uint8_t*>(call.input) + kRegisterOffsetAt,
                    sizeof offset);
        const uint32_t word = published(offset);
        if (word == 0) return false;
        // A service gone fails the read, as it fails a request.
        if (!service_alive()) {
            broken_ = true;
            return false;
        }
        auto* out = static_cast<uint8_t*>(call.output);
        out[0] = static_cast<uint8_t>(word);
        out[1] = static_cast<uint8_t>(word >> 8);
        answer = {nt::STATUS_SUCCESS, 2};
        return true;
    }

    bool replied(uint32_t seq) const {
        return region_.word(shm::kReplySeqAt).load(std::memory_order_acquire) == seq;
    }

    // Spins briefly, then sleeps on the doorbell and the socket at once:
    // a service that dies mid-request closes the socket, which ends the wait.
    bool wait_for_reply(uint32_t seq) {
        if (spinner_.spin([&] { return replied(seq); })) return true;
        bool done = false;
        while (!done) {
            region_.word(shm::kClientAsleepAt).store(1, std::memory_order_seq_cst);
            if (region_.word(shm::kReplySeqAt).load(std::memory_order_seq_cst) == seq) break;
            pollfd fds[2] = {{doorbell_fd_, POLLIN, 0}, {socket_fd_, POLLIN | POLLRDHUP, 0}};
            int ready = poll(fds, 2, -1);
            if (ready < 0 && errno != EINTR) break;
            if (ready > 0 && (fds[0].revents & POLLIN)) shm::drain(doorbell_fd_);
            if (replied(seq)) {
                done = true;
            } else if (ready > 0 && (fds[1].revents != 0 || (fds[0].revents & POLLHUP) != 0)) {
                // The service sends nothing on the socket for these requests:
                // anything there, or a doorbell hung up, is the service gone.
                break;
            }
        }
        region_.word(shm::kClientAsleepAt).store(0, std::memory_order_relaxed);
        return replied(seq);
    }

    std::unique_ptr<DeviceLink> socket_link_;
    int socket_fd_;
    int region_fd_;
    int doorbell_fd_;
    shm::Region region_;
    uint32_t seq_ = 0;
    shm::Spinner spinner_{shm::kClientSpin};
    bool broken_ = false;
};

}  // namespace

WaitResult wait_published_register(uint32_t offset, uint16_t from, std::chrono::nanoseconds limit) {
    ShmLink* link = held_link.load();
    if (link == nullptr) return WaitResult::kUnavailable;
    return link->wait_register(offset, from, limit);
}

std::unique_ptr<DeviceLink> make_shm_link(std::unique_ptr<DeviceLink>& socket_link, int socket_fd,
                                          int region_fd, int doorbell_fd) {
    auto link = std::make_unique<ShmLink>(socket_fd, region_fd, doorbell_fd);
    if (!link->map()) return nullptr;
    link->take(socket_link);
    return link;
}

}  // namespace talvor::platform
