// talvord: serves the TALVOR device until SIGTERM or SIGINT.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "board/dsp_threads.h"
#include "board/host_interface.h"
#include "board/port_backends.h"
#include "board/zelkan/serial_attachment.h"
#include "driver/dispatch.h"
#include "driver/options.h"
#include "driver/service.h"
#include "platform/device_path.h"

namespace {

int stop_pipe[2] = {-1, -1};

void on_stop_signal(int) {
    char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(stop_pipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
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
    if (!options->device_dir.empty()) setenv("TALVOR_DEVICE_DIR", options->device_dir.c_str(), 1);
    driver::SocketPlace place{platform::device_directory(), options->device_name,
                              options->socket_mode, options->socket_group};

    driver::Trace trace(options->trace);
    trace.print("In Talvor DriverEntry\n");

    board::HostInterface board(
        board::BoardConfig{options->processors, options->board_io, options->board_sel});
    std::unique_ptr<adboard::ZelkanAttachment> zelkan;
    if (options->backend == "sim" && options->zelkan) {
        std::string zelkan_error;
        zelkan = adboard::AttachZelkan(board, options->zelkan_board, &zelkan_error);
        if (!zelkan) {
            std::fprintf(stderr, "talvord: %s\n", zelkan_error.c_str());
            return 1;
        }
    }
    board::BoardPorts board_ports(board);
    board::FloatingBus floating;
    board::PortIo* ports = options->backend == "floating"
                               ? static_cast<board::PortIo*>(&floating)
                               : static_cast<board::PortIo*>(&board_ports);
    std::unique_ptr<board::LoggingPorts> logging;
    if (!options->port_log.empty()) {
        logging = board::LoggingPorts::open(*ports, options->port_log);
        if (!logging) {
            std::fprintf(stderr, "talvord: cannot open port log %s\n", options->port_log.c_str());
            return 1;
        }
        ports = logging.get();
    }

    if (pipe2(stop_pipe, O_CLOEXEC) != 0) {
        std::perror("talvord: pipe");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // The modelled DSPs run from here on; they stop before the board goes.
    std::unique_ptr<board::DspThreads> dsps;
    if (options->backend == "sim") {
        dsps = std::make_unique<board::DspThreads>(board,
                                                   board::Pacing{options->paced, options->speed});
    }

    driver::TalvorDriver talvor(*ports, trace, options->base_io, options->base_sel);
    auto limit = std::chrono::duration_cast<driver::Clock::duration>(
        std::chrono::duration<double>(options->client_timeout));
    driver::Service service(talvor, *ports, driver::ConnectionLimits{limit, limit});
    if (std::string open_error; !service.open(place, &open_error)) {
        std::fprintf(stderr, "talvord: %s\n", open_error.c_str());
        return 1;
    }
    std::fprintf(stderr, "talvord: serving \\\\.\\%s at %s (BaseIo 0x%X, BaseSel 0x%X, %s)\n",
                 options->device_name.c_str(), service.socket_path().c_str(), options->base_io,
                 options->base_sel,
                 options->backend == "floating" ? "no board"
                 : options->processors == 4     ? "PELMOR model"
                                                : "TALVOR model");
    if (dsps) {
        if (options->paced) {
            std::fprintf(
                stderr,
                "talvord: DSP model at %g times real time (%g million instructions a second)\n",
                options->speed, 12.5 * options->speed);
        } else {
            std::fprintf(stderr, "talvord: DSP model unpaced\n");
        }
        if (zelkan) {
            std::fprintf(
                stderr, "talvord: ZELKAN A/D board on the serial port (%s)\n",
                options->zelkan_board.empty() ? "default signals" : options->zelkan_board.c_str());
        }
    }
    int status = service.run(stop_pipe[0]);
    trace.print("In TalvorUnload\n");
    return status;
}
