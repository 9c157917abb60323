#include "driver/service.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/nt_status.h"
#include "platform/socket_io.h"
#include "platform/wire.h"
#include "talvor_ioctl.h"

namespace talvor::driver {
namespace {

// A client that stops in the middle of a frame is given up after this long.
constexpr int kFrameTimeoutSeconds = 10;

void send_hello(int fd, uint32_t status) {
    uint8_t hello[wire::kHelloSize];
    wire::encode_hello(status, hello);
    platform::write_all(fd, hello, sizeof hello);
}

}  // namespace

int Service::run(const std::string& socket_path, int stop_fd) {
    std::string error;
    int listener = platform::listen_unix(socket_path, &error);
    if (listener < 0) {
        std::fprintf(stderr, "talvord: %s\n", error.c_str());
        return 1;
    }
    while (true) {
        pollfd fds[3] = {{stop_fd, POLLIN, 0}, {listener, POLLIN, 0}, {client_, POLLIN, 0}};
        int count = client_ >= 0 ? 3 : 2;
        if (poll(fds, static_cast<nfds_t>(count), -1) < 0) {
            if (errno == EINTR) continue;
            std::perror("talvord: poll");
            break;
        }
        if (fds[0].revents != 0) break;
        if (count == 3 && fds[2].revents != 0) {
            // Serve every request already received before polling again.
            bool alive = serve_request();
            while (alive && reader_->buffered() > 0) alive = serve_request();
            if (!alive) drop_client();
        }
        if (fds[1].revents & POLLIN) accept_client(listener);
    }
    drop_client();
    close(listener);
    unlink(socket_path.c_str());
    return 0;
}

void Service::accept_client(int listener) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (client_ >= 0) {
        // The device is exclusive: refuse at once rather than queue.
        send_hello(fd, nt::STATUS_ACCESS_DENIED);
        close(fd);
        return;
    }
    timeval timeout{kFrameTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    client_ = fd;
    reader_ = std::make_unique<platform::SocketReader>(fd);
    driver_.TalvorCreate();
    send_hello(fd, nt::STATUS_SUCCESS);
}

void Service::drop_client() {
    if (client_ < 0) return;
    driver_.TalvorClose();
    close(client_);
    client_ = -1;
    reader_.reset();
}

bool Service::serve_request() {
    uint8_t head[wire::kRequestHeaderSize];
    if (!reader_->read(head, sizeof head)) return false;
    auto header = wire::decode_request(head);
    if (!header) return false;

    const bool buffered = TALVOR_CODE_METHOD(header->code) == TALVOR_METHOD_BUFFERED;
    IoRequest request;
    request.code = header->code;
    request.input_length = header->input_length;
    request.output_length = buffered ? header->output_length : 0;
    // Buffered codes share one system buffer for input and output.
    size_t system_size =
        buffered ? std::max(header->input_length, header->output_length) : header->input_length;
    system_.resize(std::max<size_t>(system_size, 1));
    request.system = system_.data();
    if (!reader_->read(system_.data(), header->input_length)) return false;
    if (!buffered && header->has_output()) {
        data_.resize(std::max<size_t>(header->output_length, 1));
        request.data = data_.data();
        request.data_length = header->output_length;
        if (header->sends_output() &&
            !reader_->read(data_.data(), header->output_length)) {
            return false;
        }
    }

    IoStatus result;
    {
        auto hold = ports_.hold();
        result = driver_.TalvorIoctl(request);
    }

    const uint8_t* payload = nullptr;
    uint32_t payload_length = 0;
    if (result.status == nt::STATUS_SUCCESS) {
        if (buffered) {
            payload = system_.data();
            payload_length = std::min(result.reported, header->output_length);
        } else if (TALVOR_CODE_METHOD(header->code) == TALVOR_METHOD_OUT_DIRECT) {
            payload = data_.data();
            payload_length = std::min(result.data_filled, header->output_length);
        }
    }
    wire::ReplyHeader reply{result.status, result.reported, payload_length};
    uint8_t reply_head[wire::kReplyHeaderSize];
    wire::encode_reply(reply, reply_head);
    iovec parts[2] = {{reply_head, sizeof reply_head},
                      {const_cast<uint8_t*>(payload), payload_length}};
    return platform::write_all_vectored(client_, parts, payload_length > 0 ? 2 : 1);
}

}  // namespace talvor::driver
