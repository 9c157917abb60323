/*
 * Carries device calls over a connected stream socket: each call writes one request frame and
 * reads one reply frame, whose payload lands in the caller's output buffer. The link owns the
 * descriptor and closes it on destruction. After any transport failure it stays broken.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/device_link.h"
#include "platform/nt_status.h"
#include "platform/socket_io.h"
#include "platform/wire.h"

namespace talvor::platform {
namespace {

class SocketLink final : public DeviceLink {
  public:
    explicit SocketLink(int fd) : fd_(fd), reader_(fd) {}
    ~SocketLink() override { close(fd_); }

    bool call(const DeviceCall& call, DeviceAnswer& answer) override {
        // A failed write or read may leave the stream mid-frame, so once broken every later call
        // fails without touching the socket.
        if (broken_) return false;
        const wire::RequestHeader header = RequestHeaderOf(call);
        // Lengths the service would refuse are answered here with a device status. The call still
        // returns true because the transport itself did not fail.
        if (header.input_length > wire::kMaxBuffer || header.output_length > wire::kMaxBuffer) {
            answer = {nt::STATUS_INVALID_PARAMETER, 0};
            return true;
        }
        uint8_t head[wire::kRequestHeaderSize];
        wire::encode_request(header, head);
        iovec parts[3];
        int count = 0;
        parts[count++] = {head, sizeof head};
        if (header.input_length > 0) {
            parts[count++] = {const_cast<void*>(call.input), header.input_length};
        }
        if (header.sends_output() && header.output_length > 0) {
            parts[count++] = {call.output, header.output_length};
        }
        if (!write_all_vectored(fd_, parts, count)) return fail();

        uint8_t reply_bytes[wire::kReplyHeaderSize];
        if (!reader_.read(reply_bytes, sizeof reply_bytes)) return fail();
        auto reply = wire::decode_reply(reply_bytes);
        // A payload longer than the output buffer the request offered would overrun call.output,
        // so it breaks the link.
        if (!reply || reply->payload_length > header.output_length) return fail();
        if (reply->payload_length > 0 && !reader_.read(call.output, reply->payload_length)) {
            return fail();
        }
        answer = {reply->status, reply->reported};
        return true;
    }

    const char* transport() const override { return "socket"; }

  private:
    bool fail() {
        broken_ = true;
        return false;
    }

    int fd_;
    SocketReader reader_;
    bool broken_ = false;
};

}  // namespace

std::unique_ptr<DeviceLink> make_socket_link(int fd) {
    return std::make_unique<SocketLink>(fd);
}

}  // namespace talvor::platform
