#pragma once
// Shared inside the board control code only.
#include <cstdint>

namespace talvor::control {

bool channel_open();
// Register access through IN and OUT requests. A failed read reads as an
// empty bus would: 0xFFFF, which comes back sign-extended as -1.
int read_register(uint32_t offset);
int write_register(uint32_t offset, int value);

}  // namespace talvor::control
