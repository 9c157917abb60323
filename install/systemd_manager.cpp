// The service manager of machines that systemd runs: the service is the
// unit "Talvor.service" in /etc/systemd/system, managed with systemctl.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "install/file_write.h"
#include "install/service_manager.h"
#include "install/system_text.h"
#include "platform/service_paths.h"

namespace talvor::install {
namespace {

// The system's unit directory; under a private $TALVOR_ROOT, its copy there.
std::string unit_directory() {
    // A private root prefixes the system path, for example /tmp/t gives /tmp/t/etc/systemd/system.
    std::string root = platform::service_root();
    return root.empty() ? "/etc/systemd/system" : root + "/etc/systemd/system";
}

// Runs systemctl quietly; its exit status, or -1.
int systemctl(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::string command = "systemctl";
    // Each argument is wrapped in single quotes for the shell that popen runs.
    for (const auto& arg : args) command += " '" + arg + "'";
    // When output is wanted only stderr is discarded; otherwise both streams are.
    command += out ? " 2>/dev/null" : " >/dev/null 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[256];
    // Reads to end of file so systemctl never blocks on a full pipe while pclose waits for it.
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        if (out) out->append(buffer, n);
    }
    int status = pclose(pipe);
    // Death by a signal counts as -1, the same as a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SystemdManager final : public ServiceManager {
  public:
    std::string kind() const override { return "systemd"; }

    uint32_t create(const ServiceConfig& config) override {
        std::string path = unit_path(config.name);
        // An existing unit is refused before writing. The exclusive write also turns a unit that
        // appears in between into 1073.
        if (access(path.c_str(), F_OK) == 0) return kErrorServiceExists;
        if (int error = write_file(path, unit_file_text(config), 0644, true)) {
            return error == EEXIST ? kErrorServiceExists : win32_error_from_errno(error);
        }
        // A failed reload or enable is reported as 5, access denied, whatever systemctl's reason.
        if (systemctl({"daemon-reload"}) != 0 || systemctl({"enable", unit(config.name)}) != 0) {
            // Half a registration helps nobody: the unit goes again.
            unlink(path.c_str());
            systemctl({"daemon-reload"});
            return kErrorAccessDenied;
        }
        return 0;
    }

    uint32_t open(const std::string& name) override {
        return access(unit_path(name).c_str(), F_OK) == 0 ? 0 : kErrorServiceDoesNotExist;
    }

    uint32_t query(const std::string& name, bool* running) override {
        if (uint32_t error = open(name)) return error;
        std::string state;
        systemctl({"is-active", unit(name)}, &state);
        *running = state.rfind("active", 0) == 0 || state.rfind("activating", 0) == 0 ||
                   state.rfind("deactivating", 0) == 0;
        return 0;
    }

    uint32_t start(const std::string& name) override {
        if (uint32_t error = open(name)) return error;
        if (systemctl({"start", unit(name)}) == 0) return 0;
        // The driver tells systemd the Win32 error its start failed with.
        std::string errno_text;
        systemctl({"show", "-p", "StatusErrno", "--value", unit(name)}, &errno_text);
        // An empty or unset StatusErrno parses as 0, which falls back to 1067, process aborted.
        long code = std::strtol(errno_text.c_str(), nullptr, 10);
        systemctl({"show", "-p", "StatusText", "--value", unit(name)}, &failure_text_);
        while (!failure_text_.empty() && failure_text_.back() == '\n') failure_text_.pop_back();
        return code > 0 ? static_cast<uint32_t>(code) : kErrorProcessAborted;
    }

    uint32_t stop(const std::string& name) override {
        bool running = false;
        if (uint32_t error = query(name, &running)) return error;
        // A service that is not running gives 1052, and a failed stop is reported as a timeout,
        // 1053.
        if (!running) return kErrorInvalidServiceControl;
        return systemctl({"stop", unit(name)}) == 0 ? 0 : kErrorServiceRequestTimeout;
    }

    uint32_t remove(const std::string& name) override {
        if (uint32_t error = open(name)) return error;
        // disable's result is ignored; the unit file's unlink decides success, and the parameters
        // file goes on a best-effort basis after the reload.
        systemctl({"disable", unit(name)});
        if (unlink(unit_path(name).c_str()) != 0) return win32_error_from_errno(errno);
        systemctl({"daemon-reload"});
        unlink(parameters_path(name).c_str());
        return 0;
    }

    std::string parameters_path(const std::string& name) const override {
        return platform::parameters_path(name);
    }
    std::string event_source_directory() const override {
        return platform::config_directory() + "/eventlog";
    }
    std::string start_command(const std::string& name) const override {
        return "systemctl start " + unit(name);
    }

  private:
    static std::string unit(const std::string& name) { return name + ".service"; }
    static std::string unit_path(const std::string& name) {
        return unit_directory() + "/" + unit(name);
    }
};

}  // namespace

std::unique_ptr<ServiceManager> make_systemd_manager(uint32_t* error) {
    std::string units = unit_directory();
    // Under a private root the unit directory is made first so the writability check can pass.
    if (!platform::service_root().empty()) platform::make_directories(units);
    if (access(units.c_str(), W_OK) != 0 ||
        !platform::make_directories(platform::config_directory())) {
        *error = win32_error_from_errno(errno);
        return nullptr;
    }
    return std::make_unique<SystemdManager>();
}

std::unique_ptr<ServiceManager> open_service_manager(uint32_t* error) {
    std::string chosen;
    if (const char* env = std::getenv("TALVOR_SERVICE_MANAGER")) chosen = env;
    if (chosen.empty()) {
        struct stat st {};
        // systemd counts as running when /run/systemd/system exists and is a directory.
        bool systemd_runs = stat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
        // With no explicit choice, a private root always gets the direct back end.
        chosen = platform::service_root().empty() && systemd_runs ? "systemd" : "direct";
    }
    // Any value of the variable other than "systemd" picks the direct back end.
    return chosen == "systemd" ? make_systemd_manager(error) : make_direct_manager(error);
}

}  // namespace talvor::install
