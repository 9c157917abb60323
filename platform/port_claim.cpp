/*
 * Takes port claims by locking, for each port range, the bytes at the same offsets in one shared
 * claims file, using open-file-description locks held through the descriptor a PortClaim keeps.
 * take locks the ranges in order, and on the first refusal it closes the descriptor, which drops
 * every lock placed so far. The destructor's close releases the whole claim in the same way.
 */
#include "platform/port_claim.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace talvor::platform {

PortClaim::Outcome PortClaim::take(const std::string& claims_file,
                                   const std::vector<PortRange>& ranges) {
    Outcome outcome;
    int fd = open(claims_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        outcome.error = "cannot open the port claims " + claims_file + ": " + std::strerror(errno);
        return outcome;
    }
    for (const auto& range : ranges) {
        // Empty ranges are skipped because a zero l_len would lock from start to the end of the
        // file, taking every higher port.
        if (range.length == 0) continue;
        flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // Port 0x280 with length 16 locks bytes 0x280 to 0x28F; the file never needs to be that
        // large, because locks may lie beyond its end.
        lock.l_start = static_cast<off_t>(range.start);
        lock.l_len = static_cast<off_t>(range.length);
        // Locks placed through the same open description merge rather than conflict, so
        // overlapping ranges within one call succeed.
        if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            int error = errno;
            close(fd);  // lets go of the ranges taken so far
            if (error == EAGAIN || error == EACCES) {
                outcome.conflict = true;
            } else {
                outcome.error =
                    "cannot claim ports in " + claims_file + ": " + std::strerror(error);
            }
            return outcome;
        }
    }
    outcome.claim.reset(new PortClaim(fd));
    return outcome;
}

PortClaim::~PortClaim() {
    close(fd_);
}

}  // namespace talvor::platform
