#include "platform/device_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace talvor::platform {
namespace {

bool usable_directory(const std::string& dir) {
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(dir.c_str(), W_OK) == 0;
}

}  // namespace

std::string device_directory() {
    if (const char* env = std::getenv("TALVOR_DEVICE_DIR"); env != nullptr && *env != '\0') {
        std::string dir = env;
        usable_directory(dir);
        return dir;
    }
    if (usable_directory("/run/talvor")) return "/run/talvor";
    std::string base;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') {
        base = xdg;
    } else {
        base = "/tmp/talvor-" + std::to_string(getuid());
        usable_directory(base);
    }
    std::string dir = base + "/talvor";
    usable_directory(dir);
    return dir;
}

std::string device_socket_for_name(std::string_view name) {
    return device_directory() + "/" + std::string(name);
}

std::optional<std::string> device_socket_path(std::string_view win32_path) {
    constexpr std::string_view prefix = "\\\\.\\";
    if (win32_path.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view name = win32_path.substr(prefix.size());
    if (name.empty() || name.find_first_of("/\\") != std::string_view::npos) return std::nullopt;
    return device_socket_for_name(name);
}

}  // namespace talvor::platform
