#include "driver/privilege_drop.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace talvor::driver {
namespace {

// Gives a directory of the service's, and the regular files in it, to the
// user. Never through a link, and never a directory others may write to
// (such as /tmp): that one is not the service's own.
bool give_directory(const std::string& dir, uid_t uid, gid_t gid, std::string* error) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open " + dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || (st.st_mode & S_IWOTH) != 0) {
        close(fd);
        *error = dir + " is writable by everyone, so it is not the service's own: give the " +
                 "service a device directory of its own (--device-dir)";
        return false;
    }
    if (fchown(fd, uid, gid) != 0) {
        *error = "cannot give " + dir + " to the service's user: " + std::strerror(errno);
        close(fd);
        return false;
    }
    DIR* listing = fdopendir(fd);
    if (listing == nullptr) {
        close(fd);
        return true;
    }
    while (const dirent* entry = readdir(listing)) {
        struct stat file {};
        if (fstatat(dirfd(listing), entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(file.st_mode) && file.st_uid == 0) {
            // The event file, the pid lock: files the service keeps writing.
            fchownat(dirfd(listing), entry->d_name, uid, gid, AT_SYMLINK_NOFOLLOW);
        }
    }
    closedir(listing);
    return true;
}

// Whether the user can enter every directory (each becomes theirs next): a
// directory above one may be closed to them (a private temporary root).
// Tried with the user's effective ids while root can still come back.
bool user_reaches(const std::vector<std::string>& dirs, uid_t uid, gid_t gid, std::string* error) {
    if (setgroups(0, nullptr) != 0 || setegid(gid) != 0 || seteuid(uid) != 0) {
        *error = std::string("cannot try the service's user: ") + std::strerror(errno);
        [[maybe_unused]] int back = seteuid(0) + setegid(0);
        return false;
    }
    std::string closed;
    for (const auto& dir : dirs) {
        if (closed.empty() && faccessat(AT_FDCWD, dir.c_str(), X_OK, AT_EACCESS) != 0) {
            closed = dir;
        }
    }
    if (seteuid(0) != 0 || setegid(0) != 0) {
        *error = std::string("cannot return to root after trying the service's user: ") +
                 std::strerror(errno);
        return false;
    }
    if (!closed.empty()) {
        *error = "the service's user cannot reach " + closed +
                 " (a directory above it is closed to that user): give the service a place "
                 "every user may enter, or no --user";
        return false;
    }
    return true;
}

}  // namespace

bool drop_to_user(const std::string& user, const std::vector<std::string>& own_directories,
                  std::string* error) {
    errno = 0;
    const passwd* entry = getpwnam(user.c_str());
    if (entry == nullptr) {
        *error = "no user " + user + " to serve as";
        return false;
    }
    const uid_t uid = entry->pw_uid;
    const gid_t gid = entry->pw_gid;
    if (geteuid() != 0) {
        if (geteuid() == uid) return true;
        *error = "cannot serve as user " + user + ": only root can change user";
        return false;
    }
    if (uid == 0) return true;  // asked to stay root
    if (!user_reaches(own_directories, uid, gid, error)) return false;
    for (const auto& dir : own_directories) {
        if (!give_directory(dir, uid, gid, error)) return false;
    }
    // Groups first, while still allowed to change them; then the user, all
    // three ids, so that nothing can take root back.
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
        setresuid(uid, uid, uid) != 0) {
        *error = "cannot become user " + user + ": " + std::strerror(errno);
        return false;
    }
    if (setuid(0) == 0) {
        *error = "root could be taken back after becoming " + user;
        return false;
    }
    return true;
}

}  // namespace talvor::driver
