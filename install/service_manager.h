#pragma once
// The machine's service manager as the installer sees it: create, open,
// query, start, stop and delete one service. Every call answers with a
// Win32 error code (0 for success) so the programs can print the system's
// text and their advice for it. Two back ends: systemd when it runs the
// machine, and a direct one (a registration file and a background process
// with a pid file) for machines without it and for private roots.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talvor::install {

inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidServiceControl = 1052;
inline constexpr uint32_t kErrorServiceRequestTimeout = 1053;
inline constexpr uint32_t kErrorServiceDoesNotExist = 1060;
inline constexpr uint32_t kErrorProcessAborted = 1067;
inline constexpr uint32_t kErrorServiceExists = 1073;
inline constexpr uint32_t kErrorNoSystemResources = 1450;

struct ServiceConfig {
    std::string name = "Talvor";
    std::string display_name = "Talvor DSP Device Driver";
    std::string binary;       // the driver program, talvord
    std::string parameters;   // its parameters file
    std::string group;        // group whose members may open the device; empty: none
    bool real_ports = false;  // --backend ports: the service needs the right to reach ports
    std::string user;         // the direct back end started as root: the user to serve as
};

class ServiceManager {
  public:
    virtual ~ServiceManager() = default;
    // "systemd" or "direct".
    virtual std::string kind() const = 0;
    // Registers the service to start at every boot (1073 when it exists).
    virtual uint32_t create(const ServiceConfig& config) = 0;
    // Whether the service is registered (1060 when not).
    virtual uint32_t open(const std::string& name) = 0;
    virtual uint32_t query(const std::string& name, bool* running) = 0;
    // Starts it and waits until it serves or fails (1450: its port claim failed).
    virtual uint32_t start(const std::string& name) = 0;
    // Stops it (1052 when it is not running).
    virtual uint32_t stop(const std::string& name) = 0;
    // Removes the registration and the service's parameters.
    virtual uint32_t remove(const std::string& name) = 0;
    // The service's parameters file.
    virtual std::string parameters_path(const std::string& name) const = 0;
    // The directory for event-source registrations.
    virtual std::string event_source_directory() const = 0;
    // How a user starts the service by hand on this machine.
    virtual std::string start_command(const std::string& name) const = 0;
    // What the driver said about its last failed start; empty when nothing.
    virtual std::string start_failure_text() const { return failure_text_; }

  protected:
    std::string failure_text_;
};

// The back end for this machine: $TALVOR_SERVICE_MANAGER ("systemd" or
// "direct") when set; direct under a private $TALVOR_ROOT or without a
// running systemd; systemd otherwise. Null with the Win32 error when the
// manager cannot be reached (5: its directories are not writable).
std::unique_ptr<ServiceManager> open_service_manager(uint32_t* error);

std::unique_ptr<ServiceManager> make_direct_manager(uint32_t* error);
std::unique_ptr<ServiceManager> make_systemd_manager(uint32_t* error);

// The systemd unit for a service: run as a dynamic user with no privilege
// (CAP_SYS_RAWIO alone for real ports) and the system hidden from it.
std::string unit_file_text(const ServiceConfig& config);
// The driver's command line in the unit ("ExecStart=" without its name).
std::string driver_command_line(const ServiceConfig& config);

}  // namespace talvor::install
