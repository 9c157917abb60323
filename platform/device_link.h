#pragma once
// The transport under the device calls: one request out, one reply back,
// over the device socket or over shared memory set up at the hello
// (platform/shm_region.h).
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/wire.h"

namespace talvor::platform {

struct DeviceCall {
    uint32_t code = 0;
    const void* input = nullptr;
    uint32_t input_length = 0;
    void* output = nullptr;
    uint32_t output_length = 0;
};

struct DeviceAnswer {
    uint32_t status = 0;
    uint32_t reported = 0;
};

// The frame header of a call, the same on either path.
inline wire::RequestHeader RequestHeaderOf(const DeviceCall& call) {
    wire::RequestHeader header;
    header.code = call.code;
    header.flags = (call.input ? wire::kHasInput : 0) | (call.output ? wire::kHasOutput : 0);
    header.input_length = call.input ? call.input_length : 0;
    header.output_length = call.output ? call.output_length : 0;
    return header;
}

class DeviceLink {
  public:
    virtual ~DeviceLink() = default;
    // False when the transport itself failed (service gone, garbled reply).
    virtual bool call(const DeviceCall& call, DeviceAnswer& answer) = 0;
    // "shm" or "socket": the path requests take.
    virtual const char* transport() const = 0;
};

// Opens the device socket, waits for the service's hello and picks the
// path: shared memory when the service offers it, unless TALVOR_CHANNEL is
// "socket". On failure returns null and sets win32_error (2: no such
// device, 5: device in use).
std::unique_ptr<DeviceLink> open_device_link(const std::string& socket_path, uint32_t& win32_error);

// The two links on a socket that has had its hello. The socket link owns
// fd. The shared-memory link takes the socket link (through which it sends
// requests too large for its slots), the region and the doorbell; when the
// region is not one it can use it returns null and takes nothing.
std::unique_ptr<DeviceLink> make_socket_link(int fd);

// Waits until the register at window offset `offset`, as the device this
// process holds open publishes it on the shared-memory path, differs from
// `from`, or `limit` has passed; without a request, asleep on a futex the
// service wakes. kUnavailable when nothing publishes it (the socket path, a
// port log, a traced service): the caller then reads by request.
enum class WaitResult { kChanged, kTimedOut, kUnavailable };
WaitResult wait_published_register(uint32_t offset, uint16_t from, std::chrono::nanoseconds limit);
std::unique_ptr<DeviceLink> make_shm_link(std::unique_ptr<DeviceLink>& socket_link, int socket_fd,
                                          int region_fd, int doorbell_fd);

}  // namespace talvor::platform
