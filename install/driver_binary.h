#pragma once
// Which driver program the service runs: the talvord installed beside the
// installer, or the one named on its command line. Never one found in the
// current directory: run as root from a downloads folder, any file named
// talvord there would become a service started as root at every boot.
#include <string>

namespace talvor::install {

// The driver's full path; empty with the reason in problem when there is
// none. An explicit path must name an executable file and is made absolute.
std::string find_driver_binary(const std::string& explicit_path, std::string* problem);

}  // namespace talvor::install
