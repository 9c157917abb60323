#include "platform/shm_region.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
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

namespace {
static_assert(sizeof(pthread_mutex_t) <= 64);
pthread_mutex_t* Mark(const Region& region) {
    return reinterpret_cast<pthread_mutex_t*>(region.at(kServiceMarkAt));
}
}  // namespace

bool take_service_mark(const Region& region) {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return false;
    bool taken = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                 pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                 pthread_mutex_init(Mark(region), &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    // Nobody else has the region yet: the lock is ours at once.
    return taken && pthread_mutex_trylock(Mark(region)) == 0;
}

void drop_service_mark(const Region& region) {
    // The client may have written over it: a failure here changes nothing
    // for us, and the client then sees the service gone, as it should.
    pthread_mutex_unlock(Mark(region));
}

bool held_by_service(const Region& region) {
    // A robust mutex's futex word (its first) holds the owner's thread id;
    // the kernel clears it and sets the owner-died bit when that thread ends.
    const uint32_t word = region.word(kServiceMarkAt).load(std::memory_order_acquire);
    return (word & FUTEX_TID_MASK) != 0 && (word & FUTEX_OWNER_DIED) == 0;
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
