/*
 * Implements the pid file lock. acquire opens or creates the file, takes an open-file-description
 * write lock on all of it, checks that the name still points at the locked file, then writes this
 * process's id into it. holder asks who holds the lock without taking it. The descriptor stays
 * open inside the PidLock for as long as the lock is wanted, and the destructor removes the name
 * before closing, so the next acquirer finds either no file or a fresh one.
 */
#include "platform/pid_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace talvor::platform {
namespace {

// l_start and l_len stay zero from the value-initialization, and a zero length reaches to any
// future end of the file, so the lock covers the whole file whatever size it grows to.
flock whole_file(short type) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

// Reads at most 31 bytes from offset 0 so the buffer keeps its terminating zero. An empty or
// unreadable file, or text that does not begin with a positive number, gives 0 (unknown); "4711\n"
// gives 4711.
pid_t read_pid(int fd) {
    char text[32] = {};
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    long pid = std::strtol(text, nullptr, 10);
    return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

PidLock::Outcome PidLock::acquire(const std::string& path) {
    Outcome outcome;
    // The file may be removed by its last holder between our open and our
    // lock; then we hold a lock on a name nobody sees, so try again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            outcome.error = "cannot open " + path + ": " + std::strerror(errno);
            return outcome;
        }
        flock lock = whole_file(F_WRLCK);
        // OFD locks belong to this open description, not to the process, so a second acquire from
        // the same process conflicts as well, and closing fd releases the lock.
        if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            int error = errno;
            if (error == EAGAIN || error == EACCES) {
                outcome.holder = read_pid(fd);
                close(fd);
                if (outcome.holder == 0) outcome.error = path + " is held by another process";
                return outcome;
            }
            close(fd);
            outcome.error = "cannot lock " + path + ": " + std::strerror(error);
            return outcome;
        }
        // Compares device and inode of the locked descriptor with what the path names now. If the
        // last holder unlinked the file between our open and our lock, the two differ and the loop
        // reopens.
        struct stat opened {
        }, named{};
        if (fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            std::string pid = std::to_string(getpid()) + "\n";
            // Truncating first keeps a shorter pid from leaving digits of a longer one behind, as
            // "99\n" written over "12345\n" would.
            if (ftruncate(fd, 0) != 0 ||
                pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
                outcome.error = "cannot write " + path + ": " + std::strerror(errno);
                unlink(path.c_str());
                close(fd);
                return outcome;
            }
            outcome.lock.reset(new PidLock(path, fd));
            return outcome;
        }
        close(fd);
    }
    outcome.error = "cannot lock " + path + ": it keeps being replaced";
    return outcome;
}

std::optional<pid_t> PidLock::holder(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    flock lock = whole_file(F_WRLCK);
    std::optional<pid_t> pid;
    // A fresh read-only description can still probe with F_OFD_GETLK, and any lock held through
    // another description, even one in this process, makes l_type differ from F_UNLCK. A held lock
    // whose file has no readable pid yields 0 rather than nothing.
    if (fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) pid = read_pid(fd);
    close(fd);
    return pid;
}

// The name is unlinked while the lock is still held, so an acquirer that opened the old file gets
// its lock only after the name is gone; its stat check then fails and it retries.
PidLock::~PidLock() {
    unlink(path_.c_str());
    close(fd_);
}

}  // namespace talvor::platform
