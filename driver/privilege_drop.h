#pragma once
// A service started as root gives root up once nothing left needs it: the
// ports are claimed (and, for real ports, opened with ioperm), the device
// is made. It then serves as its own user with no supplementary group.
// The directories it still writes while serving (its device directory and
// its state directory) are given to that user first.
#include <string>
#include <vector>

namespace talvor::driver {

// True when the process now runs as user (or already did); false with the
// reason in error. Not root and another user asked for: refused.
bool drop_to_user(const std::string& user, const std::vector<std::string>& own_directories,
                  std::string* error);

}  // namespace talvor::driver
