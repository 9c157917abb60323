#pragma once
// The service's life as the driver lives it. Start: trace, read the port
// parameters, claim the ports, make the port backend and the device, and
// report "installed"; serve until stopped; unload: report with the current
// pair, remove the device, release the claim. A start that fails leaves no
// device and no claim behind, says why on standard error and tells a
// service manager the Win32 error (1450 for ports claimed by another driver).
#include "driver/options.h"

namespace talvor::driver {

// The exit status: 0 after a clean stop, 1 when the start failed.
int run_driver(const Options& options, int stop_fd);

}  // namespace talvor::driver
