/*
 * Reads and writes the driver's parameters file. read_port_parameters first uses stat to check
 * that the path is a regular file of at most 64 KiB, then parses it line by line. Any failure
 * returns the defaults with an NT status and a message rather than a partial result.
 * write_port_parameters formats both values, writes them to the path plus ".new", syncs the file
 * and renames it over the old one, so a reader sees either the old file or the new one.
 */
#include "platform/service_parameters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/nt_status.h"

namespace talvor::platform {
namespace {

// Strips spaces, tabs and carriage returns at both ends, so files with CRLF line ends still parse;
// an all-blank line becomes empty.
std::string trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Base 0 accepts 0x280 (640), 640 and 01200 (octal 640). Signs are refused up front because
// strtoull would take "-1" and wrap it to a huge value. "0x100000000" fails the limit, and "12abc"
// fails because end stops short of the text's end.
bool parse_dword(const std::string& text, uint32_t* value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    // The whole text: a NUL inside it must not end the number early.
    if (end != text.c_str() + text.size() || errno != 0 || parsed > 0xFFFFFFFFull) return false;
    *value = static_cast<uint32_t>(parsed);
    return true;
}

// Every read failure goes through here, so whenever status is not success the pair holds
// kDefaultBaseIo and kDefaultBaseSel.
PortParameters failed(uint32_t status, std::string problem) {
    PortParameters defaults;
    defaults.status = status;
    defaults.problem = std::move(problem);
    return defaults;
}

}  // namespace

PortParameters read_port_parameters(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // Maps the stat errno: a missing file or a non-directory in the path becomes
        // STATUS_OBJECT_NAME_NOT_FOUND, a refused permission becomes STATUS_ACCESS_DENIED, and
        // anything else becomes STATUS_UNSUCCESSFUL.
        uint32_t status = errno == ENOENT || errno == ENOTDIR ? nt::STATUS_OBJECT_NAME_NOT_FOUND
                          : errno == EACCES                   ? nt::STATUS_ACCESS_DENIED
                                                              : nt::STATUS_UNSUCCESSFUL;
        return failed(status, path + ": " + std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode))
        return failed(nt::STATUS_FILE_IS_A_DIRECTORY, path + " is a directory");
    // The regular-file check and the size limit keep a device, a fifo or a huge file from being
    // read; both report STATUS_OBJECT_TYPE_MISMATCH.
    if (!S_ISREG(st.st_mode) || st.st_size > 64 * 1024) {
        return failed(nt::STATUS_OBJECT_TYPE_MISMATCH, path + " is not a parameters file");
    }
    std::ifstream in(path);
    if (!in) return failed(nt::STATUS_ACCESS_DENIED, path + ": " + std::strerror(errno));
    PortParameters result;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string text = trim(line);
        if (text.empty() || text[0] == '#') continue;
        size_t equals = text.find('=');
        uint32_t value = 0;
        // A line without '=' gets an empty name, and the || below stops there, so substr(equals +
        // 1) is never evaluated with equals at npos.
        std::string name = equals == std::string::npos ? "" : trim(text.substr(0, equals));
        // "BaseIo = 0x280" yields the name BaseIo and the value 640. "BaseIo =" or "Foo = bar"
        // fails the whole file, even under a name this reader ignores.
        if (name.empty() || text.find('\0') != std::string::npos ||
            !parse_dword(trim(text.substr(equals + 1)), &value)) {
            return failed(nt::STATUS_OBJECT_TYPE_MISMATCH,
                          path + ":" + std::to_string(number) +
                              ": not \"Name = number\" (a 32-bit value such as 0x280)");
        }
        // A name given twice keeps its last value; names other than these two are checked but
        // dropped.
        if (name == "BaseIo") result.base_io = value;
        if (name == "BaseSel") result.base_sel = value;
    }
    // Only bad() counts, because reaching the end of the file sets eof and fail, which is normal
    // here.
    if (in.bad()) return failed(nt::STATUS_UNSUCCESSFUL, path + ": read error");
    return result;
}

bool write_port_parameters(const std::string& path, uint32_t base_io, uint32_t base_sel,
                           std::string* error) {
    // 160 bytes fit the comment line and both values at their widest, eight hex digits each, which
    // comes to about 105 characters.
    char text[160];
    std::snprintf(text, sizeof text,
                  "# Parameters of the Talvor driver service (written by hookup).\n"
                  "BaseIo = 0x%X\nBaseSel = 0x%X\n",
                  base_io, base_sel);
    // Readable by all, writable by its owner only; never through a planted link.
    std::string temporary = path + ".new";
    // O_NOFOLLOW refuses a symbolic link at the temporary name, and O_TRUNC drops whatever a
    // previous failed write left there.
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    size_t length = std::strlen(text);
    ssize_t written = fd >= 0 ? write(fd, text, length) : -1;
    // Keeps the first failure: errno from open or write, or ENOSPC for a short write, which sets
    // no errno of its own.
    int failure = fd < 0                                   ? errno
                  : written < 0                            ? errno
                  : static_cast<size_t>(written) != length ? ENOSPC
                                                           : 0;
    // fchmod sets 0644 regardless of the umask, which the mode given to open is subject to.
    if (fd >= 0 && failure == 0 && fchmod(fd, 0644) != 0) failure = errno;
    // An fsync EINVAL, which means the file system does not support syncing, is not treated as a
    // failure.
    if (fd >= 0 && failure == 0 && fsync(fd) != 0 && errno != EINVAL) failure = errno;
    if (fd >= 0 && close(fd) != 0 && failure == 0) failure = errno;
    // On one file system rename replaces the path in a single step, so a reader never sees a
    // half-written file.
    if (failure == 0 && rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
    if (failure != 0) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(failure);
        // The temporary file is removed on every failure, including a failed rename.
        unlink(temporary.c_str());
        errno = failure;  // the caller reports the cause: a full disk, a read-only one
        return false;
    }
    return true;
}

}  // namespace talvor::platform
