/*
 * Checks export inputs and writes the output so that it appears only when complete. CheckInput
 * records each input's size and device/inode pair, and WriteOutput compares an existing output
 * against those identities before anything is written. The caller's callback fills a mkstemp file
 * beside the output, which is fsynced and then renamed onto the final name. Any failure removes
 * the temporary file.
 */
#include "rondel/export/export_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace talvor::rondel {
namespace {

std::string Reason() {
    return std::strerror(errno);
}

std::string Directory(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// Moves `from` to `to` without ever replacing a file that appeared at `to`
// in the meantime.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Any other error, such as EEXIST when `to` exists, is final; only these three errors mean the
    // kernel or file system lacks RENAME_NOREPLACE.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    // A file system without it: a hard link fails on an existing name too.
    if (link(from.c_str(), to.c_str()) == 0) {
        // The data now has both names; dropping the temporary name completes the move.
        unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    // The link can fail for other reasons, such as a file system without hard links; looking for
    // `to` first keeps the plain rename below from replacing a file, and leaves errno at EEXIST
    // for the caller's message.
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

std::optional<InputFile> CheckInput(const std::string& name, uint64_t largest, std::string* error) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) {
        *error = "cannot read " + name + ": " + Reason();
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = name + " is a directory, not a file";
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = name + " is not a regular file";
        return std::nullopt;
    }
    // A file larger than any valid one is refused before reading, so the caller never loads more
    // than `largest` bytes.
    if (static_cast<uint64_t>(st.st_size) > largest) {
        *error = name + " holds " + std::to_string(st.st_size) + " bytes, more than a valid " +
                 "file of its kind can (" + std::to_string(largest) + " bytes)";
        return std::nullopt;
    }
    return InputFile{name, static_cast<uint64_t>(st.st_size), st.st_dev, st.st_ino};
}

bool ReadInput(const InputFile& input, uint64_t bytes, std::string* out, std::string* error) {
    std::ifstream in(input.name, std::ios::binary);
    // The buffer is sized first and read into directly; a file shorter than `bytes` fails the read
    // and is reported.
    out->assign(bytes, '\0');
    if (!in || !in.read(out->data(), static_cast<std::streamsize>(bytes))) {
        *error = "cannot read " + input.name;
        return false;
    }
    return true;
}

bool WriteOutput(const std::string& name, bool replace, const std::vector<InputFile>& inputs,
                 const std::function<bool(std::ostream&, std::string*)>& write,
                 std::string* error) {
    struct stat st {};
    // These checks apply only when the name exists. The identity check comes first, so another
    // path or hard link to an input is refused even with `replace`.
    if (stat(name.c_str(), &st) == 0) {
        for (const InputFile& input : inputs) {
            if (st.st_dev == input.device && st.st_ino == input.inode) {
                *error = name + " is the input " + input.name + "; name another output file";
                return false;
            }
        }
        if (S_ISDIR(st.st_mode)) {
            *error = name + " is a directory; name the output file";
            return false;
        }
        if (!replace) {
            *error = name + " exists; use --force to replace it, or name another output file";
            return false;
        }
    }

    // Beside the output, so that the rename stays on one file system.
    std::string temporary = name + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = "cannot create a file in " + Directory(name) + ": " + Reason();
        return false;
    }
    // The mode a newly created file gets (mkstemp makes it private).
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);

    bool ok = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        std::string why;
        if (!out) {
            why = "cannot write " + temporary;
        } else if (!write(out, &why)) {
            // why says what went wrong
        } else if (!out.flush()) {
            why = "cannot write " + name + " (disk full?)";
        } else {
            ok = true;
        }
        if (!ok) *error = why;
    }
    if (ok) {
        // On disk before it takes the name.
        const int sync_fd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
        if (sync_fd < 0 || fsync(sync_fd) != 0) {
            *error = "cannot write " + name + ": " + Reason();
            ok = false;
        }
        if (sync_fd >= 0) close(sync_fd);
    }
    if (ok) {
        const bool renamed = replace ? std::rename(temporary.c_str(), name.c_str()) == 0
                                     : RenameNoReplace(temporary, name);
        // errno still holds the rename's error, so EEXIST from RenameNoReplace means the name was
        // taken after the existence check above.
        if (!renamed) {
            *error = errno == EEXIST ? name + " appeared while exporting; use --force to replace it"
                                     : "cannot create " + name + ": " + Reason();
            ok = false;
        }
    }
    if (!ok) unlink(temporary.c_str());
    return ok;
}

}  // namespace talvor::rondel
