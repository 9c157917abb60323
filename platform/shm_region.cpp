#include "platform/shm_region.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace talvor::shm {

Region::~Region() {
    if (base_ != nullptr) munmap(base_, kRegionSize);
}

bool Region::map(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kRegionSize)) return false;
    void* base = mmap(nullptr, kRegionSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) return false;
    base_ = static_cast<uint8_t*>(base);
    return true;
}

int create_region_fd() {
    int fd = memfd_create("talvor-channel", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    // Sealed at its size: a client that could shrink it would make our
    // mapping fault.
    if (ftruncate(fd, static_cast<off_t>(kRegionSize)) != 0 ||
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    Region region;
    if (!region.map(fd)) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    region.word(kMagicAt).store(kMagic, std::memory_order_relaxed);
    region.word(kVersionAt).store(kVersion, std::memory_order_relaxed);
    region.word(kRequestCapacityAt).store(kSlotCapacity, std::memory_order_relaxed);
    region.word(kReplyCapacityAt).store(kSlotCapacity, std::memory_order_relaxed);
    return fd;
}

void ring(int fd) {
    const char bell = 1;
    while (send(fd, &bell, 1, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

void drain(int fd) {
    char rings[64];
    ssize_t n;
    do {
        n = recv(fd, rings, sizeof rings, MSG_DONTWAIT);
    } while (n == sizeof rings || (n < 0 && errno == EINTR));
}

}  // namespace talvor::shm
