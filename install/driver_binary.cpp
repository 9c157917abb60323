/*
 * Resolves which driver program the service will run. A path given on the command line is made
 * absolute with realpath and must be a regular executable file. With no path given, the answer is
 * the talvord in the same directory as the running installer, found through /proc/self/exe. On
 * failure the result is empty and problem says why.
 */
#include "install/driver_binary.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace talvor::install {
namespace {

// stat follows symbolic links, so a link to an executable regular file passes, while a directory
// or a file without execute permission for this user does not.
bool is_program(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string find_driver_binary(const std::string& explicit_path, std::string* problem) {
    if (!explicit_path.empty()) {
        char resolved[PATH_MAX];
        if (realpath(explicit_path.c_str(), resolved) == nullptr) {
            *problem = explicit_path + ": " + std::strerror(errno);
            return "";
        }
        if (!is_program(resolved)) {
            *problem = explicit_path + " is not an executable file";
            return "";
        }
        return resolved;
    }
    char self[PATH_MAX];
    // readlink writes no NUL, so the string is built from the returned length n.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        *problem = "cannot tell where hookup itself is installed: " + std::string(strerror(errno));
        return "";
    }
    std::string path(self, static_cast<size_t>(n));
    // Keeps everything up to the last '/' of the installer's own path and appends the driver name.
    std::string candidate = path.substr(0, path.rfind('/')) + "/talvord";
    if (!is_program(candidate)) {
        *problem = "no talvord beside hookup (" + candidate + "); name it with --driver PATH";
        return "";
    }
    return candidate;
}

}  // namespace talvor::install
