#pragma once
// Where device sockets live: "\\.\NAME" is the socket NAME in the device directory.
#include <optional>
#include <string>
#include <string_view>

namespace talvor::platform {

// $TALVOR_DEVICE_DIR, else the service's runtime directory ($TALVOR_ROOT/run/talvor,
// else /run/talvor when usable, else a per-user one). Creates it when missing.
std::string device_directory();

// The socket path for a Win32 device path such as "\\.\Talvor";
// nothing for a path that is not a device path.
std::optional<std::string> device_socket_path(std::string_view win32_path);

// The socket path of a device by bare name ("Talvor").
std::string device_socket_for_name(std::string_view name);

}  // namespace talvor::platform
