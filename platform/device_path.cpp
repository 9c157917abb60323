/*
 * Maps device names to socket paths in one device directory. The directory is $TALVOR_DEVICE_DIR
 * when it is set and non-empty, otherwise runtime_directory(), and it is created on every lookup.
 * Each path function builds on device_directory.
 */
#include "platform/device_path.h"

#include <cstdlib>

#include "platform/service_paths.h"

namespace talvor::platform {

std::string device_directory() {
    if (const char* env = std::getenv("TALVOR_DEVICE_DIR"); env != nullptr && *env != '\0') {
        std::string dir = env;
        make_directories(dir);
        return dir;
    }
    std::string dir = runtime_directory();
    make_directories(dir);
    return dir;
}

std::string device_socket_for_name(std::string_view name) {
    return device_directory() + "/" + std::string(name);
}

std::optional<std::string> device_socket_path(std::string_view win32_path) {
    constexpr std::string_view prefix = "\\\\.\\";
    if (win32_path.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view name = win32_path.substr(prefix.size());
    // The name must be non-empty and contain no slash or backslash, so it stays inside the
    // directory: "\\.\Talvor" gives DIR/Talvor, while "\\.\a\b" and "\\.\" give nothing.
    if (name.empty() || name.find_first_of("/\\") != std::string_view::npos) return std::nullopt;
    return device_socket_for_name(name);
}

}  // namespace talvor::platform
