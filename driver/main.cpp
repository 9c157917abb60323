// talvord: serves the TALVOR device until SIGTERM or SIGINT.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "board/dsp_engine.h"
#include "driver/driver_entry.h"
#include "driver/options.h"
#include "platform/device_path.h"
#include "platform/event_log.h"
#include "platform/service_paths.h"
#include "talvor_version.h"

namespace {

// The stop pipe: the signal handler writes to stop_pipe[1], and run_driver watches stop_pipe[0] as
// its stop_fd.
int stop_pipe[2] = {-1, -1};

void on_stop_signal(int) {
    char byte = 1;
    // The handler only writes one byte because write is async-signal-safe; the driver does the
    // real stopping outside the handler.
    [[maybe_unused]] ssize_t ignored = write(stop_pipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (talvor_version_requested(argc, argv, "talvord")) return 0;
    using namespace talvor;
    std::string error;
    auto options = driver::parse_options(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!options) {
        std::fprintf(stderr, "talvord: %s (talvord --help lists the options)\n", error.c_str());
        return 1;
    }
    if (options->help) {
        std::fputs(driver::usage_text(), stdout);
        return 0;
    }
    if (options->events) {
        // A user without rights to write the system's state directory still
        // reads the service's events there.
        std::string events = platform::event_file_path(options->device_name);
        std::string system_events = "/var/lib/talvor/" + options->device_name + ".events";
        // The system state directory's event file is used only when no service root is set and
        // that file is readable; otherwise the platform's path stands.
        if (platform::service_root().empty() && access(system_events.c_str(), R_OK) == 0) {
            events = system_events;
        }
        return platform::print_events(events, stdout, stderr);
    }
    // This is set before run_driver, so the simulated processors are created with the chosen
    // engine.
    board::SetStartingEngine(options->engine);  // the simulated processors start on it
    // The last argument, 1, overwrites any existing TALVOR_DEVICE_DIR, so --device-dir wins over
    // the environment.
    if (!options->device_dir.empty()) setenv("TALVOR_DEVICE_DIR", options->device_dir.c_str(), 1);

    // O_CLOEXEC keeps both pipe ends out of any program the service executes.
    if (pipe2(stop_pipe, O_CLOEXEC) != 0) {
        std::perror("talvord: pipe");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // With SIGPIPE ignored, writing to a socket whose client has gone fails with EPIPE instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);
    return driver::run_driver(*options, stop_pipe[0]);
}
