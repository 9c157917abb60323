/*
 * Starts a talvord child in its own directory, waits until its socket answers, and later stops it
 * and deletes that directory. The constructor picks the directory and root, forks with a standard
 * error log and the root environment, then polls accepts() until the service sends its hello,
 * exits, or 20 seconds pass. stop() reaps the child and sets pid_ to -1, so a second call or the
 * destructor does nothing more.
 */
#include "testsupport/driver_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace talvor::testing {
namespace {

// This is true only when the connection succeeds and all 8 bytes arrive. MSG_WAITALL makes recv
// wait for every byte, so a short read or a closed connection counts as not ready.
bool accepts(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // strncpy leaves the last byte of the zeroed sun_path alone, so a path that is too long is cut
    // but still terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (ok) {
        // Wait for the hello so the service has seen us before we leave.
        char hello[8];
        ok = recv(fd, hello, sizeof hello, MSG_WAITALL) == static_cast<ssize_t>(sizeof hello);
    }
    close(fd);
    return ok;
}

}  // namespace

DriverProcess::DriverProcess(const std::vector<std::string>& extra_args, bool with_port_log,
                             const std::string& device_dir, const std::string& root,
                             bool set_root) {
    if (device_dir.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "talvord-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
    } else {
        dir_ = device_dir;
    }
    root_ = root.empty() ? dir_ : root;
    port_log_ = dir_ + "/ports.log";
    stderr_log_ = dir_ + "/talvord.err";

    std::vector<std::string> args = {TALVORD_PATH, "--device-dir", dir_};
    if (with_port_log) {
        args.push_back("--port-log");
        args.push_back(port_log_);
    }
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A test killed by its timeout must not leave the service behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (set_root) {
            setenv("TALVOR_ROOT", root_.c_str(), 1);
        } else {
            // Without a root a user's service keeps its state in the user's
            // own places: here, the test's directory.
            unsetenv("TALVOR_ROOT");
            setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (root_ + "/runtime").c_str(), 1);
        }
        unsetenv("NOTIFY_SOCKET");
        // The log is opened in the child, so only the service's standard error goes to it. If open
        // fails, the service keeps the standard error it inherited.
        int err = open(stderr_log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, 2);
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // This is reached only when execv fails. _exit skips the atexit handlers and stream
        // flushes copied from the parent.
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Each attempt sleeps 5 ms. A child that has already exited, such as one whose execv failed
    // with 127, ends the wait at once, and its standard error goes into the exception.
    while (!accepts(socket_path())) {
        if (!running() || std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("talvord did not come up: " + stderr_text());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

DriverProcess::~DriverProcess() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

bool DriverProcess::running() const {
    // WNOHANG returns 0 while the child still lives. Once the child has been reaped, waitpid
    // returns an error instead, which reads as not running.
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

int DriverProcess::stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> DriverProcess::port_log() const {
    std::vector<std::string> lines;
    std::ifstream in(port_log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void DriverProcess::clear_port_log() const {
    // The service appends, so truncating in place keeps its file handle valid.
    if (truncate(port_log_.c_str(), 0) != 0) throw std::runtime_error("cannot clear port log");
}

std::string DriverProcess::stderr_text() const {
    std::ifstream in(stderr_log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace talvor::testing
