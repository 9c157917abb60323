/*
 * Sends service-manager notices as datagrams to the socket named in $NOTIFY_SOCKET.
 * connect_service_manager opens one connected socket and keeps it in a file-level descriptor.
 * notify_service_manager uses that descriptor when it is set, and otherwise opens, sends and
 * closes a socket for each notice. A missing variable, a failed connect or a failed send all mean
 * nothing is delivered, without any error.
 */
#include "platform/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace talvor::platform {

namespace {

// Stays open for the rest of the process once set; a failed connect leaves it at -1, so a later
// call can try again.
int connected_fd = -1;

// A datagram socket connected to $NOTIFY_SOCKET, or -1.
int open_manager_socket() {
    const char* path = std::getenv("NOTIFY_SOCKET");
    if (path == nullptr || *path == '\0') return -1;
    size_t length = std::strlen(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Longer paths are refused rather than cut; the >= keeps room for the terminator that a
    // filesystem path needs.
    if (length >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path, length);
    // A leading '@' names a Linux abstract socket, whose name starts with a zero byte and is
    // bounded by the address length rather than a terminator; that is why size counts exactly
    // length bytes of the path.
    if (path[0] == '@') address.sun_path[0] = '\0';  // an abstract socket
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), size) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void connect_service_manager() {
    if (connected_fd < 0) connected_fd = open_manager_socket();
}

void notify_service_manager(const std::string& state) {
    if (connected_fd >= 0) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the result of send is ignored.
        send(connected_fd, state.data(), state.size(), MSG_NOSIGNAL);
        return;
    }
    int fd = open_manager_socket();
    if (fd < 0) return;
    send(fd, state.data(), state.size(), MSG_NOSIGNAL);
    close(fd);
}

}  // namespace talvor::platform
