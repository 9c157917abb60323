#pragma once
// Small helpers over Unix-domain stream sockets.
#include <sys/uio.h>

#include <cstddef>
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

}  // namespace talvor::platform
