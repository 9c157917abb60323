/*
 * Opens the channel to the device service and chooses its transport. It connects to the socket,
 * reads the hello together with up to two passed descriptors, and rejects the connection unless
 * the hello decodes to success. A successful socket link is then built; when the service passed
 * exactly two descriptors and TALVOR_CHANNEL is not "socket", the shared-memory link is tried on
 * top of it. Any descriptors the returned link does not take are closed.
 */
#include "platform/device_link.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/nt_status.h"
#include "platform/socket_io.h"
#include "platform/wire.h"

namespace talvor::platform {
namespace {

bool socket_forced() {
    const char* channel = std::getenv("TALVOR_CHANNEL");
    // Only the exact value "socket" forces the socket path; any other value, or none, allows
    // shared memory.
    return channel != nullptr && std::strcmp(channel, "socket") == 0;
}

}  // namespace

std::unique_ptr<DeviceLink> open_device_link(const std::string& socket_path,
                                             uint32_t& win32_error) {
    int fd = connect_unix(socket_path);
    if (fd < 0) {
        win32_error = nt::ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    uint8_t hello[wire::kHelloSize];
    // The shared-memory path's region and doorbell come with the hello.
    int passed[2] = {-1, -1};
    // A negative count means receiving failed; status then stays empty and the failure is reported
    // as ERROR_GEN_FAILURE.
    int count = receive_with_fds(fd, hello, sizeof hello, passed, 2);
    std::optional<uint32_t> status;
    if (count >= 0) status = wire::decode_hello(hello);
    if (!status || *status != nt::STATUS_SUCCESS) {
        // Passed descriptors are closed on a refused hello too, so a refused open leaks none.
        for (int i = 0; i < count; ++i) close(passed[i]);
        close(fd);
        win32_error = status ? nt::win32_error_from_status(*status) : nt::ERROR_GEN_FAILURE;
        return nullptr;
    }
    auto socket_link = make_socket_link(fd);
    if (count == 2 && !socket_forced()) {
        // make_shm_link takes the socket link only when it succeeds. On null the socket link is
        // still here, and the loop below closes the region and doorbell descriptors it did not
        // take.
        auto link = make_shm_link(socket_link, fd, passed[0], passed[1]);
        if (link) return link;
    }
    for (int i = 0; i < count; ++i) close(passed[i]);
    return socket_link;
}

}  // namespace talvor::platform
