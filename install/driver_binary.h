#pragma once
// Where the driver program is: the current directory when it holds
// talvord (the installer is run from the driver's directory), else the
// directory that holds the running installer.
#include <string>

namespace talvor::install {

// The driver's full path, or empty when neither directory holds it.
std::string find_driver_binary();

}  // namespace talvor::install
