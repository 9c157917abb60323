/*
 * Starts the service and runs it until it stops, in a fixed order. It reads the port bases, checks
 * the device directory and that no pid holds the name, and claims the ports. It then builds the
 * backend, opens the socket, drops privileges, announces readiness, runs, and logs the unload.
 * Every start failure goes through fail_start, which traces, prints, tells the service manager and
 * returns exit status 1. The Service is destroyed first, then the driver and backend, and the port
 * claim last.
 */
#include "driver/driver_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "driver/backend.h"
#include "driver/dispatch.h"
#include "driver/privilege_drop.h"
#include "driver/service.h"
#include "driver/trace.h"
#include "platform/device_path.h"
#include "platform/event_log.h"
#include "platform/nt_status.h"
#include "platform/pid_lock.h"
#include "platform/port_claim.h"
#include "platform/service_notify.h"
#include "platform/service_parameters.h"
#include "platform/service_paths.h"

namespace talvor::driver {
namespace {

std::string format(const char* pattern, uint32_t first, uint32_t second) {
    char text[128];
    // Text beyond 127 characters is cut by snprintf.
    std::snprintf(text, sizeof text, pattern, first, second);
    return text;
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// 0 when the service can make its device in dir, else errno's reason.
int directory_error(const std::string& dir) {
    struct stat st {};
    // A path component that is not a directory reports ENOENT, like a missing one; an existing
    // non-directory gives ENOTDIR.
    if (stat(dir.c_str(), &st) != 0) return errno == ENOTDIR ? ENOENT : errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // Both write and search permission are needed.
    return access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

int fail_start(const Trace& trace, const char* trace_pattern, uint32_t status,
               const std::string& why) {
    trace.printf(trace_pattern, status);
    std::fprintf(stderr, "talvord: %s (%s)\n", why.c_str(), nt::status_name(status).c_str());
    // The manager gets the Win32 error matching the status, plus the human reason.
    platform::notify_service_manager(
        "ERRNO=" + std::to_string(nt::win32_error_from_status(status)) + "\nSTATUS=" + why);
    return 1;
}

}  // namespace

int run_driver(const Options& options, int stop_fd) {
    Trace trace(options.trace);
    trace.print("In Talvor DriverEntry\n");
    // Before any change of user: the manager's socket may admit only root.
    platform::connect_service_manager();
    const platform::EventLog log(platform::EventLog::default_sinks(options.device_name));
    const std::string driver_name = options.device_name;
    const std::string device_name = "\\Device\\" + options.device_name + "0";

    // TalvorQueryRegistry: the service's parameters, or the defaults.
    uint32_t base_io = options.base_io;
    uint32_t base_sel = options.base_sel;
    if (!options.parameters.empty()) {
        // The longest path accepted is kParametersPathBuffer - 1 bytes.
        if (options.parameters.size() >= platform::kParametersPathBuffer) {
            return fail_start(trace, "TalvorQueryRegistry failed with status 0x%X\n",
                              nt::STATUS_NAME_TOO_LONG,
                              "the parameters path is longer than " +
                                  std::to_string(platform::kParametersPathBuffer - 1) + " bytes");
        }
        auto parameters = platform::read_port_parameters(options.parameters);
        // A failed read is only a warning: start goes on with the bases read_port_parameters
        // returned.
        if (parameters.status != nt::STATUS_SUCCESS) {
            log.write(platform::kEventDefaultParameters, driver_name, parameters.status,
                      "using default port parameters");
            std::fprintf(stderr, "talvord: %s: using default port parameters\n",
                         parameters.problem.c_str());
        }
        base_io = parameters.base_io;
        base_sel = parameters.base_sel;
    }

    const SocketPlace place{platform::device_directory(), options.device_name, options.socket_mode,
                            options.socket_group};
    if (int error = directory_error(place.directory)) {
        return fail_start(
            trace, "IoCreateDevice failed with status 0x%X\n",
            error == ENOENT ? nt::STATUS_OBJECT_NAME_NOT_FOUND : nt::STATUS_ACCESS_DENIED,
            "the device directory " + place.directory + " cannot be used: " + std::strerror(error));
    }
    // A holder reported for this name's pid file refuses the start, naming its pid.
    if (auto holder = platform::PidLock::holder(place.directory + "/" + place.name + ".pid")) {
        return fail_start(trace, "IoCreateDevice failed with status 0x%X\n",
                          nt::STATUS_OBJECT_NAME_COLLISION,
                          "\\\\.\\" + place.name + " in " + place.directory +
                              " is already served by pid " + std::to_string(*holder));
    }

    // The ports, select port first, driver-exclusive.
    const bool real_ports = options.backend == "ports";
    auto claimed = platform::PortClaim::take(
        platform::port_claims_path(real_ports, place.directory), {{base_sel, 1}, {base_io, 32}});
    // conflict separates ports already claimed elsewhere from any other failure, which carries
    // claimed.error; they map to different statuses.
    if (!claimed.claim) {
        const std::string ports =
            "ports " + hex(base_io) + "-" + hex(base_io + 31) + " and " + hex(base_sel);
        std::string why =
            claimed.conflict
                ? ports + (real_ports ? " are claimed by another driver of this machine"
                                      : " are claimed by another driver (another talvord? give "
                                        "this one other ports, or its own TALVOR_ROOT or device "
                                        "directory)")
            : real_ports ? "--backend ports: " + claimed.error +
                               " (a machine's real ports are claimed there; run talvord as root)"
                         : claimed.error;
        return fail_start(
            trace, "IoReportResourceUsage failed with status 0x%X\n",
            claimed.conflict ? nt::STATUS_INSUFFICIENT_RESOURCES : nt::STATUS_UNSUCCESSFUL, why);
    }

    // Making the ports usable belongs to the claim step (its failure traces
    // alike). The modelled board sits where the service's parameters say
    // unless moved; real ports are the driver's own.
    const bool follow = !options.parameters.empty() || options.backend == "ports";
    BackendFailure backend_failure;
    auto backend = make_backend(
        options, follow && !options.board_io_given ? base_io : options.board_io,
        follow && !options.board_sel_given ? base_sel : options.board_sel, &backend_failure);
    if (!backend) {
        return fail_start(trace, "IoReportResourceUsage failed with status 0x%X\n",
                          backend_failure.status, backend_failure.message);
    }

    TalvorDriver talvor(backend->ports(), trace, base_io, base_sel);
    ConnectionLimits limits;
    // client_timeout is in seconds and may be fractional; 2.5 gives both deadlines 2.5 s.
    limits.frame = limits.reply = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options.client_timeout));
    {
        Service service(talvor, backend->ports(), limits);
        std::string error;
        // The socket is opened before drop_to_user, while the process still has the rights it
        // started with.
        if (uint32_t status = service.open(place, &error); status != nt::STATUS_SUCCESS) {
            return fail_start(trace, "IoCreateDevice failed with status 0x%X\n", status, error);
        }
        const std::string state_dir = platform::state_directory();
        platform::make_directories(state_dir);
        // With no user given the process keeps its identity; otherwise drop_to_user gets the
        // device and state directories.
        if (!options.user.empty() &&
            !drop_to_user(options.user, {place.directory, state_dir}, &error)) {
            return fail_start(trace, "IoCreateDevice failed with status 0x%X\n",
                              nt::STATUS_ACCESS_DENIED, error);
        }
        log.write(platform::kEventInstalled, device_name, nt::STATUS_SUCCESS,
                  format("at BaseIo 0x%X, BaseSel 0x%X", base_io, base_sel));
        std::fprintf(stderr, "talvord: serving \\\\.\\%s at %s (BaseIo 0x%X, BaseSel 0x%X, %s)\n",
                     options.device_name.c_str(), service.socket_path().c_str(), base_io, base_sel,
                     backend->description().c_str());
        // READY is sent only after the socket is open and privileges dropped.
        platform::notify_service_manager("READY=1\nSTATUS=serving \\\\.\\" + options.device_name +
                                         " at " + service.socket_path());
        int status = service.run(stop_fd);
        trace.print("In TalvorUnload\n");
        log.write(platform::kEventUnloaded, device_name, nt::STATUS_SUCCESS,
                  format("from BaseIo 0x%X, BaseSel 0x%X", talvor.base_io(), talvor.base_sel()));
        // A non-zero status from run is returned only after the unload is traced and logged.
        if (status != 0) return status;
    }  // the device goes here; the claim after it
    return 0;
}

}  // namespace talvor::driver
