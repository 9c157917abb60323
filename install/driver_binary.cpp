#include "install/driver_binary.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvor::install {
namespace {

bool is_program(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string find_driver_binary() {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) != nullptr) {
        std::string candidate = std::string(here) + "/talvord";
        if (is_program(candidate)) return candidate;
    }
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string path(self, static_cast<size_t>(n));
        std::string candidate = path.substr(0, path.rfind('/')) + "/talvord";
        if (is_program(candidate)) return candidate;
    }
    return "";
}

}  // namespace talvor::install
