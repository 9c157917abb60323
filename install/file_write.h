#pragma once
// Writes the installer's small files whole: registrations, units and
// event-source entries. Never through a symbolic link planted at the path.
#include <sys/types.h>

#include <string>

namespace talvor::install {

// 0, or the errno of the step that failed (a short write is ENOSPC). A
// file that could not be written whole is removed. exclusive: fail with
// EEXIST when the file exists.
int write_file(const std::string& path, const std::string& text, mode_t mode, bool exclusive);

}  // namespace talvor::install
