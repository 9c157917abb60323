#pragma once
// The system's texts for the Win32 errors the installer can meet.
#include <cstdint>
#include <string>

namespace talvor::install {

// The text, ending with a line end as the system gives it.
std::string system_error_text(uint32_t code);

// The Win32 error for a failed file operation's errno, so that a full disk
// or a read-only file system is reported as such rather than as a denial.
uint32_t win32_error_from_errno(int error);

}  // namespace talvor::install
