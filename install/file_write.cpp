/*
 * Creates or replaces a file in one call: open, fchmod, a write loop that retries on EINTR, fsync
 * and close. The errno of the first failing step is returned, and any failure after the open
 * deletes the path so no partial file stays behind.
 */
#include "install/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace talvor::install {

int write_file(const std::string& path, const std::string& text, mode_t mode, bool exclusive) {
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    int fd = ::open(path.c_str(), flags, mode);
    if (fd < 0) return errno;
    int error = 0;
    // The mode asked for, whatever the umask or an older file's mode.
    if (fchmod(fd, mode) != 0) error = errno;
    size_t done = 0;
    while (error == 0 && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0) {
            error = ENOSPC;
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    // An EINVAL from fsync means the file cannot be synced at all, so it is not counted as a
    // failure.
    if (error == 0 && fsync(fd) != 0 && errno != EINVAL) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) unlink(path.c_str());
    return error;
}

}  // namespace talvor::install
