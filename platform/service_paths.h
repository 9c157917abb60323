#pragma once
// Where the driver service keeps things on disk. With $TALVOR_ROOT set,
// everything lives under that root (so tests and users without root rights
// run a whole service privately); otherwise the system's own places.
#include <string>

namespace talvor::platform {

// $TALVOR_ROOT, or empty.
std::string service_root();
// Parameters and registrations: <root>/etc/talvor, else /etc/talvor.
std::string config_directory();
// The event file and the service's records: <root>/var/lib/talvor, else
// /var/lib/talvor when usable, else a per-user state directory.
std::string state_directory();
// Locks, pid files and the device socket: <root>/run/talvor, else
// /run/talvor when usable, else a per-user runtime directory.
std::string runtime_directory();

// The service's parameters file ("Talvor.conf") and event file ("Talvor.events").
std::string parameters_path(const std::string& service = "Talvor");
std::string event_file_path(const std::string& service = "Talvor");

// The file that holds claims on ports. Real ports belong to the machine, so
// their claims are machine-wide (/run/talvor, whatever the root). A modelled
// board's ports exist only where its device lives: its claims are kept under
// $TALVOR_ROOT when set, else in its device directory, so private services
// of several users or test runs never collide.
std::string port_claims_path(bool real_ports, const std::string& device_dir);

// Creates a directory and its parents; false when it cannot be made usable.
bool make_directories(const std::string& path);

}  // namespace talvor::platform
