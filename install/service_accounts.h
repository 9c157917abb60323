#pragma once
// The accounts of an installed service: the system group whose members may
// open the device, as Linux shares devices (dialout, plugdev), so a lab's
// users reach the board without root; and the system user a service
// started as root serves as. Both are made when missing.
#include <cstdint>
#include <string>

namespace talvor::install {

// A name groupadd and useradd accept: a lower-case letter or '_' first, then letters,
// digits, '_' or '-', at most 32 characters.
bool valid_account_name(const std::string& name);

// 0 when the group exists or was made as a system group; else a Win32
// error with the reason and what to do in problem.
uint32_t ensure_group(const std::string& name, std::string* problem);

// The same for a system user with no home and no login shell.
uint32_t ensure_user(const std::string& name, std::string* problem);

}  // namespace talvor::install
