/* Why the board device cannot be opened, or why a channel to it broke, in
 * words a user can act on: a missing socket, a permission problem, a device
 * held by another program, a service that went away. */
#ifndef TALVOR_PLATFORM_DEVICE_DIAGNOSIS_H
#define TALVOR_PLATFORM_DEVICE_DIAGNOSIS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvor::platform {

enum class DeviceState {
    kAvailable,     // the service answered and gave the device: it is free now
    kMissing,       // no socket in the device directory
    kNotASocket,    // something else is in its place
    kNoPermission,  // the socket or its directory does not admit this user
    kBusy,          // another program holds the device
    kNoService,     // a socket left behind: nothing listens on it
    kNoAnswer,      // the service accepted but never greeted
    kUnreachable,   // any other failure to connect
};

struct DeviceDiagnosis {
    DeviceState state = DeviceState::kUnreachable;
    std::string socket_path;
    // What is wrong and what to do, in one line without a final newline.
    std::string text;
};

// Looks at the socket of device `name` ("Talvor") and tries it once. When
// the device turns out to be free, it is released again at once.
DeviceDiagnosis diagnose_device(std::string_view name = "Talvor");

// A request failure during use, from the stand-in's Win32 error (31: the
// channel to the service broke).
std::string describe_request_error(uint32_t win32_error);

}  // namespace talvor::platform

#endif
