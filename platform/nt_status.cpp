#include "platform/nt_status.h"

namespace talvor::nt {

uint32_t win32_error_from_status(uint32_t status) {
    switch (status) {
        case STATUS_SUCCESS: return ERROR_SUCCESS;
        case STATUS_INVALID_DEVICE_REQUEST: return ERROR_INVALID_FUNCTION;
        case STATUS_INVALID_USER_BUFFER: return ERROR_INVALID_USER_BUFFER;
        case STATUS_INVALID_PARAMETER: return ERROR_INVALID_PARAMETER;
        case STATUS_BUFFER_TOO_SMALL: return ERROR_INSUFFICIENT_BUFFER;
        case STATUS_ACCESS_DENIED: return ERROR_ACCESS_DENIED;
        default: return ERROR_GEN_FAILURE;
    }
}

}  // namespace talvor::nt
