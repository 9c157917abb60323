#pragma once
// A real talvord process on a fresh temporary device directory.
#include <sys/types.h>

#include <string>
#include <vector>

namespace talvor::testing {

class DriverProcess {
  public:
    // Starts talvord with --device-dir and --port-log in a new temporary
    // directory (or in device_dir, when given) plus the extra arguments, and
    // waits until it accepts. The service's root ($TALVOR_ROOT: port claims,
    // event file) is root, else the device directory, so nothing of the
    // machine's own is touched. Without set_root no $TALVOR_ROOT is given at
    // all: a service run by root then writes its events to the machine's
    // state directory; anyone else's go under root.
    explicit DriverProcess(const std::vector<std::string>& extra_args = {},
                           bool with_port_log = true, const std::string& device_dir = {},
                           const std::string& root = {}, bool set_root = true);
    ~DriverProcess();
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;

    const std::string& device_dir() const { return dir_; }
    const std::string& root() const { return root_; }
    std::string socket_path() const { return dir_ + "/Talvor"; }
    const std::string& port_log_path() const { return port_log_; }
    const std::string& stderr_path() const { return stderr_log_; }
    pid_t pid() const { return pid_; }

    // The port log's lines, and emptying it.
    std::vector<std::string> port_log() const;
    void clear_port_log() const;
    // What the service wrote to standard error so far.
    std::string stderr_text() const;

    // SIGTERM and wait; the exit status, or -1 when it did not exit normally.
    int stop();
    bool running() const;

  private:
    std::string dir_;
    std::string root_;
    std::string port_log_;
    std::string stderr_log_;
    pid_t pid_ = -1;
};

}  // namespace talvor::testing
