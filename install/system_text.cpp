#include "install/system_text.h"

namespace talvor::install {

std::string system_error_text(uint32_t code) {
    switch (code) {
        case 2:
            return "The system cannot find the file specified.\n";
        case 5:
            return "Access is denied.\n";
        case 8:
            return "Not enough storage is available to process this command.\n";
        case 50:
            return "The request is not supported.\n";
        case 31:
            return "A device attached to the system is not functioning.\n";
        case 183:
            return "Cannot create a file when that file already exists.\n";
        case 206:
            return "The filename or extension is too long.\n";
        case 1052:
            return "The requested control is not valid for this service.\n";
        case 1053:
            return "The service did not respond to the start or control request in a timely "
                   "fashion.\n";
        case 1056:
            return "An instance of the service is already running.\n";
        case 1060:
            return "The specified service does not exist as an installed service.\n";
        case 1062:
            return "The service has not been started.\n";
        case 1066:
            return "The service has returned a service-specific error code.\n";
        case 1067:
            return "The process terminated unexpectedly.\n";
        case 1073:
            return "The specified service already exists.\n";
        case 1314:
            return "A required privilege is not held by the client.\n";
        case 1450:
            return "Insufficient system resources exist to complete the requested service.\n";
        default:
            return "No text is known for this error.\n";
    }
}

}  // namespace talvor::install
