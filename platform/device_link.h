#pragma once
// The transport under the device calls: one request out, one reply back.
// Kept behind this interface so a faster path (shared memory) stays local.
#include <cstdint>
#include <memory>
#include <string>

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

class DeviceLink {
  public:
    virtual ~DeviceLink() = default;
    // False when the transport itself failed (service gone, garbled reply).
    virtual bool call(const DeviceCall& call, DeviceAnswer& answer) = 0;
};

// Opens the device socket and waits for the service's hello. On failure
// returns null and sets win32_error (2: no such device, 5: device in use).
std::unique_ptr<DeviceLink> open_socket_link(const std::string& socket_path, uint32_t& win32_error);

}  // namespace talvor::platform
