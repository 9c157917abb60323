/*
 * Works out where the driver keeps its configuration, state, runtime files and port claims. When
 * $TALVOR_ROOT is set it prefixes fixed paths and wins over everything else. Otherwise the system
 * directories under /etc, /var/lib and /run are used, and for state and runtime files a per-user
 * directory is chosen when the system one cannot be created or written. Directories are created on
 * demand with make_directories.
 */
#include "platform/service_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace talvor::platform {
namespace {

// An unset variable and an empty one both give "".
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The system place when it is (or can be made) writable, else the fallback.
std::string usable_or(const std::string& system_place, const std::string& fallback) {
    if (make_directories(system_place) && access(system_place.c_str(), W_OK) == 0) {
        return system_place;
    }
    // The fallback is returned whether or not creating it succeeded.
    make_directories(fallback);
    return fallback;
}

}  // namespace

bool make_directories(const std::string& path) {
    if (path.empty()) return false;
    // The search starts at index 1 so a leading '/' does not produce an empty first part: "/a/b"
    // makes "/a", then "/a/b". The last round uses npos, so substr takes the whole path, and a
    // relative "a/b" makes "a", then "a/b".
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    // mkdir also reports EEXIST when a plain file has the name, so the final stat confirms that a
    // directory is there.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string service_root() {
    return env("TALVOR_ROOT");
}

std::string config_directory() {
    std::string root = service_root();
    return root.empty() ? "/etc/talvor" : root + "/etc/talvor";
}

std::string state_directory() {
    std::string root = service_root();
    if (!root.empty()) return root + "/var/lib/talvor";
    std::string home_state = env("XDG_STATE_HOME");
    // If HOME is unset as well, the fallback becomes "/.local/state/talvor".
    if (home_state.empty()) home_state = env("HOME") + "/.local/state";
    return usable_or("/var/lib/talvor", home_state + "/talvor");
}

std::string runtime_directory() {
    std::string root = service_root();
    if (!root.empty()) return root + "/run/talvor";
    std::string base = env("XDG_RUNTIME_DIR");
    std::string fallback =
        base.empty() ? "/tmp/talvor-" + std::to_string(getuid()) + "/talvor" : base + "/talvor";
    return usable_or("/run/talvor", fallback);
}

std::string parameters_path(const std::string& service) {
    return config_directory() + "/" + service + ".conf";
}

std::string event_file_path(const std::string& service) {
    return state_directory() + "/" + service + ".events";
}

std::string port_claims_path(bool real_ports, const std::string& device_dir) {
    // Real ports always use /run/talvor, so every process claiming real ports locks the same file,
    // private root or not; other claims stay within the private root's runtime directory or the
    // device directory.
    std::string dir = real_ports                ? std::string("/run/talvor")
                      : !service_root().empty() ? runtime_directory()
                                                : device_dir;
    make_directories(dir);
    return dir + "/ports.claims";
}

}  // namespace talvor::platform
