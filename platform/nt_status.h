/*
 * Declares the NT status codes and Win32 error numbers the driver uses, as unsigned 32-bit
 * constants, together with the two conversions between them that nt_status.cpp implements. NT
 * statuses with the top bits 0xC are errors, and STATUS_SUCCESS is zero.
 */
#pragma once
// NT status codes the driver answers with, and their Win32 error numbers.
#include <cstdint>
#include <string>

namespace talvor::nt {

// Kept as uint32_t rather than a signed type, so error statuses compare and switch as large
// unsigned numbers such as 0xC0000001.
inline constexpr uint32_t STATUS_SUCCESS = 0x00000000;
inline constexpr uint32_t STATUS_UNSUCCESSFUL = 0xC0000001;
inline constexpr uint32_t STATUS_INVALID_DEVICE_REQUEST = 0xC0000010;
inline constexpr uint32_t STATUS_INVALID_USER_BUFFER = 0xC00000E8;
inline constexpr uint32_t STATUS_INVALID_PARAMETER = 0xC000000D;
inline constexpr uint32_t STATUS_NO_MEMORY = 0xC0000017;
inline constexpr uint32_t STATUS_BUFFER_TOO_SMALL = 0xC0000023;
inline constexpr uint32_t STATUS_ACCESS_DENIED = 0xC0000022;
inline constexpr uint32_t STATUS_OBJECT_TYPE_MISMATCH = 0xC0000024;
inline constexpr uint32_t STATUS_OBJECT_NAME_NOT_FOUND = 0xC0000034;
inline constexpr uint32_t STATUS_OBJECT_NAME_COLLISION = 0xC0000035;
inline constexpr uint32_t STATUS_INSUFFICIENT_RESOURCES = 0xC000009A;
inline constexpr uint32_t STATUS_FILE_IS_A_DIRECTORY = 0xC00000BA;
inline constexpr uint32_t STATUS_NAME_TOO_LONG = 0xC0000106;
inline constexpr uint32_t STATUS_PRIVILEGE_NOT_HELD = 0xC0000061;
inline constexpr uint32_t STATUS_NOT_SUPPORTED = 0xC00000BB;

// The Win32 numbers are what win32_error_from_status returns; zero stays the success value on both
// sides.
inline constexpr uint32_t ERROR_SUCCESS = 0;
inline constexpr uint32_t ERROR_INVALID_FUNCTION = 1;
inline constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
// The catch-all: win32_error_from_status returns 31 for any status that has no case of its own,
// for example STATUS_UNSUCCESSFUL.
inline constexpr uint32_t ERROR_GEN_FAILURE = 31;
inline constexpr uint32_t ERROR_NOT_SUPPORTED = 50;
inline constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr uint32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr uint32_t ERROR_ENVVAR_NOT_FOUND = 203;
inline constexpr uint32_t ERROR_PRIVILEGE_NOT_HELD = 1314;
inline constexpr uint32_t ERROR_NO_SYSTEM_RESOURCES = 1450;
inline constexpr uint32_t ERROR_INVALID_USER_BUFFER = 1784;

// The Win32 error a refused request leaves in GetLastError.
uint32_t win32_error_from_status(uint32_t status);
// "STATUS_INSUFFICIENT_RESOURCES" for the statuses above, else "0x...".
std::string status_name(uint32_t status);

}  // namespace talvor::nt
