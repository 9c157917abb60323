/*
 * Helpers over Unix-domain stream sockets: connecting and listening by path, whole reads and
 * writes, passing descriptors with SCM_RIGHTS, and a buffered reader. Every loop retries on EINTR,
 * and a closed peer or any other error ends the call with false or -1. fill_address serves both
 * connect_unix and listen_unix. receive_with_fds and SocketReader::read fall back on read_all for
 * whatever their single receive did not bring.
 */
#include "platform/socket_io.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace talvor::platform {
namespace {

bool fill_address(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The copy below takes the terminating NUL as well, so a path must be at least one byte
    // shorter than sun_path; the zeroed address keeps the unused bytes zero.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

int connect_unix(const std::string& path) {
    sockaddr_un address;
    if (!fill_address(path, address)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    while (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINTR) continue;
        // errno is saved across close so the caller sees connect's error, not close's.
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

int listen_unix(const std::string& path, std::string* error) {
    sockaddr_un address;
    if (!fill_address(path, address)) {
        if (error) *error = "socket path too long: " + path;
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // Removes whatever file is at path first, so a socket file left by an earlier run does not
    // make bind fail; the backlog is 8 pending connections.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 8) != 0) {
        if (error) *error = "cannot listen on " + path + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

bool write_all(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL makes a closed peer an EPIPE error rather than a SIGPIPE that would end the
        // process.
        ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Advances the caller's iovec array in place after a partial send. Example: parts of 10 and 20
// bytes, and sendmsg takes 15: the first part is dropped, left is 5, and the second becomes its
// last 15 bytes.
bool write_all_vectored(int fd, iovec* parts, int count) {
    while (count > 0) {
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<size_t>(count);
        ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        auto left = static_cast<size_t>(n);
        while (count > 0 && left >= parts->iov_len) {
            left -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<uint8_t*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
    return true;
}

bool read_all(int fd, void* data, size_t size) {
    auto* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        ssize_t n = recv(fd, bytes, size, 0);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 is the peer's orderly close.
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool discard(int fd, size_t size) {
    uint8_t scratch[4096];
    while (size > 0) {
        // Reads in chunks of at most the 4096-byte scratch buffer.
        size_t chunk = size < sizeof scratch ? size : sizeof scratch;
        if (!read_all(fd, scratch, chunk)) return false;
        size -= chunk;
    }
    return true;
}

bool send_with_fds(int fd, const void* data, size_t size, const int* fds, size_t fd_count) {
    iovec part{const_cast<void*>(data), size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    // The control buffer holds at most four descriptors, so more are refused. MSG_DONTWAIT makes a
    // full socket fail at once instead of blocking, and a partial send also counts as failure.
    if (fd_count > 4) return false;
    if (fd_count > 0) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * fd_count);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * fd_count);
        std::memcpy(CMSG_DATA(header), fds, sizeof(int) * fd_count);
    }
    ssize_t sent;
    do {
        sent = sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(size);
}

int receive_with_fds(int fd, void* data, size_t size, int* fds, size_t max_fds) {
    iovec part{data, size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do {
        // MSG_CMSG_CLOEXEC marks each received descriptor close-on-exec. The control buffer has
        // room for eight.
        n = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return -1;
    int kept = 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        // The descriptor count comes from the header's length minus the bare header length.
        // Descriptors beyond max_fds are closed so that none leak.
        size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int received;
            std::memcpy(&received, CMSG_DATA(header) + i * sizeof(int), sizeof received);
            if (static_cast<size_t>(kept) < max_fds) {
                fds[kept++] = received;
            } else {
                close(received);
            }
        }
    }
    auto got = static_cast<size_t>(n);
    // Descriptors come only with the first recvmsg, and the rest of the bytes are read plainly. If
    // that fails, the kept descriptors are closed, so a -1 result leaves the caller none to close.
    if (got < size && !read_all(fd, static_cast<uint8_t*>(data) + got, size - got)) {
        for (int i = 0; i < kept; ++i) close(fds[i]);
        return -1;
    }
    return kept;
}

bool SocketReader::read(void* data, size_t size) {
    auto* out = static_cast<uint8_t*>(data);
    size_t take = std::min(size, buffered());
    std::memcpy(out, buffer_ + start_, take);
    start_ += take;
    out += take;
    size -= take;
    if (size == 0) return true;
    // The buffer is empty here, so it restarts at its front. A read of 8192 bytes or more goes
    // straight to out. A smaller one takes whatever arrives, and any surplus stays for the next
    // read. Example: 10 buffered and 100 asked: copy 10, then recv brings 500, copy 90, and 410
    // stay buffered.
    start_ = end_ = 0;
    if (size >= kCapacity) return read_all(fd_, out, size);
    while (size > 0) {
        ssize_t n = recv(fd_, buffer_ + end_, kCapacity - end_, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        end_ += static_cast<size_t>(n);
        take = std::min(size, buffered());
        std::memcpy(out, buffer_ + start_, take);
        start_ += take;
        out += take;
        size -= take;
    }
    return true;
}

}  // namespace talvor::platform
