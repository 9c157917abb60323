/*
 * Translates the driver's NT status codes into the Win32 error numbers a caller sees, and into
 * readable names for messages. Both functions are plain switches over the header's constants with
 * no shared state, and a status without a case of its own falls to a fixed fallback rather than
 * failing.
 */
#include "platform/nt_status.h"

#include <cstdio>

namespace talvor::nt {

// The mapping is many-to-one: every status without its own case, such as STATUS_UNSUCCESSFUL,
// STATUS_OBJECT_TYPE_MISMATCH or STATUS_FILE_IS_A_DIRECTORY, becomes ERROR_GEN_FAILURE (31).
uint32_t win32_error_from_status(uint32_t status) {
    switch (status) {
        case STATUS_SUCCESS:
            return ERROR_SUCCESS;
        case STATUS_INVALID_DEVICE_REQUEST:
            return ERROR_INVALID_FUNCTION;
        case STATUS_INVALID_USER_BUFFER:
            return ERROR_INVALID_USER_BUFFER;
        case STATUS_INVALID_PARAMETER:
            return ERROR_INVALID_PARAMETER;
        case STATUS_BUFFER_TOO_SMALL:
            return ERROR_INSUFFICIENT_BUFFER;
        case STATUS_ACCESS_DENIED:
            return ERROR_ACCESS_DENIED;
        case STATUS_NO_MEMORY:
            return ERROR_NOT_ENOUGH_MEMORY;
        case STATUS_OBJECT_NAME_NOT_FOUND:
            return ERROR_FILE_NOT_FOUND;
        case STATUS_OBJECT_NAME_COLLISION:
            return ERROR_ALREADY_EXISTS;
        case STATUS_INSUFFICIENT_RESOURCES:
            return ERROR_NO_SYSTEM_RESOURCES;
        case STATUS_NAME_TOO_LONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case STATUS_PRIVILEGE_NOT_HELD:
            return ERROR_PRIVILEGE_NOT_HELD;
        case STATUS_NOT_SUPPORTED:
            return ERROR_NOT_SUPPORTED;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// The named statuses are not the same set as those mapped above; a status with no case here prints
// in hex, so STATUS_INVALID_PARAMETER comes out as "0xC000000D".
std::string status_name(uint32_t status) {
    switch (status) {
        case STATUS_SUCCESS:
            return "STATUS_SUCCESS";
        case STATUS_UNSUCCESSFUL:
            return "STATUS_UNSUCCESSFUL";
        case STATUS_ACCESS_DENIED:
            return "STATUS_ACCESS_DENIED";
        case STATUS_NO_MEMORY:
            return "STATUS_NO_MEMORY";
        case STATUS_OBJECT_TYPE_MISMATCH:
            return "STATUS_OBJECT_TYPE_MISMATCH";
        case STATUS_OBJECT_NAME_NOT_FOUND:
            return "STATUS_OBJECT_NAME_NOT_FOUND";
        case STATUS_OBJECT_NAME_COLLISION:
            return "STATUS_OBJECT_NAME_COLLISION";
        case STATUS_INSUFFICIENT_RESOURCES:
            return "STATUS_INSUFFICIENT_RESOURCES";
        case STATUS_FILE_IS_A_DIRECTORY:
            return "STATUS_FILE_IS_A_DIRECTORY";
        case STATUS_NAME_TOO_LONG:
            return "STATUS_NAME_TOO_LONG";
        case STATUS_PRIVILEGE_NOT_HELD:
            return "STATUS_PRIVILEGE_NOT_HELD";
        case STATUS_NOT_SUPPORTED:
            return "STATUS_NOT_SUPPORTED";
        default:
            break;
    }
    // Sixteen bytes hold "0x", eight hex digits and the terminator (11 characters), so snprintf
    // never cuts a 32-bit value; 0xC0000010 prints as "0xC0000010".
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", status);
    return text;
}

}  // namespace talvor::nt
