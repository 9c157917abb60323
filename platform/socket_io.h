#pragma once
// Small helpers over Unix-domain stream sockets.
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace talvor::platform {

// Connected socket, or -1 with errno set.
int connect_unix(const std::string& path);
// Listening socket bound to path (a stale socket file is replaced), or -1.
int listen_unix(const std::string& path, std::string* error);

// Whole transfers; false when the peer is gone or an error occurred.
bool write_all(int fd, const void* data, size_t size);
bool write_all_vectored(int fd, iovec* parts, int count);
bool read_all(int fd, void* data, size_t size);

// Reads and drops size bytes; false when the peer is gone.
bool discard(int fd, size_t size);

// Sends one small message with file descriptors attached (SCM_RIGHTS),
// without waiting; false unless all of it went.
bool send_with_fds(int fd, const void* data, size_t size, const int* fds, size_t fd_count);
// Reads exactly size bytes, keeping the descriptors that came with them (at
// most max_fds; any beyond are closed). Returns how many were kept, or -1
// when the peer is gone.
int receive_with_fds(int fd, void* data, size_t size, int* fds, size_t max_fds);

// Reads whole messages from a stream socket with as few system calls as
// possible: small reads are served from one receive of whatever has
// arrived; large ones go straight to their destination.
class SocketReader {
  public:
    explicit SocketReader(int fd) : fd_(fd) {}
    // False when the peer is gone or an error occurred.
    bool read(void* data, size_t size);
    // Bytes already received and not yet read.
    size_t buffered() const { return end_ - start_; }

  private:
    static constexpr size_t kCapacity = 8192;
    int fd_;
    size_t start_ = 0;
    size_t end_ = 0;
    uint8_t buffer_[kCapacity];
};

}  // namespace talvor::platform
