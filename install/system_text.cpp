/*
 * Maps the Win32 error codes the installer reports to their system message texts. It also
 * translates the errno of a failed file operation into the nearest such code. Every code
 * win32_error_from_errno can return has an entry in system_error_text, so each translated failure
 * prints a specific message.
 */
#include "install/system_text.h"

#include <cerrno>

namespace talvor::install {

std::string system_error_text(uint32_t code) {
    switch (code) {
        case 2:
            return "The system cannot find the file specified.\n";
        case 3:
            return "The system cannot find the path specified.\n";
        case 5:
            return "Access is denied.\n";
        case 8:
            return "Not enough storage is available to process this command.\n";
        case 50:
            return "The request is not supported.\n";
        case 19:
            return "The media is write protected.\n";
        case 31:
            return "A device attached to the system is not functioning.\n";
        case 112:
            return "There is not enough space on the disk.\n";
        case 183:
            return "Cannot create a file when that file already exists.\n";
        case 206:
            return "The filename or extension is too long.\n";
        case 267:
            return "The directory name is invalid.\n";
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
        case 1117:
            return "The request could not be performed because of an I/O device error.\n";
        case 1295:
            return "The requested file operation failed because the storage quota was "
                   "exceeded.\n";
        case 1314:
            return "A required privilege is not held by the client.\n";
        case 1450:
            return "Insufficient system resources exist to complete the requested service.\n";
        case 1921:
            return "The name of the file cannot be resolved by the system.\n";
        // Any code not listed gets this generic line instead of an empty text.
        default:
            return "No text is known for this error.\n";
    }
}

uint32_t win32_error_from_errno(int error) {
    switch (error) {
        // ENOENT becomes path-not-found, 3, not the file-not-found, 2, that hookup uses for a
        // missing driver.
        case ENOENT:
            return 3;
        case ENOSPC:
            return 112;
        case EROFS:
            return 19;
        case EDQUOT:
            return 1295;
        case ENOTDIR:
            return 267;
        case EIO:
            return 1117;
        case ENOMEM:
            return 8;
        case ENAMETOOLONG:
            return 206;
        case ELOOP:
            return 1921;
        // SystemdManager::create turns EEXIST into 1073 itself before it reaches this mapping.
        case EEXIST:
            return 183;
        default:
            return 5;  // EACCES, EPERM and the rest: the caller may not do it
    }
}

}  // namespace talvor::install
