/*
 * POSIX helpers for a run's files. Whole files are replaced in one step through a ".new" side file
 * and rename. Blocks are appended to the temporary data file and synced before close. A rename
 * refuses to replace an existing target, and finished data files get their names here.
 */
#include "rondel/output_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "rondel/text_format.h"

namespace talvor::rondel {
namespace {

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        // Interrupted writes are retried; a zero-byte write counts as failure so the loop cannot
        // spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

FileResult WriteWholeFile(const std::string& path, std::string_view data) {
    const std::string side = path + ".new";
    const int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return FileResult::kOpenFailed;
    const bool written = WriteAll(fd, data);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(side.c_str());
        // A failed write takes precedence over a failed close in the result.
        return written ? FileResult::kCloseFailed : FileResult::kWriteFailed;
    }
    // rename swaps the complete file in at once; its failure is reported as kOpenFailed.
    if (::rename(side.c_str(), path.c_str()) != 0) {
        ::unlink(side.c_str());
        return FileResult::kOpenFailed;
    }
    return FileResult::kOk;
}

FileResult AppendBlock(const std::string& path, bool first, std::string_view data) {
    // A new file, not an old one truncated: it takes the mode the umask
    // gives (so the lab group can read recordings), and a name that was a
    // link leads nowhere else.
    if (first && ::unlink(path.c_str()) != 0 && errno != ENOENT) return FileResult::kOpenFailed;
    // O_EXCL fails the first block rather than open a file created since the unlink; later blocks
    // append to what earlier calls wrote.
    const int flags = O_RDWR | O_CLOEXEC | (first ? O_CREAT | O_EXCL : O_APPEND);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return FileResult::kOpenFailed;
    FileResult result = FileResult::kOk;
    if (!WriteAll(fd, data)) {
        result = FileResult::kWriteFailed;
    } else if (::fsync(fd) != 0) {
        result = FileResult::kCommitFailed;
    }
    // A close failure is reported only when nothing failed before it.
    if (::close(fd) != 0 && result == FileResult::kOk) result = FileResult::kCloseFailed;
    return result;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL and ENOSYS mean no RENAME_NOREPLACE support here; other errors, EEXIST among them,
    // are real failures.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the no-replace rename: a hard link fails on an
    // existing name just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

std::string FinalDataFileName(OutputFileMode mode, uint32_t seq_start, uint32_t file_counter,
                              std::time_t now) {
    switch (mode) {
        case OutputFileMode::kNone:
            return {};
        case OutputFileMode::kSingle:
            return kSingleDataFile;
        case OutputFileMode::kSequential:
            // The counter is added in 32 bits: start 0xFF with counter 1 gives "00000100.OUT".
            return Format("%08X.OUT", static_cast<unsigned>(seq_start + file_counter));
        case OutputFileMode::kTime:
            // Named by the low 32 bits of the clock.
            return Format("%08X.OUT", static_cast<unsigned>(static_cast<uint32_t>(now)));
    }
    return {};
}

}  // namespace talvor::rondel
