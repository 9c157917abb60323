#pragma once
// The system's texts for the Win32 errors the installer can meet.
#include <cstdint>
#include <string>

namespace talvor::install {

// The text, ending with a line end as the system gives it.
std::string system_error_text(uint32_t code);

}  // namespace talvor::install
