#pragma once
// varnel from its arguments to quit, on any console.
#include <string>
#include <vector>

#include "platform/console/console.h"

namespace talvor::monitor {

// The exit code: 0 after quit, 1 after a fatal start-up error.
int run_monitor(console::Console& console, const std::vector<std::string>& arguments);

}  // namespace talvor::monitor
