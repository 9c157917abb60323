// The service manager for machines without systemd, and for private roots:
// the registration is the service's unit file in the configuration
// directory; the running service is a background talvord whose device pid
// file tells whether it runs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "install/file_write.h"
#include "install/service_manager.h"
#include "install/system_text.h"
#include "platform/device_path.h"
#include "platform/pid_lock.h"
#include "platform/service_paths.h"

namespace talvor::install {
namespace {

using Clock = std::chrono::steady_clock;

// How long launch waits for the started process to report ready or exit. After that, the process
// is terminated and the start times out.
constexpr auto kStartLimit = std::chrono::seconds(30);
// How long stop waits after SIGTERM for the pid file to be released and the process to end.
constexpr auto kStopLimit = std::chrono::seconds(10);

// A zombie has let go of everything it held, so it counts as ended.
bool process_alive(pid_t pid) {
    // The state letter follows the last ')' and a space; rfind is used because the command name in
    // parentheses may itself contain ')'. For "42 (a)b) S 1 ..." the state is 'S'. When the stat
    // file cannot be read, kill(pid, 0) decides instead: EPERM means the process exists under
    // another user.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return kill(pid, 0) == 0 || errno == EPERM;
    auto close = line.rfind(')');
    // A line that ends right after ')' has no state letter and is taken as ended.
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    char state = line[close + 2];
    return state != 'Z' && state != 'X';
}

// ExecStart's words, with systemd's double quotes.
std::vector<std::string> split_command(const std::string& line) {
    // Splits on spaces and tabs. Inside double quotes, whitespace is kept and a backslash takes
    // the next character literally. For example, /bin/talvord "x y"z gives two words, /bin/talvord
    // and x yz.
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '\\' && i + 1 < line.size()) {
                word += line[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == '"') {
            // The opening quote starts a word by itself, so "" yields an empty word rather than
            // nothing.
            quoted = in_word = true;
        } else if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

class DirectManager final : public ServiceManager {
  public:
    std::string kind() const override { return "direct"; }

    // Refuses a name whose unit file already exists. Inserts --device-dir and the current device
    // directory just before the first " --parameters " of the unit text. EEXIST from the write is
    // mapped to the same exists error, which covers a file that appears between the access check
    // and the write.
    uint32_t create(const ServiceConfig& config) override {
        std::string path = registration(config.name);
        if (access(path.c_str(), F_OK) == 0) return kErrorServiceExists;
        std::string text = unit_file_text(config);
        // The device directory is fixed at registration, so that unhook finds
        // the running service where hookup started it.
        std::string device_dir = platform::device_directory();
        text.replace(text.find(" --parameters "), 0, " --device-dir " + device_dir);
        if (int error = write_file(path, text, 0644, true)) {
            return error == EEXIST ? kErrorServiceExists : win32_error_from_errno(error);
        }
        return 0;
    }

    // Opening only checks that the registration file exists; no handle or state is kept.
    uint32_t open(const std::string& name) override {
        return access(registration(name).c_str(), F_OK) == 0 ? 0 : kErrorServiceDoesNotExist;
    }

    // Running means some process holds the service's device pid file; the process itself is not
    // inspected.
    uint32_t query(const std::string& name, bool* running) override {
        std::vector<std::string> command;
        if (uint32_t error = read_command(name, &command)) return error;
        *running = holder(name, command).has_value();
        return 0;
    }

    uint32_t start(const std::string& name) override {
        std::vector<std::string> command;
        if (uint32_t error = read_command(name, &command)) return error;
        if (holder(name, command)) return 1056;  // already running
        // The program is checked before forking, so a missing or non-executable driver fails here
        // as file-not-found instead of in the child.
        if (access(command[0].c_str(), X_OK) != 0) return kErrorFileNotFound;
        return launch(name, command, &failure_text_);
    }

    uint32_t stop(const std::string& name) override {
        std::vector<std::string> command;
        if (uint32_t error = read_command(name, &command)) return error;
        auto pid = holder(name, command);
        if (!pid || *pid <= 0) return kErrorInvalidServiceControl;
        // Any kill failure other than EPERM, such as a process that already ended, counts as
        // stopped.
        if (kill(*pid, SIGTERM) != 0) return errno == EPERM ? kErrorAccessDenied : 0;
        auto deadline = Clock::now() + kStopLimit;
        // The device's pid file goes before the port claim, so stopped means
        // the process has ended: a start right after must find the ports free.
        while (holder(name, command) || process_alive(*pid)) {
            if (Clock::now() > deadline) return kErrorServiceRequestTimeout;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    uint32_t remove(const std::string& name) override {
        // A registration that is already gone is reported as a service that does not exist. Other
        // unlink failures keep their errno.
        if (unlink(registration(name).c_str()) != 0) {
            return errno == ENOENT ? kErrorServiceDoesNotExist : win32_error_from_errno(errno);
        }
        unlink(parameters_path(name).c_str());  // the parameters go with the service
        return 0;
    }

    std::string parameters_path(const std::string& name) const override {
        return platform::parameters_path(name);
    }
    std::string event_source_directory() const override {
        return platform::config_directory() + "/eventlog";
    }
    // Builds a shell line a user can type: a TALVOR_ROOT= prefix when a private root is set, the
    // ExecStart words joined by spaces, and & to run it in the background. Without a readable
    // registration it falls back to "hookup".
    std::string start_command(const std::string& name) const override {
        std::vector<std::string> command;
        if (read_command(name, &command) != 0) return "hookup";
        std::string root = platform::service_root();
        std::string text = root.empty() ? "" : "TALVOR_ROOT=" + root + " ";
        for (const auto& word : command) text += word + " ";
        return text + "&";
    }

  private:
    static std::string registration(const std::string& name) {
        return platform::config_directory() + "/" + name + ".service";
    }

    // Each ExecStart= line replaces the previous result, so the last one wins. A file with no such
    // line, or an empty command, counts as not registered. 10 is the length of "ExecStart=".
    static uint32_t read_command(const std::string& name, std::vector<std::string>* command) {
        std::ifstream in(registration(name));
        if (!in) return kErrorServiceDoesNotExist;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("ExecStart=", 0) == 0) *command = split_command(line.substr(10));
        }
        return command->empty() ? kErrorServiceDoesNotExist : 0;
    }

    // Starts from the current default device directory, but a --device-dir in the command (the one
    // create wrote) overrides it. A service started before the default changed is still found. The
    // pid file is <dir>/<name>.pid.
    static std::optional<pid_t> holder(const std::string& name,
                                       const std::vector<std::string>& command) {
        std::string device_dir = platform::device_directory();
        for (size_t i = 0; i + 1 < command.size(); ++i) {
            if (command[i] == "--device-dir") device_dir = command[i + 1];
        }
        return platform::PidLock::holder(device_dir + "/" + name + ".pid");
    }

    // Starts the service in the background and waits for its word: ready,
    // or the Win32 error its start failed with.
    static uint32_t launch(const std::string& name, const std::vector<std::string>& command,
                           std::string* failure_text) {
        std::string run_dir = platform::runtime_directory();
        platform::make_directories(run_dir);
        // The installer's pid is part of the socket name, so two installers starting the same
        // service do not share a socket. A stale file of that name is unlinked before bind.
        std::string notify = run_dir + "/" + name + ".notify." + std::to_string(getpid());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path must hold the path and its NUL; a longer path is refused before any socket is
        // made.
        if (notify.size() >= sizeof address.sun_path) return 206;
        std::memcpy(address.sun_path, notify.c_str(), notify.size() + 1);
        // SOCK_CLOEXEC keeps the listener from passing into the service across execv.
        int listener = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        unlink(notify.c_str());
        if (listener < 0 ||
            bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (listener >= 0) close(listener);
            return kErrorAccessDenied;
        }
        std::string state_dir = platform::state_directory();
        platform::make_directories(state_dir);
        std::string log = state_dir + "/" + name + ".log";

        pid_t child = fork();
        if (child < 0) {
            close(listener);
            unlink(notify.c_str());
            return 8;
        }
        // The child starts a new session, so it no longer belongs to the installer's terminal. It
        // reads from /dev/null and appends its output and errors to <name>.log in the state
        // directory. NOTIFY_SOCKET tells it where to send its notification lines. execv does not
        // search PATH, so command[0] must be a path. Exit status 127 marks a failed exec.
        if (child == 0) {
            setsid();
            int null = ::open("/dev/null", O_RDONLY);
            int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (null >= 0) dup2(null, 0);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            setenv("NOTIFY_SOCKET", notify.c_str(), 1);
            std::vector<char*> argv;
            for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }

        uint32_t result = kErrorServiceRequestTimeout;
        uint32_t reported = 0;
        auto deadline = Clock::now() + kStartLimit;
        // Each round waits up to 50 ms for one datagram, then checks without blocking whether the
        // child has exited. READY=1 ends the wait with success and leaves the service running.
        // STATUS= becomes the failure text, and ERRNO= is kept for the case that the child then
        // exits.
        while (Clock::now() < deadline) {
            pollfd fd{listener, POLLIN, 0};
            if (poll(&fd, 1, 50) > 0) {
                char message[512];
                ssize_t n = recv(listener, message, sizeof message - 1, 0);
                if (n > 0) {
                    message[n] = '\0';
                    std::istringstream lines(message);
                    bool ready = false;
                    for (std::string line; std::getline(lines, line);) {
                        if (line == "READY=1") ready = true;
                        if (line.rfind("STATUS=", 0) == 0) *failure_text = line.substr(7);
                        if (line.rfind("ERRNO=", 0) == 0) {
                            reported =
                                static_cast<uint32_t>(std::strtoul(line.c_str() + 6, nullptr, 10));
                        }
                    }
                    if (ready) {
                        result = 0;
                        break;
                    }
                }
            }
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                // An exited child returns its reported ERRNO first. Otherwise exit 127 means the
                // exec failed, and any other end is an aborted process. For example, ERRNO=5
                // followed by exit 1 returns 5.
                result = reported != 0                                     ? reported
                         : WIFEXITED(status) && WEXITSTATUS(status) == 127 ? kErrorFileNotFound
                                                                           : kErrorProcessAborted;
                child = -1;
                break;
            }
        }
        // On timeout a still-running child is terminated and reaped, so no half-started service is
        // left running.
        if (result == kErrorServiceRequestTimeout && child > 0) {
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
        }
        // The notification socket is closed and its file removed on every path after a successful
        // bind.
        close(listener);
        unlink(notify.c_str());
        return result;
    }
};

}  // namespace

// The configuration directory, which holds every registration, must exist or be creatable and must
// be writable. Otherwise errno becomes the error and no manager is returned.
std::unique_ptr<ServiceManager> make_direct_manager(uint32_t* error) {
    std::string config = platform::config_directory();
    if (!platform::make_directories(config) || access(config.c_str(), W_OK) != 0) {
        *error = win32_error_from_errno(errno);
        return nullptr;
    }
    return std::make_unique<DirectManager>();
}

}  // namespace talvor::install
