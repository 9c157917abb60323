// The TALVOR service with a ZELKAN A/D board on the modelled DSP's serial
// port, for the end-to-end tests and the benchmark while talvord itself has
// no option for it. Takes talvord's options plus --board-description FILE.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "board/dsp_threads.h"
#include "board/host_interface.h"
#include "board/port_backends.h"
#include "board/zelkan/serial_attachment.h"
#include "driver/dispatch.h"
#include "driver/options.h"
#include "driver/service.h"
#include "platform/device_path.h"

namespace {

// A self-pipe. The signal handler writes one byte to the write end, and service.run is given the
// read end to watch. Both ends are created with O_CLOEXEC.
int stop_pipe[2] = {-1, -1};

// Calls only write, which may be used from a signal handler; a failed write is ignored.
void on_stop_signal(int) {
    char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(stop_pipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace talvor;
    std::vector<std::string> args;
    std::string description;
    for (int i = 1; i < argc; ++i) {
        // A --board-description with no value after it is not taken here; it is passed on to
        // parse_options.
        if (std::string(argv[i]) == "--board-description" && i + 1 < argc) {
            description = argv[++i];
        } else {
            args.push_back(argv[i]);
        }
    }
    std::string error;
    auto options = driver::parse_options(args, &error);
    // Anything other than the sim backend is refused, because the board model is attached to the
    // in-process HostInterface.
    if (!options || options->backend != "sim") {
        std::fprintf(stderr, "zelkan_service: %s\n%s",
                     options ? "needs the sim backend" : error.c_str(), driver::usage_text());
        return 1;
    }
    // Set only when the option is given; otherwise an inherited TALVOR_DEVICE_DIR stays in force.
    if (!options->device_dir.empty()) setenv("TALVOR_DEVICE_DIR", options->device_dir.c_str(), 1);
    const std::string socket_path = platform::device_socket_for_name(options->device_name);

    driver::Trace trace(options->trace);
    board::HostInterface board(
        board::BoardConfig{options->processors, options->board_io, options->board_sel});
    auto zelkan = adboard::AttachZelkan(board, description, &error);
    if (!zelkan) {
        std::fprintf(stderr, "zelkan_service: %s\n", error.c_str());
        return 1;
    }
    board::BoardPorts board_ports(board);
    board::PortIo* ports = &board_ports;
    std::unique_ptr<board::LoggingPorts> logging;
    // With a port log, every port access goes through a LoggingPorts wrapper around board_ports.
    // If the log cannot be opened, the service exits with 1 and prints nothing of its own.
    if (!options->port_log.empty()) {
        logging = board::LoggingPorts::open(*ports, options->port_log);
        if (!logging) return 1;
        ports = logging.get();
    }
    if (pipe2(stop_pipe, O_CLOEXEC) != 0) return 1;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // Ignoring SIGPIPE means a client that disconnects during a write causes a failed write, not
    // the end of the service.
    signal(SIGPIPE, SIG_IGN);

    auto dsps =
        std::make_unique<board::DspThreads>(board, board::Pacing{options->paced, options->speed});
    driver::TalvorDriver talvor(*ports, trace, options->base_io, options->base_sel);
    driver::Service service(talvor, *ports, trace);
    const int status = service.run(socket_path, stop_pipe[0]);
    // The DSP threads are stopped explicitly once run returns, before the status is returned.
    dsps.reset();
    return status;
}
