#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/device_link.h"
#include "platform/shm_region.h"
#include "platform/wire.h"

namespace talvor::platform {
namespace {

class ShmLink final : public DeviceLink {
  public:
    ShmLink(int socket_fd, int region_fd, int doorbell_fd)
        : socket_fd_(socket_fd), region_fd_(region_fd), doorbell_fd_(doorbell_fd) {}
    ~ShmLink() override {
        if (!socket_link_) return;  // never taken: the descriptors are still the caller's
        close(region_fd_);
        close(doorbell_fd_);
    }

    // From here on the link owns the descriptors and the socket link.
    void take(std::unique_ptr<DeviceLink>& socket_link) { socket_link_ = std::move(socket_link); }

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
        if (region_.word(shm::kServiceAsleepAt).load(std::memory_order_seq_cst) != 0) {
            shm::ring(doorbell_fd_);
        }
        if (!wait_for_reply(seq)) {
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

std::unique_ptr<DeviceLink> make_shm_link(std::unique_ptr<DeviceLink>& socket_link, int socket_fd,
                                          int region_fd, int doorbell_fd) {
    auto link = std::make_unique<ShmLink>(socket_fd, region_fd, doorbell_fd);
    if (!link->map()) return nullptr;
    link->take(socket_link);
    return link;
}

}  // namespace talvor::platform
